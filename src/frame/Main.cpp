#include "frame/Main.h"

#include "editor/LongLines.h"

#include "editor/DecoyText.h"
#include "editor/Help.h"
#include "frame/Control.h"
#include "platform/DesktopShortcuts.h"
#include "platform/HotKeys.h"
#include "session/AlertMonitor.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "tray/TrayIcon.h"
#include "widgets/MessageSeam.h"
#include "widgets/WindowFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTimer>

TFrm_Main::TFrm_Main(const FilePlaces& places, std::unique_ptr<PageEngine> engine, bool demo)
    : places_(places), demo_(demo)
{
    quotes_ = new Session::QuoteSession(std::move(engine), this);
    monitor_ = new Session::AlertMonitor(*quotes_, this);
    WebBrowser1 = &quotes_->Engine();
    monitor_->SetMoreCodes([this] { return WatchQuietCodes(); });
    connect(monitor_, &Session::AlertMonitor::marksChanged, this,
            [this] { Guard([this] { ShowAlertMark(); }); });
    connect(monitor_, &Session::AlertMonitor::listSeen, this,
            [this](const QList<QByteArray>& lower, const std::vector<Watch::Listed>& rows) {
                Guard([&] { SeeWatchRows(lower, rows); });
            });
    BuildLayout();
    BuildMenus();
    InstallCodeBoxEnter();
    InstallWatchKeyGuard();
    WatchForRefresh();
    watchTimer_ = new QTimer(this);
    watchTimer_->setSingleShot(true);
    connect(watchTimer_, &QTimer::timeout, this, [this] { Guard([this] { WatchTick(); }); });
    watchDeadline_ = new QTimer(this);
    watchDeadline_->setSingleShot(true);
    connect(watchDeadline_, &QTimer::timeout, this, [this] { Guard([this] { WatchTimedOut(); }); });
    // Sizes every control now, so the text area lays its text out once.
    centralWidget()->layout()->activate();
    Guard([this] { FormCreate(); });
    monitor_->Start();
    if (!defaultTextLoaded_) LongLines::SetText(Memo1, Editor::DecoyText());
}

TFrm_Main::~TFrm_Main()
{
    if (!closed_) FormClose();
    delete HelpWindow.data(); // the application owns it; it goes with the program
}

void TFrm_Main::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const EError& e) {
        MessageSeam::Show(this, e.Text());
    } catch (const std::exception& e) {
        MessageSeam::Show(this, QString::fromUtf8(e.what()));
    }
}

void TFrm_Main::FormCreate()
{
    // 1. minimise handler: changeEvent() sends minimising to AppMinimize.
    // 2.
    InstallMemoDropHandler();
    // 3.
    TrayIcon = new TTrayIcon(this);
    TrayIcon->SetPopupMenu(PopupMenu1);
    TrayIcon->OnDblClick = [this](QObject*) { Guard([this] { TrayIconDoubleClick(); }); };
    TrayIcon->SetActive(true);
    // 4.
    PngImage = std::make_unique<QImage>();
    // 5.
    LoadSettings();
    // 6. (the chart's menus are ticked as its settings are read)
    // 7.
    RegisterHotKeys(IniFile::Index(IniFile::ReadHead(IniPath())));
    InstallPopupHotKeys();
    // The command channel once the loop runs: its socket is made while the
    // first frame is on its way to the X server, not before it.
    QTimer::singleShot(0, this, [this] {
        if (closed_ || control_) return;
        control_ = std::make_unique<Control::Server>(
            Control::SocketPaths(places_.config),
            [this](Control::Command c) { Guard([this, c] { RunCommand(c); }); });
    });
    // 8.
    LoadDefaultText();
    // Started as a plain editor, when asked: nothing of the quotes is ever
    // on the screen until the hide key brings it.
    if (startHidden_) N_HideAll->trigger();
}

void TFrm_Main::FormClose()
{
    if (closed_) return;
    closed_ = true;
    quotes_->Close();
    monitor_->Stop();
    if (hotKeys_) {
        for (int id = AtomF1; id < AtomF1 + kHotKeyCount; ++id)
            hotKeys_->Unregister(id);
        hotKeys_.reset();
    }
    // Both may be what is closing the window (penwicket --quit, the
    // portal's quit): they go once their own call is over. No command
    // reaches a window that is going.
    if (control_) {
        control_->Stop();
        control_.release()->deleteLater();
    }
    if (shortcuts_) QTimer::singleShot(0, qApp, [gone = shortcuts_.release()] { delete gone; });
    PngImage.reset();
    // Leave the notification area now: the process may end before the
    // window is destroyed.
    if (TrayIcon) TrayIcon->SetActive(false);
}

