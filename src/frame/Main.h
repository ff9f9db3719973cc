#pragma once
// The main window: it passes for the desktop's text editor and carries the
// quote functions. Handlers live in the folder of the subsystem that owns them
// (quote/, chart/, editor/); the rules they apply live in widget-free code.
#include "editor/TextFile.h"
#include "frame/Settings.h"
#include "quote/PageEngine.h"
#include "quote/QuoteText.h"
#include "text/Error.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFileDialog;
class QFontDialog;
class QLabel;
class QMenu;
class QNetworkAccessManager;
class QPlainTextEdit;
class QToolButton;
class HotKeys;
namespace Portal
{
class BuiltInAccess;
class Service;
class Source;
} // namespace Portal

class TImageBox;
class TTrayIcon;
class TFrm_Help;
class TFrm_About;

// Hot-key identifiers; integer atoms give back their own number.
inline constexpr int AtomF1 = 0x31;
inline constexpr int AtomF2 = 0x32;
inline constexpr int AtomF3 = 0x33;

class TFrm_Main : public QMainWindow
{
    Q_OBJECT

public:
    // exeDir: where System.ini, Temp.txt and temp.tab live. engine: the page
    // engine; the network engine when empty.
    explicit TFrm_Main(const QString& exeDir, std::unique_ptr<PageEngine> engine = nullptr);
    ~TFrm_Main() override;

    // Runs a handler; an error it raises goes to the error box after the
    // handler's own clean-up, and the program goes on.
    static void Guard(const std::function<void()>& handler);

    // ---- state (see the layout's table) ----
    std::unique_ptr<QImage> PngImage;
    QByteArray CurCode;
    Quote::QueryKind CurKind = 0;
    bool MultiColor = false;
    QByteArray ScaleText;
    QByteArray TransText;
    TTrayIcon* TrayIcon = nullptr;
    bool IsKLine = false;

    // ---- controls ----
    QWidget* pnl_top = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* CB_Stock = nullptr;
    QToolButton* btn_Find = nullptr;
    QToolButton* btn_DayKLine = nullptr;
    QWidget* pnl_Right = nullptr;
    QToolButton* btn_ShowInfo = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* btn_big = nullptr;
    QToolButton* btn_small = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* btn_HideShow = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QWidget* Panel3 = nullptr;
    QWidget* Pnl_Info = nullptr;
    QLabel* Lab[14] = {};
    QToolButton* SpeedButton1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Pnl_Image = nullptr;
    TImageBox* Image1 = nullptr;
    QWidget* Panel2 = nullptr;
    QWidget* WebBrowserView = nullptr; // where the browser sits, out of sight
    PageEngine* WebBrowser1 = nullptr;

    // The dialogs are made on first use: building them costs start-up time,
    // memory and folder watchers that nobody needs until a file is opened.
    QFileDialog* OpenDialog1();
    QFileDialog* SaveDialog1();
    QFontDialog* FontDialog1();
    QMenu* PopupMenu1 = nullptr;

    // ---- menus ----
    QMenu *aaaaaaaaaaaa1 = nullptr, *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N7 = nullptr,
          *N4 = nullptr, *N20 = nullptr, *N22 = nullptr, *N23 = nullptr;
    QAction *aaa1 = nullptr, *ccc1 = nullptr, *N9 = nullptr;
    QAction *N12 = nullptr, *N10 = nullptr, *N11 = nullptr, *N13 = nullptr, *N18 = nullptr;
    QAction *N15 = nullptr, *N16 = nullptr, *s1 = nullptr;
    QAction *N_HideAll = nullptr, *N17 = nullptr, *N19 = nullptr, *N_ShowRight = nullptr;
    QAction *N150 = nullptr, *N120 = nullptr, *N100 = nullptr, *N80 = nullptr, *N50 = nullptr;
    QAction *NSingle = nullptr, *NColor = nullptr;
    QAction *N_T100 = nullptr, *N_T80 = nullptr, *N_T50 = nullptr, *N_T20 = nullptr;
    QAction *N5 = nullptr, *N6 = nullptr;
    QAction *N14 = nullptr, *N21 = nullptr;

