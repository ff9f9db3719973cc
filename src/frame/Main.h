#pragma once
// The main window: it passes for the desktop's text editor and carries the
// quote functions. Its handlers live beside it in frame/, one file per
// subsystem; the rules they apply live in the quote/, chart/ and editor/
// libraries, which know nothing of this class.
#include "browser/PageEngine.h"
#include "editor/TextFile.h"
#include "platform/HotKeys.h"
#include "quote/Alerts.h"
#include "quote/QuoteText.h"
#include "quote/Watch.h"
#include "settings/FilePlaces.h"
#include "settings/Settings.h"
#include "text/Error.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QTimer;
class QActionGroup;
class QComboBox;
class QFileDialog;
class QFontDialog;
class QLabel;
class QMenu;
class QNetworkReply;
class QPlainTextEdit;
class QToolButton;
class DesktopShortcuts;
namespace Control
{
class Server;
enum class Command;
} // namespace Control
namespace Session
{
class QuoteSession;
class AlertMonitor;
} // namespace Session

class TImageBox;
class TTrayIcon;
class TFrm_Help;
class TFrm_About;

// Hot-key identifiers; integer atoms give back their own number.
inline constexpr int AtomF1 = 0x31;
inline constexpr int AtomF2 = 0x32;
inline constexpr int AtomF3 = 0x33;
// The watch list's note: no key unless [HotKeys] Watch names one.
inline constexpr int AtomWatch = 0x34;
inline constexpr int kHotKeyCount = 4; // AtomF1..AtomWatch

class TFrm_Main : public QMainWindow
{
    Q_OBJECT

public:
    // places: where System.ini, Temp.txt and temp.tab live. engine: the page
    // engine; the network engine when empty.
    // demo: the built-in portal on the demo source, whatever System.ini says
    // (the command line's --demo).
    explicit TFrm_Main(const FilePlaces& places, std::unique_ptr<PageEngine> engine = nullptr,
                       bool demo = false);
    // All three files in one folder.
    explicit TFrm_Main(const QString& dir, std::unique_ptr<PageEngine> engine = nullptr)
        : TFrm_Main(FilePlaces::Beside(dir), std::move(engine))
    {
    }
    ~TFrm_Main() override;

    // Runs a handler; an error it raises goes to the error box after the
    // handler's own clean-up, and the program goes on.
    void Guard(const std::function<void()>& handler);

    // ---- state; each is written by the subsystem named ----
    std::unique_ptr<QImage> PngImage; // chart: the last chart shown
    QByteArray CurCode;               // quote: what 刷新 asks for again
    Quote::QueryKind CurKind = Quote::QueryKind::Stock;
    bool MultiColor = true;       // chart: 图片颜色
    QByteArray ScaleText = "1.0"; // chart: 初始比例
    QByteArray TransText = "1.0"; // chart: 图片透明度
    TTrayIcon* TrayIcon = nullptr;
    bool IsKLine = false; // quote: the next stock request shows the daily chart

    // ---- controls (the caption or tool tip each shows) ----
    QWidget* pnl_top = nullptr;          // the code bar at the top
    QLabel* Label1 = nullptr;            // "Code："
    QComboBox* CB_Stock = nullptr;       // the code box and its history
    QToolButton* btn_Find = nullptr;     // "时分图", the intraday chart
    QToolButton* btn_DayKLine = nullptr; // "日K线", the daily K-line chart
    QWidget* pnl_Right = nullptr;        // the button bar at the right
    QToolButton* btn_ShowInfo = nullptr; // "隐藏股票信息" / "显示股票信息"
    QToolButton* SpeedButton2 = nullptr; // "隐藏导航栏"
    QToolButton* btn_big = nullptr;      // "放大"
    QToolButton* btn_small = nullptr;    // "缩小"
    QToolButton* SpeedButton3 = nullptr; // "刷新", the last request again
    QToolButton* btn_HideShow = nullptr; // "显示图片" / "隐藏图片"
    QToolButton* SpeedButton7 = nullptr; // "沪市指数", the Shanghai index
    QToolButton* SpeedButton8 = nullptr; // "深市指数", the Shenzhen index
    QToolButton* SpeedButton6 = nullptr; // "广告合作", the contact note
    QToolButton* SpeedButton4 = nullptr; // "退出软件"
    QWidget* Panel3 = nullptr;           // holds the quote column and the text
    QWidget* Pnl_Info = nullptr;         // the quote column
    QLabel* Lab[14] = {};                // the name, then the thirteen figures
    QToolButton* SpeedButton1 = nullptr; // "隐藏", under the quote column
    QWidget* Panel1 = nullptr;           // holds the text area
    QPlainTextEdit* Memo1 = nullptr;     // the decoy text
    QPlainTextEdit* WatchNote = nullptr; // the watch list as a note, in Memo1's place
    QWidget* Pnl_Image = nullptr;        // the chart picture's panel
    TImageBox* Image1 = nullptr;         // the chart picture
    QWidget* Panel2 = nullptr;           // the browser's panel, out of sight
    QWidget* WebBrowserView = nullptr;   // where the browser sits, out of sight
    PageEngine* WebBrowser1 = nullptr;   // the hidden browser

