// Runs on a real X server (Xvfb, openbox, trayer) started by run.sh: global
// hot keys pressed while another program has the focus, the tray icon and
// minimising, and a second running copy. X11_PHASE=notray runs the checks
// for a desktop without a notification area.
#include "Files.h"
#include "Messages.h"
#include "PortalFixture.h"
#include "Upstream.h"
#include "Warnings.h"
#include "chart/ImageBox.h"
#include "editor/About.h"
#include "editor/Help.h"
#include "frame/Control.h"
#include "frame/Main.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"
#include "tray/TrayIcon.h"
#include "widgets/MessageSeam.h"
#include "widgets/Translation.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTextBlock>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
void Key(const char* key)
{
    Run("xdotool", {"key", QString::fromLatin1(key)});
}
// Keys reach the program in the order they are pressed: once the picture's
// key, pressed after them, has hidden and shown the picture again (or shown
// and hidden it), every key pressed before it has been handled, or never
// was ours. A key that must do nothing is checked right after this.
void KeyFence(QWidget* picture, const char* pictureKey = "F2")
{
    const bool hidden = picture->isHidden();
    Key(pictureKey);
    QTRY_COMPARE(picture->isHidden(), !hidden);
    Key(pictureKey);
    QTRY_COMPARE(picture->isHidden(), hidden);
}
int Listed(const QString& title)
{
    return static_cast<int>(Run("wmctrl", {"-l"}).count(title));
}
const QString kTitle = QStringLiteral("新建 文本文件.txt - 记事本");

// Another program with the keyboard focus.
class FocusThief
{
public:
    FocusThief()
    {
        p_.start("xmessage", {"-geometry", "+700+650", "-title", "thief", "focus thief"});
        p_.waitForStarted();
        for (int i = 0; i < 100 && !Listed("thief"); ++i)
            QTest::qWait(50);
        Run("xdotool", {"search", "--onlyvisible", "--name", "thief", "windowactivate", "--sync"});
        // The manager says so, and our windows have heard that they lost it.
        (void)QTest::qWaitFor(
            [] {
                return Run("xdotool", {"getactivewindow", "getwindowname"}).trimmed() ==
                           QLatin1String("thief") &&
                       !QApplication::activeWindow();
            },
            5000);
    }
    ~FocusThief()
    {
        p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
};

bool AllShown(TFrm_Main& w)
{
    return !w.pnl_top->isHidden() && !w.pnl_Right->isHidden() && !w.Pnl_Info->isHidden() &&
           !w.Pnl_Image->isHidden();
}
// The three bars; the chart panel stays hidden until a chart or F1 shows it.
bool BarsShown(TFrm_Main& w)
{
    return !w.pnl_top->isHidden() && !w.pnl_Right->isHidden() && !w.Pnl_Info->isHidden();
}
bool AllHidden(TFrm_Main& w)
{
    return w.pnl_top->isHidden() && w.pnl_Right->isHidden() && w.Pnl_Info->isHidden() &&
           w.Pnl_Image->isHidden();
}

void ClickAt(const QPoint& p, int button, int repeat = 1)
{
    Run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click",
                    "--repeat", QString::number(repeat), "--delay", "80", QString::number(button)});
}

// The code typed into the window's code box with real keys, then Enter;
// false when the box did not get it.
bool TypeCodeAndEnter(TFrm_Main& w, const char* code)
{
    Run("xdotool", {"search", "--onlyvisible", "--name", kTitle, "windowactivate", "--sync"});
    w.CB_Stock->setEditText(QString());
    ClickAt(w.CB_Stock->mapToGlobal(QPoint(40, 10)), 1);
    Run("xdotool", {"type", "--delay", "20", QString::fromLatin1(code)});
    if (!QTest::qWaitFor([&] { return w.CB_Stock->currentText() == QLatin1String(code); }))
        return false;
    Key("Return");
    return true;
}

// The window manager's idea of the active window; Qt's own flag lags behind
// after a withdrawn window is mapped again.
bool ActiveOnDesktop(QWidget& w)
{
    return Run("xdotool", {"getactivewindow"}).trimmed() == QString::number(w.winId());
}

// Who has the focus, for a check that fails: the manager's word, the X
// server's, ours and Qt's, and the window's own state.
QString FocusReport(QWidget& w)
{
    const QString id = QString::number(w.winId());
    const QWidget* qt = QApplication::activeWindow();
    return Run("xprop", {"-root", "_NET_ACTIVE_WINDOW"}) + " focus " +
           Run("xdotool", {"getwindowfocus"}) + " ours " + id + " Qt's " +
           QString::number(qt ? qt->winId() : 0) + " map" +
           Run("xwininfo", {"-id", id})
               .section(QStringLiteral("Map State:"), 1)
               .section('\n', 0, 0) +
           ' ' + Run("xprop", {"-id", id, "WM_STATE", "_NET_WM_STATE"});
}

QSystemTrayIcon* TrayOf(TFrm_Main& w)
{
    return w.TrayIcon->findChild<QSystemTrayIcon*>();
}

// Counts a widget's show and hide events: how often it came or went.
struct ShowHideCounter : QObject {
    int count = 0;
    explicit ShowHideCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide) ++count;
        return false;
    }
};

// The program copied into a folder, whose settings are then that folder's:
// the commands it runs reach the copy running with the same settings.
QString ProgramIn(const QString& dir)
{
    const QString exe = QDir(dir).filePath("penwicket");
    if (!QFile::exists(exe)) QFile::copy(QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")), exe);
    return exe;
}

void WriteHotKeys(const QString& dir, const QByteArray& hide, const QByteArray& picture,
                  const QByteArray& quit)
{
    const QString ini = QDir(dir).filePath("System.ini");
    IniFile::WriteString(ini, "HotKeys", "Hide", hide);
    IniFile::WriteString(ini, "HotKeys", "Picture", picture);
    IniFile::WriteString(ini, "HotKeys", "Quit", quit);
}

// penwicket with one command-line option, as a user's shell or desktop
// runs it; the window's loop keeps running meanwhile.
struct Command {
    int exitCode = -1;
    qint64 ms = 0;
    QByteArray err;
    QByteArray out;
};
Command RunPenwicket(const QStringList& args, const QString& program = QString())
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(program.isEmpty() ? QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")) : program, args);
    if (!p.waitForStarted(5000)) return {};
    while (p.state() != QProcess::NotRunning && t.elapsed() < 10000)
        QTest::qWait(10);
    return {p.state() == QProcess::NotRunning ? p.exitCode() : -1, t.elapsed(),
            p.readAllStandardError(), p.readAllStandardOutput()};
}
} // namespace

class TstX11 : public QObject
{
    Q_OBJECT

    bool tray_ = qgetenv("X11_PHASE") != "notray";

private slots:
    void initTestCase()
    {
        QApplication::setApplicationName(QStringLiteral("Penwicket"));
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs a real X server");
        Translation::InstallQtChinese();
    }