void TFrm_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (framePlaced_) return;
    framePlaced_ = true;
    WindowFrame::WhenKnown(this, [this](const QRect& frame) {
        const QSize extra = frame.size() - size();
        // No frame: the inside is the window. A frame may add height alone
        // (a caption, and side borders that Windows 10 does not count).
        if (extra.width() > 0 || extra.height() > 0) {
            resize(QSize(771, 515) - extra);
            move(212, 170);
        }
        WindowFrame::KeepOnScreen(this);
    });
}

void TFrm_Main::closeEvent(QCloseEvent* event)
{
    // A dialog of ours that is open ends first (退出 from the tray can come
    // while one is), so that nothing waits on it once the window is gone.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == this || !modal->close()) break;
        if (QApplication::activeModalWidget() == modal) break;
    }
    Guard([this] { FormClose(); });
    event->accept();
    QApplication::quit();
}

void TFrm_Main::N9Click()
{
    close();
}
void TFrm_Main::SpeedButton4Click()
{
    close();
}
void TFrm_Main::N21Click()
{
    close();
}

QString TFrm_Main::IniPath() const
{
    return places_.Ini();
}

void TFrm_Main::LoadSettings()
{
    const QByteArray content = IniFile::ReadHead(IniPath());
    const IniFile::Index ini(content);
    const QByteArray codeList = ini.Find("Stock", "CodeList").value_or(QByteArray());
    LoadChartSettings(ini);
    const int refreshItem =
        Settings::RefreshItemIndex(ini.Find("Refresh", "Interval").value_or("0"));
    quotes_->SetRefreshSeconds(QByteArray(Settings::kRefreshChoices[refreshItem].value).toInt());
    refreshGroup_->actions().at(refreshItem)->setChecked(true);
    contact_ = Settings::ReadContact(ini);
    LoadDisguiseSettings(ini);
    quotes_->UsePortal(ini, demo_);

    const QString keep = CB_Stock->currentText();
    CB_Stock->clear();
    QStringList items;
    for (const QByteArray& item : Settings::SplitCodeList(codeList))
        items << Codec::FromGbkKeeping(item);
    CB_Stock->addItems(items);
    LoadOfficeSettings(content);
    LoadWatchSettings(content);
    ShowHistory();
    if (CB_Stock->count() > 0)
        CB_Stock->setCurrentIndex(CB_Stock->count() - 1);
    else
        CB_Stock->setEditText(keep);
}

void TFrm_Main::RecordCode(const QByteArray& code, const QByteArray& name)
{
    const QString item = Codec::FromGbkKeeping(Settings::HistoryItem(code, name));
    QStringList items;
    for (int i = 0; i < CB_Stock->count(); ++i)
        items << HistoryItemAt(i);
    bool changed = false;
    const QStringList next = Settings::RecordItem(items, item, &changed);
    if (!changed) return;
    // Changing the list must leave the selection and the edit text alone;
    // Qt moves both when items come and go.
    const QString text = CB_Stock->currentText();
    const int index = CB_Stock->currentIndex();
    if (next.size() == items.size()) CB_Stock->removeItem(0);
    CB_Stock->addItem(item);
    CB_Stock->setCurrentIndex(index < CB_Stock->count() ? index : -1);
    ShowHistory();
    CB_Stock->setEditText(text);
    // The demo's made-up names never reach the history of real runs: a demo
    // session keeps its codes in the box for the session and writes nothing.
    if (quotes_->DemoSource()) return;
    QList<QByteArray> bytes;
    for (const QString& s : next)
        bytes << Codec::ToGbkKeeping(s);
    WriteSetting("Stock", "CodeList", Settings::JoinCodeList(bytes));
}

void TFrm_Main::WriteSetting(const char* section, const char* key, const QByteArray& value)
{
    IniFile::WriteString(IniPath(), section, key, value);
}

void TFrm_Main::WriteTick(QAction* item, bool& state, const char* section, const char* key)
{
    const bool on = item->isChecked();
    try {
        WriteSetting(section, key, on ? "1" : "0");
    } catch (...) {
        item->setChecked(state); // the file still says so
        throw;
    }
    state = on;
}

void TFrm_Main::WriteChoice(QActionGroup* group, const QByteArray& before, const char* section,
                            const char* key, const QByteArray& value,
                            const std::function<void()>& undo)
{
    try {
        WriteSetting(section, key, value);
    } catch (...) {
        undo();
        for (QAction* a : group->actions())
            if (a->data().toByteArray() == before) a->setChecked(true);
        throw;
    }
}