    // The dialogs are made on first use: building them costs start-up time,
    // memory and folder watchers that nobody needs until a file is opened.
    QFileDialog* OpenDialog1();
    QFileDialog* SaveDialog1();
    QFontDialog* FontDialog1();
    QMenu* PopupMenu1 = nullptr;

    // ---- menus (their captions) ----
    QMenu* aaaaaaaaaaaa1 = nullptr;      // "文件"
    QAction* aaa1 = nullptr;             //   "打开"
    QAction* ccc1 = nullptr;             //   "保存"
    QAction* N9 = nullptr;               //   "退出"
    QMenu* N1 = nullptr;                 // "编辑"
    QAction* N12 = nullptr;              //   "剪切"
    QAction* N10 = nullptr;              //   "复制"
    QAction* N11 = nullptr;              //   "粘贴"
    QAction* N13 = nullptr;              //   "删除"
    QAction* N18 = nullptr;              //   "全选"
    QMenu* N2 = nullptr;                 // "格式"
    QAction* N15 = nullptr;              //   "自动换行"
    QAction* N16 = nullptr;              //   "字体"
    QMenu* N3 = nullptr;                 // "查看"
    QAction* s1 = nullptr;               //   "状态栏(&s)", always disabled
    QMenu* N7 = nullptr;                 // "设置"
    QAction* N_HideAll = nullptr;        //   "全部隐藏(&E)"
    QAction* N17 = nullptr;              //   "保存默认文本"
    QAction* N19 = nullptr;              //   "工具栏"
    QAction* N_ShowRight = nullptr;      //   "显示导航栏"
    QMenu* refreshMenu = nullptr;        //   "自动刷新"
    QAction* refreshOffAction = nullptr; //     "关闭"
    QAction* refresh5Action = nullptr;   //     "5 秒"
    QAction* refresh15Action = nullptr;  //     "15 秒"
    QAction* refresh60Action = nullptr;  //     "60 秒"
    QAction* officeModeAction = nullptr; //   "办公模式", ticked while office mode is on
    QAction* alertsAction = nullptr;     //   "价格提醒…"
    QAction* watchNoteAction = nullptr;  //   "显示自选", F4 in the window
    QAction* watchListAction = nullptr;  //   "自选股…"
    QMenu* watchSortMenu = nullptr;      //   "自选排序"
    QAction* watchTrayAction = nullptr;  //   "托盘显示自选"
    QAction* watchTrayAllAction = nullptr; // "托盘显示全部分组"
    QAction* hotKeysAction = nullptr;    //   "热键…"
    QMenu* captionMenu = nullptr;        //   "窗口标题", the editor captions to pass for
    QAction* startHiddenAction = nullptr; //  "启动时全部隐藏"
    QMenu* N20 = nullptr;                //   "初始比例"
    QAction* N150 = nullptr;             //     "150%"
    QAction* N120 = nullptr;             //     "120%"
    QAction* N100 = nullptr;             //     "100%"
    QAction* N80 = nullptr;              //     "80%"
    QAction* N50 = nullptr;              //     "50%"
    QMenu* N22 = nullptr;                //   "图片颜色"
    QAction* NSingle = nullptr;          //     "黑白色"
    QAction* NColor = nullptr;           //     "彩色"
    QMenu* N23 = nullptr;                //   "图片透明度"
    QAction* N_T100 = nullptr;           //     "100%"
    QAction* N_T80 = nullptr;            //     "80%"
    QAction* N_T50 = nullptr;            //     "50%"
    QAction* N_T20 = nullptr;            //     "20%"
    QMenu* N4 = nullptr;                 // "帮助"
    QAction* N5 = nullptr;               //   "帮助(&Help)"
    QAction* N6 = nullptr;               //   "关于"
    // The tray icon's menu (PopupMenu1):
    QAction* N14 = nullptr; // "显示"
    QAction* N21 = nullptr; // "退出"