    // ---- frame ----
    void FormCreate();
    void FormClose();
    void N9Click();
    void SpeedButton4Click();
    void N21Click();
    void LoadSettings();
    void RecordCode(const QByteArray& code, const QByteArray& name);
    QString IniPath() const;
    QString ExeDir() const { return exeDir_; }
    const Settings::Portal& Portal() const { return portal_; }
    const Settings::Contact& Contact() const { return contact_; }
    bool Closed() const { return closed_; }
    // True when pages and charts come from the built-in portal.
    bool BuiltInPortal() const { return portalService_ != nullptr; }

    // ---- concealment and hot keys ----
    void N_HideAllClick();
    void btn_ShowInfoClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void N_ShowRightClick();
    void N19Click();
    void WMHotKey(int id);
    // F1, F2 and F3 also act while one of our popups holds the keyboard.
    void InstallPopupHotKeys();
    // Which hot keys this window could take (F1..F3).
    bool HotKeyHeld(int id) const;

    // ---- tray ----
    void AppMinimize();
    void TrayIconDoubleClick();
    void N14Click();
    // False when minimising must leave the window reachable the usual way.
    bool TrayUsable() const;

    // ---- quote ----
    bool QueryStock(const QByteArray& code, Quote::QueryKind kind);
    void FillQuoteFields();
    void btn_FindClick();
    void btn_DayKLineClick();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton3Click();
    void CB_StockKeyDown(int key);
    // True while a request waits for its page or chart. The query commands
    // then start nothing: a press during the wait is ignored, so requests
    // never nest however long a key is held.
    bool RequestWaiting() const { return requestDepth_ > 0; }
    // Wait tuning: polls after the first and the sleep between them.
    void SetPollLimit(int polls, int sleepMs)
    {
        pollLimit_ = polls;
        pollSleepMs_ = sleepMs;
    }

    // ---- chart ----
    void btn_bigClick();
    void btn_smallClick();
    void Image1Click();
    void N150Click(QObject* sender);
    void btn_HideShowClick();
    void ToMonochrome();
    void ApplyTransparency(const QByteArray& factorText, TImageBox* image);
    void NColorClick(QObject* sender);
    void N_T100Click(QObject* sender);

    // ---- editor ----
    void InstallMemoDropHandler();
    void LoadDefaultText();
    void aaa1Click();
    void ccc1Click();
    void N12Click();
    void N10Click();
    void N11Click();
    void N13Click();
    void N18Click();
    void N15Click();
    void N16Click();
    void N17Click();
    void N5Click();
    void N6Click();
    void SpeedButton6Click();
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildMenus();
    void TickSettingsMenus();
    void ResizeImage(float factor);
    void ScaleAfterRequest();
    void StockCommand(bool kline, QToolButton* button);
    void WriteSetting(const char* section, const char* key, const QByteArray& value);
    void UseBuiltInPortal(const IniFile::Index& ini);

    QFileDialog* openDialog_ = nullptr;
    QFileDialog* saveDialog_ = nullptr;
    QFontDialog* fontDialog_ = nullptr;
    QString exeDir_;
    Settings::Portal portal_;
    Settings::Contact contact_;
    std::unique_ptr<PageEngine> engine_;
    // Fetches pages and charts; answers the built-in portal's host itself.
    Portal::BuiltInAccess* access_ = nullptr;
    // The built-in portal, when System.ini names no portal of its own.
    std::unique_ptr<Portal::Source> portalSource_;
    std::unique_ptr<Portal::Service> portalService_;
    std::unique_ptr<HotKeys> hotKeys_;
    bool held_[3] = {};
    bool closed_ = false;
    quint64 requestSerial_ = 0;
    int requestDepth_ = 0;
    int pollLimit_ = 3000;
    int pollSleepMs_ = 10;
    TextFile::Encoding memoEncoding_ = TextFile::Encoding::CodePage;
    bool defaultTextLoaded_ = false; // else the decoy text is shown
    bool framePlaced_ = false;
    bool helpHiddenByF1_ = false;
    // Our other windows that minimising to the tray took off the screen.
    QList<QPointer<QWidget>> trayHidden_;
};

extern TFrm_Main* Frm_Main;