    void hotKeysWhileAnotherProgramHasFocus()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.HotKeyHeld(AtomF1) && w.HotKeyHeld(AtomF2) && w.HotKeyHeld(AtomF3));
        FocusThief thief;
        QVERIFY(!w.isActiveWindow());
        Key("F1");
        QTRY_VERIFY(AllHidden(w));
        Key("F1");
        QTRY_VERIFY(AllShown(w));
        // F2 works while the button bar with the picture button is hidden.
        w.SpeedButton2Click();
        Key("F2");
        QTRY_VERIFY(w.Pnl_Image->isHidden());
        Key("F2");
        QTRY_VERIFY(!w.Pnl_Image->isHidden());
        // With NumLock on the keys still arrive.
        Run("xdotool", {"key", "Num_Lock"});
        Key("F2");
        QTRY_VERIFY(w.Pnl_Image->isHidden());
        Run("xdotool", {"key", "Num_Lock"});
        // Shift+F1 is not ours.
        Key("shift+F1");
        KeyFence(w.Pnl_Image);
        QVERIFY(!w.pnl_top->isHidden());
    }

    void hotKeysWhileMinimisedAndF3()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayUsable());
        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        FocusThief thief;
        Key("F1");
        QTRY_VERIFY(AllHidden(w));
        Key("F2");
        QTRY_VERIFY(!w.Pnl_Image->isHidden());
        w.N14->trigger();
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        QVERIFY(w.pnl_top->isHidden() && !w.Pnl_Image->isHidden());
        Key("F3");
        QTRY_VERIFY(w.Closed());
        QVERIFY(!w.isVisible());
        QVERIFY(!w.TrayIcon->Active()); // the icon left with the window
    }

    void trayIconAndMinimise()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayIcon->Shown());
        QSystemTrayIcon* icon = TrayOf(w);
        QVERIFY(icon);
        const QPoint at = icon->geometry().center();
        QTRY_COMPARE(Listed(kTitle), 1);

        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        QTRY_COMPARE(Listed(kTitle), 0);

        // A single click changes nothing visible.
        ClickAt(at, 1);
        QTRY_VERIFY(w.TrayIcon->ClickTimer()->isActive()); // a second click may follow
        QTRY_VERIFY(!w.TrayIcon->ClickTimer()->isActive());
        QVERIFY(!w.isVisible());

        ClickAt(at, 1, 2);
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        QTRY_VERIFY2(ActiveOnDesktop(w), qPrintable(FocusReport(w)));
        QTRY_COMPARE(Listed(kTitle), 1);

        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        ClickAt(at, 3);
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        ClickAt(w.PopupMenu1->mapToGlobal(w.PopupMenu1->actionGeometry(w.N14).center()), 1);
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        QTRY_VERIFY2(ActiveOnDesktop(w), qPrintable(FocusReport(w)));

        ClickAt(at, 3);
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        ClickAt(w.PopupMenu1->mapToGlobal(w.PopupMenu1->actionGeometry(w.N21).center()), 1);
        QTRY_VERIFY(w.Closed());
        QTRY_VERIFY(!icon->isVisible());
        QTRY_COMPARE(Listed(kTitle), 0);
    }

    void secondCopyCannotTakeTheKeys()
    {
        if (!tray_) QSKIP("tray phase only");
        // The first copy is the real program, run from a folder of its own.
        QTemporaryDir dir;
        const QString exe = dir.filePath("penwicket");
        QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")), exe));
        QProcess first;
        first.start(exe, {});
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 1, 10000);

        QTemporaryDir dir2;
        {
            Warnings warnings;
            TFrm_Main second(dir2.path());
            second.show();
            QVERIFY(QTest::qWaitForWindowExposed(&second));
            QVERIFY(!second.HotKeyHeld(AtomF1) && !second.HotKeyHeld(AtomF2) &&
                    !second.HotKeyHeld(AtomF3));
            // It says whose they are.
            QCOMPARE(warnings.lines.filter(QStringLiteral("another copy of Penwicket")).size(), 3);
            // Its menus and buttons work.
            second.N_HideAll->trigger();
            QVERIFY(AllHidden(second));
            second.N_HideAll->trigger();
            second.btn_big->click();
            QCOMPARE(second.Image1->width(), 1382);
            FocusThief thief;
            Key("F1"); // goes to the first copy only
            QTest::qWait(300);
            QVERIFY(!second.pnl_top->isHidden() && !second.pnl_Right->isHidden() &&
                    !second.Pnl_Info->isHidden());
            QCOMPARE(first.state(), QProcess::Running);
            Key("F3"); // the first copy quits
            QVERIFY(first.waitForFinished(10000));
            QCOMPARE(first.exitStatus(), QProcess::NormalExit);
            QVERIFY(!second.Closed());
            // The keys it let go are the second copy's now, and work.
            QTRY_VERIFY_WITH_TIMEOUT(second.HotKeyHeld(AtomF1) && second.HotKeyHeld(AtomF2) &&
                                         second.HotKeyHeld(AtomF3),
                                     6000);
            Key("F1");
            QTRY_VERIFY(AllHidden(second));
            Key("F3");
            QTRY_VERIFY(second.Closed());
        }
    }

    // A key that types is no hot key: Space typed in another window leaves
    // the program running.
    void keyThatTypesIsRefused()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        WriteHotKeys(dir.path(), "F1", "F2", "Space");
        Warnings warnings;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.HotKeyHeld(AtomF3));
        QCOMPARE(warnings.lines.filter(QStringLiteral("[HotKeys]")),
                 QStringList{QStringLiteral("penwicket: [HotKeys] Quit=Space: a key that types; "
                                            "hold Ctrl, Alt or the logo key with it; Quit has no "
                                            "key")});
        FocusThief thief;
        Key("space");
        Key("space");
        KeyFence(w.Pnl_Image);
        QVERIFY(!w.Closed());
        Key("F1"); // the keys that may be had still work
        QTRY_VERIFY(AllHidden(w));
    }

    // Pictures of the windows and dialogs, into PENWICKET_SHOTS (run.sh keeps
    // them in the build folder).
    void screenshots()
    {
        const QString shots = QString::fromLocal8Bit(qgetenv("PENWICKET_SHOTS"));
        if (!tray_) QSKIP("tray phase only");
        QVERIFY2(!shots.isEmpty(), "run.sh sets PENWICKET_SHOTS");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(500);
        auto shot = [&](const char* name) {
            QVERIFY(w.screen()->grabWindow(0).save(shots + "/" + name));
        };
        shot("main.png");
        w.N5->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(w.HelpWindow));
        QTest::qWait(500);
        shot("help.png");
        w.HelpWindow->close();
        QTimer::singleShot(800, &w, [&] {
            shot("about.png");
            if (w.AboutWindow) w.AboutWindow->close();
        });
        w.N6->trigger();
        // Qt's own dialogs and menus speak the notepad's language.
        w.OpenDialog1()->open();
        QVERIFY(QTest::qWaitForWindowExposed(w.OpenDialog1()));
        QTest::qWait(500);
        shot("open-dialog.png");
        w.OpenDialog1()->reject();
        std::unique_ptr<QMenu> context(w.Memo1->createStandardContextMenu());
        context->popup(w.Memo1->mapToGlobal(QPoint(120, 80)));
        QTest::qWait(500);
        shot("context-menu.png");
        context->close();
    }

    // Minimising to the tray takes Help off the screen too; the double click
    // brings both back. F1 with Help open unmaps it; the second F1 maps it.
    void helpGoesWithTheWindow()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayIcon->Shown());
        w.N5->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(w.HelpWindow));
        const QString help = w.HelpWindow->windowTitle();
        QTRY_COMPARE(Listed(help), 1);
        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        QTRY_COMPARE(Listed(kTitle), 0);
        QTRY_COMPARE(Listed(help), 0);
        ClickAt(TrayOf(w)->geometry().center(), 1, 2);
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        QTRY_COMPARE(Listed(help), 1);
        // Help comes back in front of the main window, and stays there once
        // the restore has settled (the window is raised again up to 0.7 s on).
        auto helpAbove = [&] {
            const QStringList ids =
                Run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"}).section('#', 1).split(',');
            qsizetype main = -1, front = -1;
            for (qsizetype i = 0; i < ids.size(); ++i) {
                bool ok = false;
                const qulonglong id = ids[i].trimmed().toULongLong(&ok, 0);
                if (id == w.winId()) main = i;
                if (id == w.HelpWindow->winId()) front = i;
            }
            return main >= 0 && front > main;
        };
        QTest::qWait(1200);
        QTRY_VERIFY2(helpAbove(), qPrintable(Run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"})));

        FocusThief thief;
        Key("F1");
        QTRY_VERIFY(AllHidden(w));
        QTRY_COMPARE(Listed(help), 0);
        Key("F1");
        QTRY_VERIFY(AllShown(w));
        QTRY_COMPARE(Listed(help), 1);
        w.HelpWindow->close();
    }

    // F1 from another program, with the note shown and one window of ours
    // open in turn (自选股, 价格提醒, a message box, About, the font and the
    // file dialog): nothing of ours is left on the screen but the editor
    // with the user's text; F1 again brings the note and the window back
    // with what was in it. Each window is modal: what happens while it is
    // open runs from its own loop and is checked afterwards.
    void hideKeyLeavesNothingOfOurs()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        WriteFile(dir.filePath("System.ini"), "[Watch]\r\n600519=100,1450\r\n");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString text = QStringLiteral("周会：三点，带上季度报表");
        w.Memo1->setPlainText(text);
        const std::pair<const char*, std::function<void()>> cases[] = {
            {"自选股", [&] { w.watchListAction->trigger(); }},
            {"价格提醒", [&] { w.alertsAction->trigger(); }},
            {"message box", [&] { w.SpeedButton6Click(); }},
            {"About", [&] { w.N6Click(); }},
            {"font dialog", [&] { w.N16->trigger(); }},
            {"open dialog", [&] { w.aaa1->trigger(); }},
        };
        const QStringList ours = {QStringLiteral("自选股"), QStringLiteral("价格提醒"),
                                  QStringLiteral("Penwicket"), QStringLiteral("关于"),
                                  QStringLiteral("帮助"), QStringLiteral("热键")};
        for (const auto& [name, open] : cases) {
            w.ShowWatch(true);
            QVERIFY(w.WatchShown());
            QStringList failures;
            QTimer::singleShot(0, &w, [&, name = name] {
                auto fail = [&](const QString& what) { failures << QString::fromUtf8(name) + ": " + what; };
                // The window is closed whatever happens here.
                QPointer<QWidget> modal;
                const auto closer = qScopeGuard([&] {
                    if (modal) modal->close();
                });
                if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); }))
                    return fail("did not open");
                const QString title = modal->windowTitle();
                if (!QTest::qWaitFor([&] { return Listed(title) == 1; }))
                    return fail("not on the screen: " + title);
                // Something typed in it, to be found there again.
                auto* edit = modal->findChild<QLineEdit*>();
                auto* table = modal->findChild<QTableWidget*>();
                if (table && table->item(0, 0))
                    table->item(0, 0)->setText(QStringLiteral("601939"));
                else if (edit)
                    edit->setText(QStringLiteral("季度报表"));
                const auto contents = [&] {
                    return table && table->item(0, 0) ? table->item(0, 0)->text()
                           : edit                     ? edit->text()
                                                      : QString();
                };
                const QString typed = contents();
                FocusThief thief;
                Key("F1");
                if (!QTest::qWaitFor([&] { return AllHidden(w) && Listed(title) == 0; }))
                    return fail("still on the screen after F1");
                // What the screen holds: of ours, the editor alone, with the
                // user's text and not the note.
                const QString listed = Run("wmctrl", {"-l"});
                for (const QString& t : ours)
                    if (listed.contains(t)) fail("listed after F1: " + t);
                if (Listed(kTitle) != 1) fail("the editor is not listed once");
                if (w.WatchShown() || w.Memo1->isHidden() || w.Memo1->toPlainText() != text)
                    fail("the note is on the screen, or the text is not the user's");
                // The tray's icon stays, with an empty tip.
                if (TrayOf(w)->toolTip() != QString()) fail("the tray's tip: " + TrayOf(w)->toolTip());
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top != &w && top->isVisible() && top->windowHandle() &&
                        !top->inherits("QSystemTrayIconSys") &&
                        top->windowHandle()->isExposed())
                        fail(QStringLiteral("shown after F1: %1 %2")
                                 .arg(QString::fromLatin1(top->metaObject()->className()),
                                      top->windowTitle()));
                Key("F1");
                if (!QTest::qWaitFor([&] { return AllShown(w) && Listed(title) == 1; }))
                    return fail("not back after F1 again");
                if (!w.WatchShown()) fail("the note did not come back");
                if (!modal || !modal->isVisible()) return fail("ended by F1");
                if (contents() != typed) fail("lost what was typed: " + contents());
            });
            open();
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
            w.ShowWatch(false);
        }
    }

    // The program itself, as a dock or a process list names it: a text
    // editor's window class and process name.
    void desktopNamesATextEditor()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        const QString exe = ProgramIn(dir.path());
        QProcess p;
        p.start(exe, {"--demo"});
        QVERIFY(p.waitForStarted());
        const auto quit = qScopeGuard([&] {
            RunPenwicket({"--quit"}, exe);
            if (!p.waitForFinished(10000)) p.kill();
        });
        QTRY_VERIFY_WITH_TIMEOUT(Listed(kTitle) == 1, 15000);
        const QString id = Run("xdotool", {"search", "--name", kTitle}).trimmed();
        QCOMPARE(Run("xprop", {"-id", id, "WM_CLASS"}).trimmed(),
                 QStringLiteral("WM_CLASS(STRING) = \"notepad\", \"Notepad\""));
        QCOMPARE(ReadAll(QStringLiteral("/proc/%1/comm").arg(p.processId())), QByteArray("notepad\n"));
    }

    // Minimised with a dialog of ours open, the tray still answers and
    // brings the window and the dialog back.
    void trayBringsBackEachDialog()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayIcon->Shown());
        const QPoint at = TrayOf(w)->geometry().center();
        for (QAction* open : {w.watchListAction, w.alertsAction, w.hotKeysAction}) {
            QStringList failures;
            QTimer::singleShot(0, &w, [&] {
                QPointer<QWidget> modal;
                const auto closer = qScopeGuard([&] {
                    if (modal) modal->close();
                });
                if (!QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); }))
                    return void(failures << "did not open");
                const QString title = modal->windowTitle();
                if (!QTest::qWaitFor([&] { return Listed(title) == 1; }))
                    return void(failures << title + " not on the screen");
                w.showMinimized();
                if (!QTest::qWaitFor(
                        [&] { return !w.isVisible() && Listed(kTitle) == 0 && Listed(title) == 0; },
                        10000))
                    return void(failures << title + ": not in the tray");
                ClickAt(at, 1, 2);
                if (!QTest::qWaitFor(
                        [&] { return w.isVisible() && Listed(kTitle) == 1 && Listed(title) == 1; },
                        10000))
                    failures << title + ": the tray did not bring both back";
                qDebug("%s: in the tray and back", qPrintable(title));
            });
            open->trigger();
            QVERIFY2(failures.isEmpty(), qPrintable(failures.join("; ")));
            QTRY_VERIFY(w.isVisible());
        }
    }

    // The note's quiet request meets a refusing or trickling portal: no
    // window opens, and the totals line says what happened in a word.
    void quietListFailuresOpenNoWindow()
    {
        if (!tray_) QSKIP("tray phase only");
        PortalFixture fx;
        WriteFile(fx.Path("System.ini"),
                  ReadAll(fx.Path("System.ini")) + "[Watch]\r\n600519=100,1450\r\n");
        TFrm_Main w(fx.dir.path());
        w.SetWatchDeadlineMs(2000);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const std::tuple<const char*, int, int, const char*> cases[] = {
            {"429", 429, 0, "行情源拒绝"},
            {"500", 500, 0, "行情源拒绝"},
            {"a trickle", 0, 200, "无回应"},
        };
        for (const auto& [name, status, trickle, word] : cases) {
            Portal::Faults f;
            f.listStatus = status;
            f.listTrickleMs = trickle;
            fx.portal.SetFaults(f);
            w.ShowWatch(true);
            QTRY_VERIFY_WITH_TIMEOUT(!w.WatchAsking(), 10000);
            const QStringList lines = w.WatchNote->toPlainText().split('\n', Qt::SkipEmptyParts);
            QVERIFY2(lines.last().endsWith(QString::fromUtf8(word)), name);
            QTest::qWait(300); // a box would be on the screen by now
            QCOMPARE(Listed(QStringLiteral("Penwicket")), 0);
            for (QWidget* top : QApplication::topLevelWidgets())
                QVERIFY2(top == &w || !top->isVisible() || !qobject_cast<QDialog*>(top),
                         top->metaObject()->className());
            w.ShowWatch(false);
        }
    }

    // One of our menus holds the keyboard: F1, then F3, still act.
    void hotKeysWhileOurMenuIsOpen()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.aaaaaaaaaaaa1->popup(w.mapToGlobal(QPoint(10, 30)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::qWait(200);
        Key("F1");
        QTRY_VERIFY(AllHidden(w));
        QVERIFY(!QApplication::activePopupWidget());
        w.Memo1->setFocus();
        QMenu* context = w.Memo1->createStandardContextMenu();
        context->popup(w.mapToGlobal(QPoint(200, 200)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::qWait(200);
        Key("F3");
        QTRY_VERIFY(w.Closed());
        delete context;
    }

    // The tray answers while the About box is open: a double click brings
    // the minimised window back with About on top.
    void trayUnderTheAboutBox()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayIcon->Shown());
        const QPoint at = TrayOf(w)->geometry().center();
        bool hidden = false, restored = false, aboutOnTop = false;
        QString active;
        int activations = 0;
        connect(TrayOf(w), &QSystemTrayIcon::activated, &w, [&] { ++activations; });
        int shows = 0;
        connect(w.N14, &QAction::triggered, &w, [&] { ++shows; });
        QTimer::singleShot(700, &w, [&] {
            w.showMinimized();
            QTimer::singleShot(1200, &w, [&] {
                hidden = !w.isVisible() && Listed(kTitle) == 0 && Listed("关于") == 0;
                ClickAt(at, 1, 2);
                QTimer::singleShot(1500, &w, [&] {
                    restored = w.isVisible() && Listed(kTitle) == 1 && Listed("关于") == 1;
                    if (!restored)
                        qWarning("visible %d, listed %d, about listed %d, activations %d, shows "
                                 "%d, modal %s",
                                 w.isVisible(), Listed(kTitle), Listed("关于"), activations, shows,
                                 QApplication::activeModalWidget()
                                     ? QApplication::activeModalWidget()->metaObject()->className()
                                     : "none");
                    active = Run("xdotool", {"getactivewindow", "getwindowname"}).trimmed();
                    aboutOnTop = active == QStringLiteral("关于");
                    if (w.AboutWindow) w.AboutWindow->close();
                });
            });
        });
        w.N6Click(); // modal: returns when the box closes
        QVERIFY(hidden);
        QVERIFY(restored);
        QVERIFY2(aboutOnTop, qPrintable(active));
    }

    // 退出 in the tray menu while the About box is open closes the box, then
    // the program.
    void trayQuitUnderTheAboutBox()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayIcon->Shown());
        const QPoint at = TrayOf(w)->geometry().center();
        QTimer::singleShot(700, &w, [&] {
            ClickAt(at, 3);
            QTimer::singleShot(700, &w, [&] {
                if (w.PopupMenu1->isVisible())
                    ClickAt(w.PopupMenu1->mapToGlobal(w.PopupMenu1->actionGeometry(w.N21).center()),
                            1);
            });
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, &w, [&] {
            if (w.AboutWindow) w.AboutWindow->close(); // the test must not hang
        });
        guard.start(8000);
        w.N6Click();
        QVERIFY(guard.isActive()); // it ended by 退出, not by the guard
        QVERIFY(w.Closed());
        QVERIFY(!w.isVisible());
    }

    // The outer window, frame included, is where and as large as designed;
    // the About box sits in the middle of the screen by its frame and offers
    // neither minimise nor maximise.
    void outerGeometry()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window manager's frame: the client's topmost ancestor below the root.
        auto frame = [](WId id) {
            QString window = QString::number(id);
            for (int depth = 0; depth < 8; ++depth) {
                const QString tree = Run("xwininfo", {"-tree", "-id", window});
                const QString root =
                    tree.section(QLatin1String("Root window id: "), 1).section(u' ', 0, 0);
                const QString parent =
                    tree.section(QLatin1String("Parent window id: "), 1).section(u' ', 0, 0);
                if (parent.isEmpty() || parent == root) break;
                window = parent;
            }
            const QString info = Run("xwininfo", {"-id", window});
            auto field = [&](const char* name) {
                const int at = info.indexOf(QLatin1String(name));
                return at < 0 ? -1
                              : info.mid(at + int(strlen(name)))
                                    .section(u'\n', 0, 0)
                                    .trimmed()
                                    .toInt();
            };
            return QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
                         field("Width:"), field("Height:"));
        };
        auto near = [](const QRect& a, const QRect& b) {
            return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 &&
                   std::abs(a.width() - b.width()) <= 2 && std::abs(a.height() - b.height()) <= 2;
        };
        QTRY_VERIFY2(near(frame(w.winId()), QRect(212, 170, 771, 515)),
                     qPrintable(QStringLiteral("%1,%2 %3x%4")
                                    .arg(frame(w.winId()).x())
                                    .arg(frame(w.winId()).y())
                                    .arg(frame(w.winId()).width())
                                    .arg(frame(w.winId()).height())));
        QRect about;
        QString actions;
        QTimer::singleShot(1500, &w, [&] {
            about = frame(w.AboutWindow->winId());
            actions = Run("xprop", {"-id", QString::number(w.AboutWindow->winId()),
                                    "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS"});
            w.AboutWindow->close();
        });
        w.N6Click();
        const QRect screen = w.screen()->geometry();
        QVERIFY2(
            std::abs(about.center().x() - screen.center().x()) <= 2 &&
                std::abs(about.center().y() - screen.center().y()) <= 2,
            qPrintable(QStringLiteral("%1,%2").arg(about.center().x()).arg(about.center().y())));
        QVERIFY2(actions.contains(QLatin1String("CLOSE")), qPrintable(actions));
        // No maximise at all; no minimise or maximise button (openbox keeps
        // minimising as a menu action whatever a window asks).
        QVERIFY2(!actions.contains(QLatin1String("MAXIMIZE")), qPrintable(actions));
        const QStringList motif =
            actions.section(QLatin1String("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = "), 1)
                .trimmed()
                .split(QLatin1String(", "));
        QVERIFY2(motif.size() == 5, qPrintable(actions));
        const uint decorations = motif[2].toUInt(nullptr, 16);
        QVERIFY2((decorations & 0x20) == 0 && (decorations & 0x40) == 0, qPrintable(actions));
    }

    // Live quotes on a real desktop: the built-in portal against the
    // stand-in upstream, the code typed and Enter pressed on the keyboard.
    void liveQuotesTypedOnTheKeyboard()
    {
        if (!tray_) QSKIP("tray phase only");
        Upstream up;
        QTemporaryDir dir;
        up.WriteSources(dir.filePath("System.ini"), "tencent,eastmoney,sina");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Messages m;
        QVERIFY(TypeCodeAndEnter(w, "601939"));
        QTRY_COMPARE(w.Lab[1]->text(), QStringLiteral("现价:7.13"));
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("建设银行"));
        QTRY_VERIFY(!w.Pnl_Image->isHidden());
        QCOMPARE(m.texts, QStringList());
        // The code asked is selected: digits typed next replace it.
        QTRY_COMPARE(w.CB_Stock->lineEdit()->selectedText(), QStringLiteral("601939"));
        Run("xdotool", {"type", "--delay", "20", "600"});
        QTRY_COMPARE(w.CB_Stock->currentText(), QStringLiteral("600"));
        w.CB_Stock->setEditText(QStringLiteral("601939"));
        QVERIFY(QFile::exists(dir.filePath("temp.tab")));
        const QString shots = QString::fromLocal8Bit(qgetenv("PENWICKET_SHOTS"));
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(w.screen()->grabWindow(0).save(shots + "/live-intraday.png"));
        }
        w.btn_DayKLine->click();
        QCOMPARE(m.texts, QStringList());
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(w.screen()->grabWindow(0).save(shots + "/live-daily.png"));
        }
    }

    // The code typed is the code shown: a fresh window each time, the code
    // typed and Enter pressed in one go as soon as it is on the screen,
    // never the box's starting code or the one typed before.
    void typedCodeIsTheCodeShown()
    {
        if (!tray_) QSKIP("tray phase only");
        const struct {
            const char* code;
            const char* name;
        } typed[] = {{"600519", "(演示)贵州茅台"},  {"000002", "(演示)万科A"},
                     {"399006", "(演示)创业板指"},  {"600519", "(演示)贵州茅台"},
                     {"sh000300", "(演示)沪深300"}, {"000002", "(演示)万科A"}};
        for (const auto& t : typed) {
            QTemporaryDir dir;
            WriteFile(dir.filePath("System.ini"), "[Sources]\r\nOrder=demo\r\n");
            TFrm_Main w(dir.path());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            Messages m;
            const QPoint box = w.CB_Stock->mapToGlobal(QPoint(40, 10));
            Run("xdotool",
                {"search", "--onlyvisible", "--name", kTitle, "windowactivate", "--sync",
                 "mousemove", QString::number(box.x()), QString::number(box.y()), "click", "1",
                 "key", "ctrl+a", "type", "--delay", "0", QString::fromLatin1(t.code)});
            Key("Return");
            QTRY_VERIFY2(w.Lab[1]->text().startsWith(QStringLiteral("现价:")),
                         qPrintable(m.texts.join(u'|') + " / " + w.CB_Stock->currentText()));
            QCOMPARE(w.Lab[0]->text(), QString::fromUtf8(t.name));
            QCOMPARE(w.CB_Stock->currentText(), QString::fromLatin1(t.code));
        }
    }

    // Office mode through the menus with the mouse: the figures in the
    // window's text colour and the name as its initials at once, and back;
    // System.ini changes only by the one line of the tick.
    void officeModeThroughTheMenu()
    {
        if (!tray_) QSKIP("tray phase only");
        Upstream up;
        QTemporaryDir dir;
        up.WriteSources(dir.filePath("System.ini"), "tencent,eastmoney,sina");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Messages m;
        QVERIFY(TypeCodeAndEnter(w, "601939"));
        QTRY_COMPARE(w.Lab[1]->text(), QStringLiteral("现价:7.13"));
        const QColor red(255, 0, 0), green(0, 128, 0);
        auto colour = [&](int i) { return w.Lab[i]->palette().color(QPalette::WindowText); };
        QVERIFY(colour(1) == red || colour(1) == green);
        const QColor windowText = QApplication::palette(w.Lab[1]).color(QPalette::WindowText);
        QVERIFY(windowText != red && windowText != green);
        const QByteArray ini = ReadAll(dir.filePath("System.ini"));
        const int requests = up.Requests().size();
        auto chooseOffice = [&] {
            ClickAt(
                w.menuBar()->mapToGlobal(w.menuBar()->actionGeometry(w.N7->menuAction()).center()),
                1);
            QTRY_VERIFY(w.N7->isVisible());
            ClickAt(w.N7->mapToGlobal(w.N7->actionGeometry(w.officeModeAction).center()), 1);
            QTRY_VERIFY(!w.N7->isVisible());
        };
        chooseOffice();
        QTRY_VERIFY(w.OfficeMode());
        for (int i = 0; i < 14; ++i)
            QCOMPARE(colour(i), windowText);
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("JSYH"));
        QCOMPARE(w.Lab[1]->text(), QStringLiteral("现价:7.13"));
        QCOMPARE(up.Requests().size(), requests); // nothing asked
        QCOMPARE(ReadAll(dir.filePath("System.ini")), ini + "[Office]\r\nMode=1\r\n");
        const QString shots = QString::fromLocal8Bit(qgetenv("PENWICKET_SHOTS"));
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(w.screen()->grabWindow(0).save(shots + "/office-mode.png"));
        }
        chooseOffice();
        QTRY_VERIFY(!w.OfficeMode());
        QVERIFY(colour(1) == red || colour(1) == green);
        QCOMPARE(w.Lab[0]->text(), QStringLiteral("建设银行"));
        QCOMPARE(ReadAll(dir.filePath("System.ini")), ini + "[Office]\r\nMode=0\r\n");
        QCOMPARE(m.texts, QStringList());
    }

    // The program itself, in the tray, under a clock libfaketime sets to a
    // Monday's session: a price that crosses the level puts the mark in the
    // caption at the next minute's quiet check, and nothing shows.
    void alertWhileInTheTray()
    {
        if (!tray_) QSKIP("tray phase only");
        const QString faketime =
            QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
        if (!QFile::exists(faketime)) QSKIP("libfaketime is not installed");
        PortalFixture fx;
        Portal::Faults f;
        f.price = 0.5;
        fx.portal.SetFaults(f);
        fx.Set("Alerts", "601939", "1,");
        const QString exe = ProgramIn(fx.dir.path());
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", faketime);
        env.insert("FAKETIME", "@2026-12-14 01:40:00");  // UTC: Monday 09:40 in Beijing
        env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1"); // Qt's timers keep their own clock
        // A sanitizer build's runtime would refuse a library loaded before it.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        program.setProcessEnvironment(env);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(fx.portal.PageHits() >= 1, 10000); // the first check, at 0.50
        Run("xdotool", {"search", "--onlyvisible", "--name", kTitle, "windowminimize"});
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 0, 10000); // in the tray
        const int before = fx.portal.PageHits();
        QCOMPARE(Run("xdotool", {"search", "--name", "^\\*"}).trimmed(), QString());
        f.price = 1.2;
        fx.portal.SetFaults(f);
        QTRY_VERIFY_WITH_TIMEOUT(fx.portal.PageHits() > before, 70000); // within the minute
        QTRY_VERIFY_WITH_TIMEOUT(
            !Run("xdotool", {"search", "--name", "^\\*新建 文本文件.txt - 记事本$"})
                 .trimmed()
                 .isEmpty(),
            5000);
        QCOMPARE(Listed(kTitle), 0); // still in the tray: nothing came up
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(RunPenwicket({"--quit"}, exe).exitCode, 0);
        // It may have ended already while the command waited (waitForFinished
        // then says false at once).
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The program under a clock set by hand while it runs (libfaketime
    // reading its offset from a file that the test rewrites): started at
    // 08:00 Beijing it waits for the session; the clock then jumps to 10:00
    // and the first quiet check comes within 70 s, not an hour later.
    void clockJumpIntoTheSession()
    {
        if (!tray_) QSKIP("tray phase only");
        const QString faketime =
            QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
        if (!QFile::exists(faketime)) QSKIP("libfaketime is not installed");
        PortalFixture fx;
        Portal::Faults f;
        f.sessionDate = QDate(2026, 12, 14); // the pages are of that Monday
        fx.portal.SetFaults(f);
        fx.Set("Alerts", "601939", "1,");
        const QString exe = ProgramIn(fx.dir.path());
        const QString clockFile = fx.dir.filePath("faketime.rc");
        WriteFile(clockFile, "@2026-12-14 00:00:00\n"); // UTC: Monday 08:00 in Beijing
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", faketime);
        env.insert("FAKETIME_TIMESTAMP_FILE", clockFile);
        env.insert("FAKETIME_NO_CACHE", "1");
        env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1"); // Qt's timers keep their own clock
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        program.setProcessEnvironment(env);
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        auto end = qScopeGuard([&] {
            RunPenwicket({"--quit"}, exe);
            if (!program.waitForFinished(30000)) program.kill();
        });
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 1, 10000);
        QTest::qWait(1500); // a check that came at the start would have asked by now
        QCOMPARE(fx.portal.PageHits(), 0);
        WriteFile(clockFile, "@2026-12-14 02:00:00\n"); // Monday 10:00 in Beijing
        QTRY_VERIFY_WITH_TIMEOUT(fx.portal.PageHits() >= 1, 70000);
        QCOMPARE(program.state(), QProcess::Running);
    }

    // F4 pressed in the window, with the code box or the text holding the
    // keyboard, shows the watch list's note with the served figures; F4
    // again brings the user's text back as it was.
    void watchNoteOnF4()
    {
        if (!tray_) QSKIP("tray phase only");
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        WriteFile(ini, ReadAll(ini) + "[Watch]\r\n601939=1000,7.00\r\n600001=\r\n");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Messages m;
        const QString text = w.Memo1->toPlainText();
        Run("xdotool", {"search", "--onlyvisible", "--name", kTitle, "windowactivate", "--sync"});
        ClickAt(w.CB_Stock->mapToGlobal(QPoint(40, 10)), 1);
        QTRY_VERIFY(w.CB_Stock->hasFocus());
        Key("F4");
        QTRY_VERIFY(w.WatchShown());
        QTRY_VERIFY_WITH_TIMEOUT(w.WatchNote->toPlainText().contains(QStringLiteral("7.13")),
                                 20000);
        const QString note = w.WatchNote->toPlainText();
        QVERIFY2(note.contains(QStringLiteral("建设银行")), qPrintable(note));
        QVERIFY2(note.contains(QStringLiteral("累计 +130.00")), qPrintable(note)); // 1000 x 0.13
        QVERIFY(!w.CB_Stock->view()->isVisible()); // the box's own F4 did not open its list
        const QString shots = QString::fromLocal8Bit(qgetenv("PENWICKET_SHOTS"));
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(w.screen()->grabWindow(0).save(shots + "/watch-note.png"));
        }
        ClickAt(w.WatchNote->viewport()->mapToGlobal(QPoint(20, 20)), 1);
        // Held down, the key switches once, whatever the server's auto-repeat
        // (each time the note comes or goes, it is shown or hidden).
        ShowHideCounter switches(w.WatchNote);
        Run("xdotool", {"keydown", "F4"});
        QTest::qWait(1500);
        Run("xdotool", {"keyup", "F4"});
        KeyFence(w.Pnl_Image); // the last repeats have come
        QCOMPARE(switches.count, 1);
        QVERIFY(!w.WatchShown());
        QCOMPARE(w.Memo1->toPlainText(), text);
        QVERIFY(!w.Memo1->isHidden());
        QCOMPARE(m.texts, QStringList());
    }

    // [HotKeys] Watch names a desktop-wide key for the note: pressed while
    // another window has the focus, it shows the note and brings the text
    // back; without the line there is no such key, and F4 elsewhere stays
    // the other program's.
    void watchNoteOnAGlobalKey()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        IniFile::WriteString(ini, "HotKeys", "Watch", "Ctrl+Alt+W");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.HotKeyHeld(AtomWatch));
        FocusThief thief;
        Key("F4"); // the window's own key does nothing elsewhere
        KeyFence(w.Pnl_Image);
        QVERIFY(!w.WatchShown());
        Key("ctrl+alt+w");
        QTRY_VERIFY(w.WatchShown());
        Key("ctrl+alt+w");
        QTRY_VERIFY(!w.WatchShown());

        QTemporaryDir plain;
        TFrm_Main none(plain.path());
        QVERIFY(!none.HotKeyHeld(AtomWatch));
        QCOMPARE(none.HotKeyOf(AtomWatch), QKeyCombination(Qt::Key_unknown));
    }

    // 托盘显示自选 on: in the tray the icon's tip carries the list, short
    // names and change, from the once-a-minute quiet check (which has no
    // alert to ask for here); off, the tip stays empty.
    void watchListOnTheTrayTip()
    {
        if (!tray_) QSKIP("tray phase only");
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        WriteFile(ini, ReadAll(ini) + "[Watch]\r\n601939=100,7\r\n600001=\r\n");
        TFrm_Main w(dir.path());
        // Monday 2026-12-14, 10:00 in Beijing: a session.
        const QDateTime at(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(8 * 3600));
        w.Quotes().SetClock([at] { return at.toUTC(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.watchTrayAction->isChecked());
        w.watchTrayAction->trigger();
        QVERIFY(w.watchTrayAction->isChecked());
        QCOMPARE(IniFile::Find(ReadAll(ini), "WatchView", "Tray").value_or("-"), QByteArray("1"));
        QCOMPARE(TrayOf(w)->toolTip(), QString());
        w.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000); // in the tray
        // 601939: 7.13 against 7.02, +1.57%; 600001 (南 京 港) suspended.
        QTRY_VERIFY_WITH_TIMEOUT(
            TrayOf(w)->toolTip().startsWith(QStringLiteral("JSYH +1.57% · NJG ")), 20000);
        QVERIFY(TrayOf(w)->toolTip().size() <= 127);
        QCOMPARE(up.Hits("tencent"), 1); // both codes in one request
    }

    // The note in the default window (769 pixels wide) with ten codes held
    // in two groups: every column in view, not one line wrapped, no
    // horizontal scroll bar.
    void watchNoteFitsTheWindow()
    {
        if (!tray_) QSKIP("tray phase only");
        Upstream up;
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        up.WriteSources(ini, "tencent,eastmoney,sina");
        QByteArray watch = "[Watch]\r\n601939=1000,7\r\n600001=200,5.2\r\n";
        auto code = [](int i) {
            return QByteArray(i % 2 == 0 ? "6006" : "0026") +
                   QByteArray::number(i).rightJustified(2, '0');
        };
        for (int i = 0; i < 4; ++i)
            watch += code(i) + "=100,12.5\r\n";
        watch += "[Watch2]\r\nName=\xbb\xaa\xcc\xa9\r\n601939=300,7.5\r\n";
        for (int i = 4; i < 8; ++i)
            watch += code(i) + "=1000,3.25\r\n";
        WriteFile(ini, ReadAll(ini) + watch);
        TFrm_Main w(dir.path());
        const QDateTime at(QDate(2026, 12, 14), QTime(10, 0), QTimeZone(8 * 3600));
        w.Quotes().SetClock([at] { return at.toUTC(); });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(w.width() <= 775, qPrintable(QString::number(w.width()))); // the default size
        w.watchNoteAction->trigger();
        QTRY_VERIFY(!w.WatchAsking());
        QTRY_VERIFY(w.WatchNote->toPlainText().contains(QStringLiteral("【华泰】")));
        const QString note = w.WatchNote->toPlainText();
        for (const char* column :
             {"代码", "名称", "现价", "涨跌", "涨跌幅", "持仓", "成本", "市值", "今日", "盈亏", "小计", "合计"})
            QVERIFY2(note.contains(QString::fromUtf8(column)), column);
        QCOMPARE(up.Hits("tencent"), 1); // 601939 in both groups: one request for all
        QVERIFY(!w.WatchNote->horizontalScrollBar()->isVisible());
        int lines = 0;
        for (QTextBlock b = w.WatchNote->document()->begin(); b.isValid(); b = b.next())
            lines += b.layout()->lineCount();
        QCOMPARE(lines, w.WatchNote->document()->blockCount()); // nothing wrapped
        QVERIFY(QFontInfo(w.WatchNote->font()).pixelSize() >= 14);
        const QString shots = QString::fromLocal8Bit(qgetenv("PENWICKET_SHOTS"));
        if (!shots.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(w.grab().save(shots + "/watch-groups.png"));
            w.officeModeAction->trigger();
            QTRY_VERIFY(w.WatchNote->toPlainText().contains(QStringLiteral("金额")));
            QTest::qWait(300);
            QVERIFY(w.grab().save(shots + "/watch-groups-office.png"));
        }
    }

    // A message box is wide enough for its caption in openbox's title bar
    // (half as wide again as in our font, beside an icon and three buttons
    // of about 24 pixels), centred on the screen, with one OK button.
    void messageBoxFitsItsCaption()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QRect frame, inside;
        int buttons = -1;
        QString caption;
        // The window manager places the box when it maps it: on a loaded
        // machine that may take a while, so the box is looked at until it is
        // centred or ten seconds have passed.
        const QPoint centre = w.screen()->geometry().center();
        QElapsedTimer since;
        since.start();
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, &w, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            frame = box->frameGeometry();
            if ((frame.center() - centre).manhattanLength() > 4 && since.elapsed() < 10000) return;
            poll.stop();
            inside = box->geometry();
            buttons = static_cast<int>(box->buttons().size());
            caption = box->windowTitle();
            const QString shots = QString::fromLocal8Bit(qgetenv("PENWICKET_SHOTS"));
            if (!shots.isEmpty()) w.screen()->grabWindow(0).save(shots + "/message-box.png");
            box->accept();
        });
        poll.start();
        MessageSeam::Show(&w, QStringLiteral("选择或输入股票代码"));
        QCOMPARE(caption, QStringLiteral("Penwicket"));
        QCOMPARE(buttons, 1);
        const int need =
            QFontMetrics(QApplication::font()).horizontalAdvance(caption) * 3 / 2 + 4 * 24 + 40;
        QVERIFY2(inside.width() >= need,
                 qPrintable(QStringLiteral("%1 < %2").arg(inside.width()).arg(need)));
        QVERIFY2(
            (frame.center() - centre).manhattanLength() <= 4,
            qPrintable(QStringLiteral("%1,%2").arg(frame.center().x()).arg(frame.center().y())));
    }

    // The real program asks for a chart that trickles in a byte at a time:
    // F3, or the close box, ends it at once, not at the download's deadline.
    void quitDuringATricklingChart_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("F3") << false;
        QTest::newRow("close box") << true;
    }
    void quitDuringATricklingChart()
    {
        if (!tray_) QSKIP("tray phase only");
        QFETCH(bool, closeBox);
        PortalFixture fx;
        Portal::Faults f;
        f.chartTrickleMs = 200;
        fx.portal.SetFaults(f);
        fx.Set("Stock", "CodeList", "601939 | X");
        const QString exe = fx.Path("penwicket");
        QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")), exe));
        QProcess program;
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 1, 10000);
        Run("xdotool", {"search", "--onlyvisible", "--name", kTitle, "windowactivate", "--sync"});
        Key("Return"); // the code box has the focus and the code
        QTRY_COMPARE_WITH_TIMEOUT(fx.portal.ChartHits(), 1, 10000);
        QTest::qWait(500); // the chart is coming in, a byte at a time
        QCOMPARE(program.state(), QProcess::Running);
        QElapsedTimer t;
        t.start();
        if (closeBox)
            Run("wmctrl", {"-c", kTitle});
        else
            Key("F3");
        QVERIFY(program.waitForFinished(5000));
        QVERIFY2(t.elapsed() < 10000, QByteArray::number(t.elapsed())); // the chart needs minutes
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

    // A default text of one line of 1 MB or 4 MB, no break in it: the
    // window is up within seconds and F3, pressed at once, ends it.
    void longLineAnswersKeys_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("1 MB") << 1024 * 1024;
        QTest::newRow("4 MB") << 4 * 1024 * 1024 - 16;
    }
    void longLineAnswersKeys()
    {
        if (!tray_) QSKIP("tray phase only");
        QFETCH(int, bytes);
        QTemporaryDir dir;
        const QString exe = dir.filePath("penwicket");
        QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")), exe));
        QFile text(dir.filePath("Temp.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(bytes, 'a'));
        text.close();
        IniFile::WriteString(dir.filePath("System.ini"), "Sources", "Order", "demo");
        QProcess program;
        QElapsedTimer t;
        t.start();
        program.start(exe, {});
        QVERIFY(program.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 1, 20000);
        const qint64 shown = t.elapsed();
        Run("xdotool", {"search", "--onlyvisible", "--name", kTitle, "windowactivate", "--sync"});
        t.restart();
        Key("F3");
        QVERIFY(program.waitForFinished(10000));
        qInfo("window after %lld ms, ended %lld ms after F3", shown, t.elapsed());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QFile(dir.filePath("Temp.txt")).size(), qint64(bytes)); // untouched
    }

    // The automatic refresh on a real desktop, at 5 s in a session (the
    // clock set to Monday 09:30 Beijing time): the stand-in sees a quote
    // request about every 5 s; minimised to the tray, none for 20 s; back
    // from the tray, the next one within the interval.
    void automaticRefresh()
    {
        if (!tray_) QSKIP("tray phase only");
        Upstream up;
        QTemporaryDir dir;
        up.WriteSources(dir.filePath("System.ini"), "tencent");
        IniFile::WriteString(dir.filePath("System.ini"), "Refresh", "Interval", "5");
        TFrm_Main w(dir.path());
        w.Quotes().SetClock([] {
            return QDateTime(QDate(2026, 12, 14), QTime(9, 30), QTimeZone(8 * 3600)).toUTC();
        });
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.TrayUsable());
        Messages m;
        w.CB_Stock->setEditText(QStringLiteral("601939"));
        w.btn_Find->click();
        QCOMPARE(m.texts, QStringList());
        auto quotes = [&] {
            int n = 0;
            for (const auto& r : up.Requests())
                n += r.path.startsWith("/q=");
            return n;
        };
        QCOMPARE(quotes(), 1);
        // The next one an interval (5.2 s) after the first, not sooner.
        QTRY_VERIFY_WITH_TIMEOUT(quotes() >= 2, 15000);
        {
            QList<qint64> at;
            for (const auto& r : up.Requests())
                if (r.path.startsWith("/q=")) at << r.at;
            QVERIFY2(at[1] - at[0] >= 4500, QByteArray::number(at[1] - at[0]));
        }
        // Minimised to the tray: the timer stops with the window, so that no
        // refresh can come; none has come meanwhile.
        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        QTRY_VERIFY(!w.Quotes().RefreshTimer()->isActive());
        const int before = quotes();
        QVERIFY(before <= 3);
        // 显示. Openbox now and then minimises a window again just after it
        // was brought back; the program then returns to the tray, and 显示
        // is chosen again, as a user would.
        for (int i = 0; i < 5; ++i) {
            w.N14->trigger();
            QTRY_VERIFY(w.isVisible() && !w.isMinimized());
            QTest::qWait(700);
            if (w.isVisible() && !w.isMinimized()) break;
        }
        // The interval (5.2 s), and room for a loaded machine to restore the window.
        QTRY_VERIFY2_WITH_TIMEOUT(
            quotes() >= before + 1,
            qPrintable(QStringLiteral("timer %1 %2 ms, visible %3, min %4, column %5, popup %6, "
                                      "modal %7, waiting %8")
                           .arg(w.Quotes().RefreshTimer()->isActive())
                           .arg(w.Quotes().RefreshTimer()->remainingTime())
                           .arg(w.isVisible())
                           .arg(w.isMinimized())
                           .arg(w.Pnl_Info->isVisible())
                           .arg(QApplication::activePopupWidget() != nullptr)
                           .arg(QApplication::activeModalWidget() != nullptr)
                           .arg(w.Quotes().Waiting())),
            9000);
        QCOMPARE(m.texts, QStringList());
    }

    // [HotKeys] chooses the keys: F1 and F3 are then nobody's business of
    // ours, and the chosen ones act from any program.
    void chosenHotKeys()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        IniFile::WriteString(ini, "HotKeys", "Hide", "Ctrl+Alt+H");
        IniFile::WriteString(ini, "HotKeys", "Quit", "Ctrl+Alt+Q"); // Picture: F2, the default
        const QByteArray before = IniFile::ReadHead(ini);
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.HotKeyHeld(AtomF1) && w.HotKeyHeld(AtomF2) && w.HotKeyHeld(AtomF3));
        FocusThief thief;
        Key("F1");
        Key("F3");
        KeyFence(w.Pnl_Image);
        QVERIFY(BarsShown(w) && w.Pnl_Image->isHidden());
        QVERIFY(!w.Closed());
        Key("ctrl+alt+h");
        QTRY_VERIFY(AllHidden(w));
        Run("xdotool", {"key", "Num_Lock"}); // the lock changes nothing
        Key("ctrl+alt+h");
        QTRY_VERIFY(AllShown(w));
        Run("xdotool", {"key", "Num_Lock"});
        Key("alt+h");            // part of the chord is not the key
        Key("ctrl+alt+shift+h"); // nor is more of it
        KeyFence(w.Pnl_Image);
        QVERIFY(AllShown(w));
        Key("F2");
        QTRY_VERIFY(w.Pnl_Image->isHidden());
        // Help names the keys in force.
        w.N5->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(w.HelpWindow));
        const QString help = w.HelpWindow->Memo1->toPlainText();
        for (const char* line : {"通过快捷键Ctrl+Alt+H,", "快捷键F2,", "快捷键Ctrl+Alt+Q,"})
            QVERIFY2(help.contains(QString::fromUtf8(line)), line);
        QVERIFY(!help.contains(QStringLiteral("F1")) && !help.contains(QStringLiteral("F3")));
        w.HelpWindow->close();
        Key("ctrl+alt+q");
        QTRY_VERIFY(w.Closed());
        QCOMPARE(IniFile::ReadHead(ini), before); // read, never written
    }

    // A key another X client grabbed first: told once on standard error,
    // that action has no key, the program starts and the other keys work.
    void chosenKeyHeldByAnotherClient()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir other;
        const QString exe = other.filePath("penwicket");
        QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")), exe));
        WriteHotKeys(other.path(), "Ctrl+Alt+H", "", ""); // it holds only that one
        QProcess first;
        first.start(exe, {});
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(Listed(kTitle), 1, 10000);
        QTest::qWait(300);

        QTemporaryDir dir;
        WriteHotKeys(dir.path(), "Ctrl+Alt+H", "Ctrl+Alt+P", "Ctrl+Alt+Q");
        {
            Warnings warnings;
            TFrm_Main w(dir.path());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(!w.HotKeyHeld(AtomF1));
            QVERIFY(w.HotKeyHeld(AtomF2) && w.HotKeyHeld(AtomF3));
            QCOMPARE(warnings.lines.filter(QStringLiteral("Ctrl+Alt+H")),
                     QStringList{QStringLiteral("penwicket: hot key Ctrl+Alt+H (Hide) is held by "
                                                "another copy of Penwicket; Hide has no key until "
                                                "that copy lets it go")});
            FocusThief thief;
            Key("ctrl+alt+p");
            QTRY_VERIFY(!w.Pnl_Image->isHidden());
            Key("ctrl+alt+h"); // the other client's
            KeyFence(w.Pnl_Image, "ctrl+alt+p");
            QVERIFY(BarsShown(w));
            w.N_HideAll->trigger(); // the menu still works
            QVERIFY(AllHidden(w));
            Key("ctrl+alt+q");
            QTRY_VERIFY(w.Closed());
        }
        // The first copy, a process of its own with no quit key, ends on
        // penwicket --quit (it has the command channel: it came first).
        const Command quit = RunPenwicket({"--quit"}, exe);
        QCOMPARE(quit.exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 3000);
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QTRY_COMPARE(Listed(kTitle), 0);
    }

    // 设置 → 热键…: keys pressed in the dialog (a key that types refused, a
    // key of another action said), written to [HotKeys] on 确定 and in force
    // without a restart: F3 elsewhere no longer quits, the new key does. A
    // key another program took before 确定 is said at once, and taken as
    // soon as that program lets it go.
    void hotKeysChosenInTheProgram()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir other;
        const QString exe = other.filePath("penwicket");
        QVERIFY(QFile::copy(QString::fromLocal8Bit(qgetenv("PENWICKET_BIN")), exe));
        WriteHotKeys(other.path(), "Ctrl+Alt+Q", "", "");
        QProcess first;

        QTemporaryDir dir;
        const QString ini = dir.filePath("System.ini");
        WriteFile(ini, "; mine\r\n[HotKeys]\r\nHide=F1\r\n; keep\r\n");
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.HotKeyHeld(AtomF3));
        w.N5->trigger(); // Help, open, names F3
        QVERIFY(
            w.HelpWindow->Memo1->toPlainText().contains(QStringLiteral("快捷键F3,快速退出程序")));
        Messages m;
        // The dialog is modal: what happens in it is done from its own loop
        // and seen afterwards; it is closed whatever happens there.
        QStringList seen, states;
        bool heldWhileOpen = true;
        QTimer::singleShot(0, &w, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("hotKeysDialog")) return;
            auto state = [&](const char* key) {
                auto* l = dialog->findChild<QLabel*>(QStringLiteral("hotKeyState") +
                                                     QLatin1String(key));
                return l ? l->text() : QStringLiteral("(none)");
            };
            states << state("Hide") << state("Quit") << state("Watch");
            struct Closer {
                QDialog* d;
                ~Closer()
                {
                    if (d->isVisible()) d->reject();
                }
            } closer{dialog};
            auto* field = dialog->findChild<QLineEdit*>("hotKeyQuit");
            auto* note = dialog->findChild<QLabel*>("hotKeysNote");
            if (!field || !note || !QTest::qWaitForWindowExposed(dialog)) return;
            seen << field->text() << dialog->findChild<QLineEdit*>("hotKeyWatch")->text();
            heldWhileOpen = w.HotKeyHeld(AtomF3); // let go while the dialog listens
            Run("xdotool",
                {"search", "--onlyvisible", "--name", "热键", "windowactivate", "--sync"});
            ClickAt(field->mapToGlobal(QPoint(10, field->height() / 2)), 1);
            if (!QTest::qWaitFor([&] { return field->hasFocus(); })) return;
            // Each key, then what the note and the field say of it.
            for (const char* key : {"h", "F1", "F4", "ctrl+alt+q"}) {
                const QString before = note->text();
                Key(key);
                if (!QTest::qWaitFor([&] { return note->text() != before; })) seen << "(no answer)";
                seen << note->text() << field->text();
            }
            states << state("Quit");
            // Another program takes the key before 确定.
            first.start(exe, {"--demo"});
            if (!QTest::qWaitFor([] { return Listed(kTitle) == 2; }, 10000)) return;
            QTest::qWait(300);
            Run("xdotool",
                {"search", "--onlyvisible", "--name", "热键", "windowactivate", "--sync"});
            Key("Return"); // 确定
            if (!QTest::qWaitFor([&] { return !dialog->isVisible(); })) seen << "(still open)";
        });
        w.hotKeysAction->trigger();
        QVERIFY(!heldWhileOpen);
        // Whose each key is, at the start and once Ctrl+Alt+Q was had.
        QCOMPARE(states, (QStringList{"本程序在用", "本程序在用", "", "可用"}));
        QCOMPARE(seen.join(" | "),
                 (QStringList{"F3", "", "“H”会打字，不能做热键：请同时按住 Ctrl、Alt 或徽标键。",
                              "F3", "“F1”已是“全部隐藏/显示”的热键。", "F3",
                              "“F4”是窗口里“显示自选”的键，请换一个。", "F3",
                              "“退出程序”：Ctrl+Alt+Q", "Ctrl+Alt+Q"})
                     .join(" | "));
        QCOMPARE(m.texts, QStringList{QStringLiteral(
                              "热键“Ctrl+Alt+Q”已被别的程序占用：等它放开，本程序就会自动取得。")});

        // Written among the file's other lines; F1 and F2 in force, the new
        // quit key once the other program has gone.
        QCOMPARE(ReadAll(ini), QByteArray("; mine\r\n[HotKeys]\r\nHide=F1\r\nPicture=F2\r\n"
                                          "Quit=Ctrl+Alt+Q\r\n; keep\r\n"));
        QVERIFY(w.HotKeyHeld(AtomF1) && w.HotKeyHeld(AtomF2) && !w.HotKeyHeld(AtomF3));
        QCOMPARE(w.HotKeyOf(AtomF3),
                 QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Q));
        // Help, written anew, names the keys in force, and why the quit key
        // does nothing yet.
        QVERIFY(w.HelpWindow && w.HelpWindow->isVisible());
        const QString help = w.HelpWindow->Memo1->toPlainText();
        QVERIFY2(help.contains(QStringLiteral(
                     "快捷键Ctrl+Alt+Q（现被别的程序占用，它放开后归本程序）,快速退出程序")) &&
                     !help.contains(QStringLiteral("快捷键F3")),
                 qPrintable(help));
        QCOMPARE(RunPenwicket({"--quit"}, exe).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(w.HotKeyHeld(AtomF3), 5000);
        FocusThief thief;
        Key("F3"); // the other program's F3 again
        KeyFence(w.Pnl_Image);
        QVERIFY(!w.Closed());
        Key("ctrl+alt+q");
        QTRY_VERIFY(w.Closed());
    }

    // A hot key held down acts once, whatever the keyboard's auto-repeat
    // sends meanwhile; the next press acts again.
    void heldKeyActsOnce()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        FocusThief thief;
        int toggles = 0;
        connect(w.N_HideAll, &QAction::triggered, this, [&] { ++toggles; });
        Run("xdotool", {"keydown", "F1"});
        QTest::qWait(1500); // the server's auto-repeat: some 20 presses more
        Run("xdotool", {"keyup", "F1"});
        KeyFence(w.Pnl_Image); // the last repeats have come
        QCOMPARE(toggles, 1);
        QVERIFY(AllHidden(w));
        Key("F1");
        QTRY_COMPARE(toggles, 2);
        QVERIFY(BarsShown(w));
    }

    // penwicket --hide, --picture, --show and --quit drive the running copy
    // (here the window of this process) through its private socket.
    void commandLineDrivesTheRunningCopy()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.ControlServer() && w.ControlServer()->Listening());
        const QString socket = w.ControlServer()->Path();
        QCOMPARE(QFileInfo(socket).path(), QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")));
        QCOMPARE(QFileInfo(socket).permissions() & 0x7777,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        const QString exe = ProgramIn(dir.path()); // the same settings folder
        FocusThief thief;
        Command c = RunPenwicket({"--hide"}, exe);
        QCOMPARE(c.exitCode, 0);
        QVERIFY(AllHidden(w)); // done before the command ends
        c = RunPenwicket({"--hide"}, exe);
        QCOMPARE(c.exitCode, 0);
        QVERIFY(AllShown(w));
        // A copy with other settings is not driven by them.
        QCOMPARE(RunPenwicket({"--hide"}).exitCode, 1);
        QVERIFY(AllShown(w));
        c = RunPenwicket({"--picture"}, exe);
        QCOMPARE(c.exitCode, 0);
        QVERIFY(w.Pnl_Image->isHidden());
        QCOMPARE(Listed(kTitle), 1); // no window of their own
        QTRY_VERIFY(w.TrayUsable());
        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        // Openbox now and then minimises a window again just after it was
        // brought back from the tray; --show is then given again, as a user would.
        for (int i = 0; i < 5; ++i) {
            c = RunPenwicket({"--show"}, exe);
            QCOMPARE(c.exitCode, 0);
            (void)QTest::qWaitFor([&] { return w.isVisible() && !w.isMinimized(); }, 2000);
            QTest::qWait(700);
            if (w.isVisible() && !w.isMinimized()) break;
        }
        QVERIFY(w.isVisible() && !w.isMinimized());
        // Started again from the same folder (a user who forgot it sits in
        // the tray): the running copy comes back, the new start ends at once
        // without a word and without a window of its own.
        w.showMinimized();
        QTRY_VERIFY(!w.isVisible());
        for (int i = 0; i < 5; ++i) {
            c = RunPenwicket({}, exe);
            QCOMPARE(c.exitCode, 0);
            QCOMPARE(c.err, QByteArray());
            (void)QTest::qWaitFor([&] { return w.isVisible() && !w.isMinimized(); }, 2000);
            QTest::qWait(700);
            if (w.isVisible() && !w.isMinimized()) break;
        }
        QVERIFY(w.isVisible() && !w.isMinimized());
        QCOMPARE(Listed(kTitle), 1);
        c = RunPenwicket({"--quit"}, exe);
        QCOMPARE(c.exitCode, 0);
        QTRY_VERIFY(w.Closed());
        QVERIFY2(c.ms < 10000, QByteArray::number(c.ms));
    }

    // One copy per settings folder, whether the copy running and the one
    // started know a runtime folder or not: the command reaches the
    // running copy, and a plain start brings it back instead of a second.
    void oneCopyWithOrWithoutRuntimeFolder_data()
    {
        QTest::addColumn<bool>("runningHasRuntime");
        QTest::newRow("running with XDG_RUNTIME_DIR, started without") << true;
        QTest::newRow("running without XDG_RUNTIME_DIR, started with") << false;
    }
    void oneCopyWithOrWithoutRuntimeFolder()
    {
        if (!tray_) QSKIP("tray phase only");
        QFETCH(bool, runningHasRuntime);
        QTemporaryDir dir;
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (!runningHasRuntime) qunsetenv("XDG_RUNTIME_DIR");
        TFrm_Main w(dir.path());
        qputenv("XDG_RUNTIME_DIR", runtime);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.ControlServer() && w.ControlServer()->Listening());
        auto run = [&](const QStringList& args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (runningHasRuntime) env.remove("XDG_RUNTIME_DIR");
            p.setProcessEnvironment(env);
            p.start(ProgramIn(dir.path()), args);
            if (!p.waitForStarted(5000)) return -2;
            QElapsedTimer t;
            t.start();
            while (p.state() != QProcess::NotRunning && t.elapsed() < 20000)
                QTest::qWait(10);
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
                return -1; // it ran beside the first
            }
            return p.exitCode();
        };
        QCOMPARE(run({"--hide"}), 0);
        QVERIFY(AllHidden(w));
        QCOMPARE(run({}), 0); // a plain start: no second copy
        QCOMPARE(Listed(kTitle), 1);
    }

    // Sockets left in the runtime folder by copies that were killed are
    // removed when a copy starts; a live copy's stays.
    void deadSocketsRemovedAtStart()
    {
        if (!tray_) QSKIP("tray phase only");
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        QStringList dead;
        for (int i = 0; i < 3; ++i) {
            dead << QDir(runtime).filePath(QStringLiteral("penwicket-control-dead%1").arg(i));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            qstrncpy(addr.sun_path, QFile::encodeName(dead.last()).constData(),
                     sizeof addr.sun_path);
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(fd); // bound, never listening: what a killed copy leaves
            QVERIFY(QFileInfo::exists(dead.last()));
        }
        QTemporaryDir live, dir;
        TFrm_Main first(live.path());
        QTRY_VERIFY(first.ControlServer() && first.ControlServer()->Listening());
        TFrm_Main w(dir.path());
        QTRY_VERIFY(w.ControlServer() && w.ControlServer()->Listening());
        for (const QString& path : dead)
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        QVERIFY(QFileInfo::exists(first.ControlServer()->Path()));
    }

    // With no copy running: status 1 and one line, at once, and no window.
    void commandWithNoCopyRunning()
    {
        if (!tray_) QSKIP("tray phase only");
        QCOMPARE(Listed(kTitle), 0);
        for (const char* option : {"--quit", "--hide"}) {
            const Command c = RunPenwicket({QString::fromLatin1(option)});
            QCOMPARE(c.exitCode, 1);
            QVERIFY2(c.ms < 10000, QByteArray::number(c.ms));
            QCOMPARE(c.err, "penwicket " + QByteArray(option) + ": 没有正在运行的 Penwicket\n");
            QCOMPARE(Listed(kTitle), 0);
        }
    }

    // At 125, 150 and 200 % (Qt's scale factor, as a desktop's scaling sets
    // it) the window is the designed 771 x 515 times the factor, frame
    // included, within a pixel per hundred, at the designed place where that
    // fits on this 1280 x 1024 screen, moved in just enough where it does
    // not, and smaller only where the screen is.
    void keptOnScreenWhenScaled_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QRect>("frame"); // the outer window, in the screen's pixels
        QTest::newRow("125 %") << "1.25" << QRect(265, 212, 964, 644);
        QTest::newRow("150 %") << "1.5" << QRect(124, 251, 1156, 773); // moved left and up
        QTest::newRow("200 %") << "2" << QRect(0, 0, 1280, 1024);      // the whole screen
    }
    void keptOnScreenWhenScaled()
    {
        if (!tray_) QSKIP("tray phase only");
        QFETCH(QString, factor);
        QFETCH(QRect, frame);
        QTemporaryDir dir;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), factor);
        p.setProcessEnvironment(env);
        p.start(ProgramIn(dir.path()), {"--demo"});
        QVERIFY(p.waitForStarted());
        QString id;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(id = Run("xdotool", {"search", "--onlyvisible", "--name", kTitle}).trimmed())
                 .isEmpty(),
            10000);
        // The inside, and the frame's extents the window manager put round it.
        auto outer = [&] {
            const QString info = Run("xwininfo", {"-id", id});
            auto number = [&](const char* label) {
                const QRegularExpression re(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"));
                return re.match(info).captured(1).toInt();
            };
            const QStringList e = Run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"})
                                      .section('=', 1)
                                      .split(',', Qt::SkipEmptyParts);
            if (e.size() != 4) return QRect();
            const int l = e[0].trimmed().toInt(), r = e[1].trimmed().toInt(),
                      t = e[2].trimmed().toInt(), b = e[3].trimmed().toInt();
            return QRect(number("Absolute upper-left X") - l, number("Absolute upper-left Y") - t,
                         number("Width") + l + r, number("Height") + t + b);
        };
        // Placed once the window manager has framed it.
        QRect got, last;
        for (int i = 0; i < 40 && !(got.isValid() && got == last); ++i) {
            QTest::qWait(300);
            last = got;
            got = outer();
        }
        auto near = [](int a, int b, int size) { return qAbs(a - b) <= 1 + size / 100; };
        QVERIFY2(near(got.x(), frame.x(), frame.width()) &&
                     near(got.y(), frame.y(), frame.height()) &&
                     near(got.width(), frame.width(), frame.width()) &&
                     near(got.height(), frame.height(), frame.height()),
                 qPrintable(QStringLiteral("%1,%2 %3 x %4")
                                .arg(got.x())
                                .arg(got.y())
                                .arg(got.width())
                                .arg(got.height())));
        QVERIFY(QRect(0, 0, 1280, 1024).contains(got));
        QCOMPARE(RunPenwicket({"--quit"}, ProgramIn(dir.path())).exitCode, 0);
        // It ends (perhaps already, while the command was being answered).
        QTRY_COMPARE_WITH_TIMEOUT(p.state(), QProcess::NotRunning, 30000);
    }

    // The command line speaks Chinese, in UTF-8 where the output is a pipe.
    void commandLineInChinese()
    {
        if (!tray_) QSKIP("tray phase only");
        const Command help = RunPenwicket({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        QVERIFY2(help.out.startsWith("用法: penwicket [--demo] [--help]\n"), help.out.left(80));
        QVERIFY(help.out.contains("  --quit     结束正在运行的程序（同 F3）\n"));
        QCOMPARE(help.err, QByteArray());
        const Command wrong = RunPenwicket({QStringLiteral("--frobnicate")});
        QCOMPARE(wrong.exitCode, 2);
        QVERIFY2(wrong.err.startsWith("penwicket: 没有这个选项：--frobnicate\n用法: "), wrong.err);
        const Command two = RunPenwicket({QStringLiteral("--quit"), QStringLiteral("--demo")});
        QCOMPARE(two.exitCode, 2);
        QCOMPARE(two.err, QByteArray("penwicket: --quit 不能和别的选项一起用\n"));
        QCOMPARE(Listed(kTitle), 0);
    }

    // Another user's socket planted in a runtime folder that anyone may
    // write: the program never uses such a folder, and the command never
    // talks to a socket of another user's. The planted end, run as nobody,
    // hears nothing.
    void plantedSocketIsRefused()
    {
        if (!tray_) QSKIP("tray phase only");
        if (geteuid() != 0) QSKIP("needs root to run a program as nobody");
        QTemporaryDir open;
        QVERIFY(QFile::setPermissions(open.path(), QFile::Permissions(0x7777)));
        const QString peer = open.filePath("socket_peer");
        QVERIFY(QFile::copy(QStringLiteral(SOCKET_PEER), peer));
        QVERIFY(QFile::setPermissions(peer, QFile::Permissions(0x7755)));
        QTemporaryDir dir;
        const QString planted = QDir(open.path()).filePath(Control::RuntimeName(dir.path()));
        QProcess nobody;
        nobody.start(QStringLiteral("setpriv"), {"--reuid=nobody", "--regid=nogroup",
                                                 "--clear-groups", peer, "listen", planted});
        QVERIFY(nobody.waitForReadyRead(5000));
        QCOMPARE(nobody.readLine(), QByteArray("listening\n"));

        // The command from that folder's copy, with the open folder as its
        // runtime folder: no copy runs, and it says so.
        const QString exe = ProgramIn(dir.path());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), open.path());
        p.setProcessEnvironment(env);
        p.start(exe, {"--quit"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardError(),
                 QByteArray("penwicket --quit: 没有正在运行的 Penwicket\n"));
        // Told the planted socket's path itself, the command side refuses
        // to speak to another user's socket.
        QString error;
        QCOMPARE(Control::Send(planted, Control::Command::Hide, &error), 1);
        QCOMPARE(error, QStringLiteral("penwicket --hide: 控制通道属于另一个用户"));
        QTest::qWait(300);
        QCOMPARE(nobody.readAllStandardOutput(), QByteArray()); // heard nothing
        nobody.kill();
        nobody.waitForFinished();
    }

    // Another user's command never reaches the copy: neither through the
    // socket as it is made (0600), nor through one opened to everybody by
    // mistake, which the copy refuses by the caller's user id. A caller that
    // says nothing is let go after 2 s.
    void anotherUserCannotDriveTheCopy()
    {
        if (!tray_) QSKIP("tray phase only");
        if (geteuid() != 0) QSKIP("needs root to run a program as nobody");
        QTemporaryDir bin;
        const QString peer = bin.filePath("socket_peer");
        QVERIFY(QFile::copy(QStringLiteral(SOCKET_PEER), peer));
        QVERIFY(QFile::setPermissions(bin.path(), QFile::Permissions(0x7755)));
        QVERIFY(QFile::setPermissions(peer, QFile::Permissions(0x7755)));
        QTemporaryDir dir;
        Warnings warnings;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.ControlServer() && w.ControlServer()->Listening());
        const QString socket = w.ControlServer()->Path();
        const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
        const QFile::Permissions kept = QFileInfo(runtime).permissions();
        QFile::setPermissions(runtime, kept | QFile::ExeOther);
        const auto restore = qScopeGuard([&] { QFile::setPermissions(runtime, kept); });
        auto asNobody = [&] {
            QProcess p;
            p.start(QStringLiteral("setpriv"), {"--reuid=nobody", "--regid=nogroup",
                                                "--clear-groups", peer, "send", socket, "hide"});
            QElapsedTimer t;
            t.start();
            while (p.state() != QProcess::NotRunning && t.elapsed() < 40000)
                QTest::qWait(10);
            return p.readAllStandardOutput();
        };
        QCOMPARE(asNobody(), QByteArray("no connection\n")); // the socket as made: 0600
        QVERIFY(QFile::setPermissions(socket, QFile::Permissions(0x7777)));
        QCOMPARE(asNobody(), QByteArray("refused\n"));
        QVERIFY(BarsShown(w));
        QVERIFY(warnings.lines.contains(
            QStringLiteral("penwicket: refused a command from another user")));
        // Silent: let go after 2 s.
        QLocalSocket silent;
        silent.connectToServer(socket);
        QVERIFY(silent.waitForConnected(10000));
        QElapsedTimer t;
        t.start();
        QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, 20000);
        QVERIFY2(t.elapsed() >= 1500, QByteArray::number(t.elapsed()));
        // The user's own command still works (the runtime folder private
        // again: the command looks for the copy only in a private one).
        QFile::setPermissions(runtime, kept);
        QCOMPARE(RunPenwicket({"--hide"}, ProgramIn(dir.path())).exitCode, 0);
        QVERIFY(AllHidden(w));
    }

    // Something that is no socket where the channel would be is left alone
    // and said once; the copy runs without a channel.
    void folderAtTheSocketPath()
    {
        if (!tray_) QSKIP("tray phase only");
        QTemporaryDir dir;
        const QString path = Control::SocketPath(dir.path());
        QVERIFY(QDir().mkdir(path));
        Warnings warnings;
        {
            TFrm_Main w(dir.path());
            QTRY_VERIFY(w.ControlServer()); // made once the loop runs
            QVERIFY(!w.ControlServer()->Listening());
        }
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(warnings.lines.filter(QStringLiteral("is not a socket")).size(), 1);
        QDir().rmdir(path);
    }

    void withoutTrayMinimiseKeepsWindowReachable()
    {
        if (tray_) QSKIP("no-tray phase only");
        QTemporaryDir dir;
        TFrm_Main w(dir.path());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(500);
        QVERIFY(!w.TrayUsable());
        w.showMinimized();
        QTest::qWait(500);
        QVERIFY(w.isVisible());
        QVERIFY(w.isMinimized());
        QCOMPARE(Listed(kTitle), 1);
    }
};

QTEST_MAIN(TstX11)
#include "tst_x11.moc"