    // ---- what other windows, the tray and the tests use ----
    QString IniPath() const;
    const FilePlaces& Places() const { return places_; }
    const Settings::Contact& Contact() const { return contact_; }
    bool Closed() const { return closed_; }
    // The quote session under the window: the portal, the requests, the
    // refresh's schedule and the clock; and the quiet alerts.
    Session::QuoteSession& Quotes() const { return *quotes_; }
    Session::AlertMonitor& Monitor() const { return *monitor_; }
    void RecordCode(const QByteArray& code, const QByteArray& name);
    // F1, F2, F3 and the watch list's key by their ids (AtomF1..AtomWatch),
    // wherever they come from.
    void WMHotKey(int id);
    // Which hot keys this window could take (by id, AtomF1..AtomWatch).
    bool HotKeyHeld(int id) const;
    // Whose an action's key is (by id): none chosen, ours, another copy's
    // or program's (asked for again), or the window's only (the desktop
    // gives no global keys).
    enum class KeyState { None, Ours, Elsewhere, WindowOnly };
    KeyState HotKeyStateOf(int id) const;
    // The key of each action (by id): [HotKeys] Hide, Picture and Quit, F1,
    // F2 and F3 by default; Qt::Key_unknown for none.
    QKeyCombination HotKeyOf(int id) const;
    // What taking key for the action at index (0 for AtomF1 ...) would
    // meet, tried at once and let go (the keys dialog lets every key go
    // while it is open).
    HotKeys::Result TryHotKey(int index, QKeyCombination key);
    // The keys chosen in the keys dialog written to [HotKeys] (throws EError
    // when the file cannot be written; nothing changes then).
    void SetHotKeys(const QList<QKeyCombination>& keys);
    // A command of "penwicket --hide" and its siblings, from the channel.
    void RunCommand(Control::Command c);
    // The command channel: null when another copy has it.
    const Control::Server* ControlServer() const { return control_.get(); }
    // False when minimising must leave the window reachable the usual way.
    bool TrayUsable() const;
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton6Click();
    void N6Click();
    void btn_FindClick();
    void Image1Click();
    // key is a Qt::Key; Qt::Key_Return asks for the intraday chart.
    void CB_StockKeyDown(int key);

    // One request: the page, the quote column (for a stock), the chart into
    // temp.tab and onto the picture, and the code into the history.
    //
    // The wait for the page and the chart runs the event loop, so anything
    // may run meanwhile: painting, menus, hot keys, the tray, closing the
    // window. The six query commands start nothing while a request waits
    // (the session's Waiting()), so requests do not nest through them. A request
    // started some other way inside the wait takes over the page engine and
    // the picture; the outer one then ends at once and returns false, shows
    // nothing and touches neither the column nor temp.tab again. When the
    // window closes during the wait the request ends the same way. False
    // also when the page timed out, had no figures or the chart failed; the
    // message has then been shown.
    // quiet: the automatic refresh's way. The figures are not emptied first,
    // no message is shown and the history is not written; a failure greys
    // the figures instead.
    // keepSize: the size the chart is shown at now, which a refresh keeps.
    bool QueryStock(const QByteArray& code, Quote::QueryKind kind, bool quiet = false,
                    QSize keepSize = {});
    // ---- office mode (Office.cpp) ----
    bool OfficeMode() const { return office_; }
    // ---- hiding (Concealment.cpp) ----
    // True while hide-all has everything but the editor off the screen.
    bool AllHidden() const;
    // A dialog of ours that hide-all holds off the screen comes back (with
    // the rest) instead of a second one being opened: true when it did.
    bool BringBackHeldDialog();
    // ---- the watch list (WatchNote.cpp) ----
    // The first group's holdings, and every group.
    const std::vector<Watch::Holding>& WatchList() const { return watchGroups_.front().holdings; }
    const std::vector<Watch::Group>& WatchGroups() const { return watchGroups_; }
    // True while the text area shows the note instead of the user's text.
    bool WatchShown() const;
    // Shows the note (asking for its figures) or the user's text again.
    void ShowWatch(bool shown);
    // The list's figures asked now, when the note is shown.
    void WatchRequest();
    // True while the list's page is under way.
    bool WatchAsking() const { return watchAsking_; }
    QTimer* WatchTimer() const { return watchTimer_; }
    // How long a list page may take in all, however it trickles.
    void SetWatchDeadlineMs(int ms) { watchDeadlineMs_ = ms; }
    // The list written to [Watch] and the alerts to [Alerts] (the dialog's
    // way); throws the settings file's error, the list then as the file holds it.
    void SetWatchGroups(const std::vector<Watch::Group>& groups, const std::vector<int>& origins,
                        const std::map<QByteArray, QByteArray>& alerts);
    void SetWatchList(const std::vector<Watch::Holding>& holdings,
                      const std::map<QByteArray, QByteArray>& alerts);
    // The real text of a history item (office mode shows an alias in it).
    QString HistoryItemAt(int index) const;

    void ToMonochrome();
    void ApplyTransparency(const QByteArray& factorText, TImageBox* image);

    void LoadDefaultText();
    // The file operations behind open, save and a drop.
    void LoadTextFrom(const QString& path);
    void SaveTextTo(const QString& path);
    // Handles a drop of local file names; the first is loaded, failures dropped.
    void MemoDropFiles(const QStringList& paths);
    QPointer<TFrm_Help> HelpWindow;
    QPointer<TFrm_About> AboutWindow;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // ---- start, close, settings (Main.cpp); form and menus (MainLayout.cpp) ----
    void BuildLayout();
    void BuildMenus();
    void FormCreate();
    void FormClose();
    void N9Click();
    void SpeedButton4Click();
    void N21Click();
    void LoadSettings();
    void WriteSetting(const char* section, const char* key, const QByteArray& value);
    // A settings menu's choice: writes it, or, when the file cannot be written,
    // ticks again the item of before (what the file still holds), runs undo
    // and passes the error on to the error box.
    void WriteChoice(QActionGroup* group, const QByteArray& before, const char* section,
                     const char* key, const QByteArray& value, const std::function<void()>& undo);
    // A ticked item's choice ("1" or "0"): written, then state follows the
    // tick; when the file cannot be written the tick goes back to state and
    // the error is passed on.
    void WriteTick(QAction* item, bool& state, const char* section, const char* key);

    // ---- Concealment.cpp, TrayHandlers.cpp ----
    void N_HideAllClick();
    void btn_ShowInfoClick();
    void N_ShowRightClick();
    void N19Click();
    // F1, F2 and F3 also act while one of our popups holds the keyboard.
    void InstallPopupHotKeys();
    void AppMinimize();
    void TrayIconDoubleClick();
    void N14Click();

    // ---- the quote request and commands (QueryStock, QueryCommands, Refresh.cpp) ----
    void InstallCodeBoxEnter();
    void CodeBoxEnter(const QString& boxText);
    // The figures' labels from a stock page's texts (Quote::kFields' order;
    // fewer when the page failed there).
    void FillQuoteFields(const std::vector<QByteArray>& texts);
    void StampTopLine();
    void GreyFigures();
    // A user's request ended: the refresh counts its interval from now.
    void AfterUserRequest();
    // A user's command while a refresh waits drops the refresh: true then.
    bool DropRefresh();
    void onRefreshChoice(QObject* sender);
    void WatchForRefresh();
    // boxText: the code box's text when the command was given (Enter's own
    // moment); the box's text now when none.
    void StockCommand(bool kline, QToolButton* button, const std::optional<QString>& boxText = {});
    void IndexCommand(Quote::QueryKind index);
    void btn_DayKLineClick();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton3Click();

    // ---- Office.cpp ----
    void LoadOfficeSettings(const QByteArray& content);
    void onOfficeMode();
    void onAlertsDialog();
    QString ShownName(const QByteArray& code, const QString& name) const;
    // Lab0 (name or alias, and the time of the figures) and the colours.
    void ShowNameAndColours();
    void ShowName();
    void ShowColours();
    void RedrawChart();
    void ShowHistory();
    void ShowAlertMark();
    void ClearAlertMark();

    // ---- WatchNote.cpp ----
    void LoadWatchSettings(const QByteArray& content);
    // F4 held down switches the note once, also where the X server's
    // repeats come as a release and a press that Qt takes for real ones.
    void InstallWatchKeyGuard();
    void onWatchNote();
    void onWatchList();
    void onWatchSort(QObject* sender);
    void onWatchTray();
    // ---- Disguise.cpp: the captions and the start ----
    void BuildDisguiseMenus();
    void LoadDisguiseSettings(const IniFile::Index& ini);
    void onCaptionChoice(QAction* chosen);
    void onStartHidden();
    void SetCaption(const QString& caption);
    // ---- HotKeysDialog.cpp ----
    void onHotKeysDialog();
    void WatchAnswered();
    void WatchTimedOut();
    void ShowWatchText();
    void ScheduleWatch();
    void WatchTick();
    // The list's codes asked by the quiet once-a-minute check beside the
    // alerts': while its tray tip is on and the window is in the tray.
    QList<QByteArray> WatchQuietCodes() const;
    bool WatchTipWanted() const;
    // Figures of the list's codes from a list page (the note's or the quiet check's).
    void SeeWatchRows(const QList<QByteArray>& lower, const std::vector<Watch::Listed>& rows);
    void ShowTrayHint();
    // The note's groups, sorted within each; the tray's rows (the first
    // group's, or every group's with [WatchView] TrayAll=1).
    std::vector<Watch::NoteGroup> WatchNoteGroups() const;
    std::vector<Watch::Row> WatchRows() const;
    void onWatchTrayAll();
    // The note's font and layout for its width: one line a row where that
    // fits, else two, at a smaller size down to a readable least.
    void FitWatchText(const std::function<QString(Watch::Layout)>& text);

    // ---- the picture (ChartCommands.cpp): reading its settings ticks its menus ----
    void LoadChartSettings(const IniFile::Index& ini);
    void TickChartMenus();
    // The three settings menus; sender is the item Qt has just ticked.
    void N150Click(QObject* sender);
    void NColorClick(QObject* sender);
    void N_T100Click(QObject* sender);
    // The picture and its panel to this size, the picture stretched to it.
    void SetPictureSize(QSize size);
    void ShowPicture();
    // drawnFor: the size in units the built-in portal drew the chart for
    // (empty: a portal's own picture, shown at its pixel size).
    void ShowChart(QImage chart, QSize drawnFor = {});
    void ScaleAfterRequest();
    // The built-in portal draws its charts for this screen at the size they
    // are shown: the chart's address asking for that size, when it can.
    QByteArray SizedChartAddress(const QByteArray& address, QSize units) const;
    // After 放大 or 缩小: the chart drawn anew at the size shown, when the
    // built-in portal drew it; until it comes, the old one stretched.
    void RedrawAtShownSize();
    void FadeAfterRequest();
    void btn_bigClick();
    void btn_smallClick();
    void btn_HideShowClick();

    // ---- the text area (EditorCommands.cpp), Help and About (Notes.cpp) ----
    void InstallMemoDropHandler();
    void aaa1Click();
    void ccc1Click();
    void N13Click();
    void N15Click();
    void N16Click();
    void N17Click();
    void N5Click();

    QActionGroup* scaleGroup_ = nullptr;
    QActionGroup* colourGroup_ = nullptr;
    QActionGroup* transGroup_ = nullptr;
    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    QFontDialog* fontDialog_ = nullptr;
    FilePlaces places_;
    Settings::Contact contact_;
    Session::QuoteSession* quotes_ = nullptr;
    Session::AlertMonitor* monitor_ = nullptr;
    std::unique_ptr<HotKeys> hotKeys_;
    bool held_[kHotKeyCount] = {};
    bool taken_[kHotKeyCount] = {}; // held by another copy or program when we asked: asked again
    QKeyCombination keys_[kHotKeyCount] = {
        QKeyCombination(Qt::Key_unknown), QKeyCombination(Qt::Key_unknown),
        QKeyCombination(Qt::Key_unknown), QKeyCombination(Qt::Key_unknown)};
    qint64 keyAt_[kHotKeyCount] = {}; // when each action's key last acted, ms on a steady clock
    std::unique_ptr<Control::Server> control_;
    std::unique_ptr<DesktopShortcuts> shortcuts_;
    // [HotKeys] read and the keys taken, each failure told once on stderr.
    void RegisterHotKeys(const IniFile::Index& ini);
    // The keys of keys_ taken anew (each one held before let go first); the
    // desktop portal told too when rebind says the keys changed.
    void ApplyHotKeys(bool rebind);
    // Every key let go (while the keys dialog listens for new ones).
    void ReleaseHotKeys();
    QTimer* hotKeyRetry_ = nullptr; // asks again for keys another program held
    // The desktop portal's key for an action: once, even when the X grab
    // for the same key fired just before.
    void PortalKey(int id);
    bool closed_ = false;
    QActionGroup* refreshGroup_ = nullptr; // 自动刷新's items
    bool demo_ = false;
    TextFile::Encoding memoEncoding_ = TextFile::Encoding::CodePage;
    bool defaultTextLoaded_ = false; // else the decoy text is shown
    bool framePlaced_ = false;
    // What hide-all took off the screen beside the panels, to bring back
    // exactly that: our other windows (dialogs, message boxes, Help, About)
    // and the note in the text area's place.
    QList<QPointer<QWidget>> heldByHideAll_;
    bool noteHeldByHideAll_ = false;
    QActionGroup* captionGroup_ = nullptr;
    bool startHidden_ = false;
    void HideOurWindows();
    void ShowHeldWindows();
    // Office mode and the figures as they came, to show them again either way.
    bool office_ = false;
    QHash<QByteArray, QString> aliases_;
    QString shownName_; // null until figures came
    QByteArray shownCode_;
    std::optional<bool> shownNegative_;
    QString shownStamp_;
    bool figuresGrey_ = false;
    int pictureAlpha_ = 255; // the fade of the picture shown
    // The chart's address as the page gave it, whether the built-in portal
    // drew it at the size shown, and the redraw
    // under way after a zoom.
    QByteArray chartAddress_;
    bool chartSized_ = false;
    QPointer<QNetworkReply> redrawReply_;
    // The watch list, the figures last seen of its codes (by lower-case
    // code), and the note's requests.
    std::vector<Watch::Group> watchGroups_{Watch::Group{Watch::DefaultGroupName(0), {}}};
    bool WatchEmpty() const;
    QHash<QByteArray, Watch::Figures> watchFigures_;
    QSet<QByteArray> watchUnknown_;
    Watch::Sort watchSort_ = Watch::Sort::Order;
    bool watchTray_ = false;
    bool watchTrayAll_ = false;
    // The note's last fit: for this width, font and widest line, one line a
    // row or two, at this size (0: the text's).
    struct WatchFit {
        int avail = -1;
        QString font;
        int columns = -1;
        bool operator==(const WatchFit&) const = default;
    };
    WatchFit watchFit_;
    bool watchFitTwo_ = false;
    int watchFitPx_ = 0;
    QActionGroup* watchSortGroup_ = nullptr;
    std::unique_ptr<PageEngine> watchEngine_;
    QTimer* watchTimer_ = nullptr;
    QTimer* watchDeadline_ = nullptr;
    int watchDeadlineMs_ = 30 * 1000;
    bool watchAsking_ = false;
    bool watchGrey_ = false;
    QString watchTrouble_; // why the last list page failed, for the total line
    int watchRetryS_ = 0;  // the portal's word on when to ask again
    bool watchNoList_ = false; // the portal answered with no list page
    QString watchStamp_;
    QDate watchClosingDone_;
    QList<QByteArray> watchAsked_;
    quint64 watchKeyReleasedAt_ = 0; // the event time of F4's last release
    bool watchKeyRepeat_ = false;    // the F4 being handled is the key held down
    // Our other windows that minimising to the tray took off the screen.
    QList<QPointer<QWidget>> trayHidden_;
};
