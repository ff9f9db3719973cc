// Program entry: the application, its title, the main window, the loop.
#include "frame/Main.h"
#include "Version.h"
#include "frame/Control.h"
#include "platform/Console.h"
#include "tray/Icons.h"
#include "widgets/Translation.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace
{
// Last net only: handlers catch their own errors through TFrm_Main::Guard.
class Application : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            qWarning("penwicket: unhandled error: %s", e.what());
            return false;
        }
    }
};

QString Usage()
{
    return QStringLiteral(
        "用法: penwicket [--demo] [--help]\n"
        "      penwicket --hide | --picture | --quit | --show\n"
        "  --demo     用内置的演示行情（虚构的数据）：不联网，也不要服务器\n"
        "  --hide     让正在运行的程序隐藏文字以外的一切，或者再显示（同 F1）\n"
        "  --picture  让正在运行的程序隐藏或显示图片（同 F2）\n"
        "  --quit     结束正在运行的程序（同 F3）\n"
        "  --show     把正在运行的程序的窗口从托盘里取回来（显示）\n"
        "  --help     本说明\n"
        "不带选项时显示公开行情源的实时行情（或 System.ini 指定的行情门户）。\n"
        "Qt 自己的选项（-platform、-style 等）也可以用。\n"
        "--hide 等选项不开窗口：没有正在运行的程序时以状态 1 结束。\n"
        "在桌面的键盘设置里把 \"penwicket --hide\" 设成一个键，就是任何桌面上的老板键。\n"
        "Penwicket " PENWICKET_VERSION "  " PENWICKET_COPYRIGHT "\n");
}

// penwicket --hide and its siblings: the command goes to the running copy,
// and this process ends, without a window or a display.
int SendToRunningCopy(int argc, char** argv, Control::Command command)
{
    if (argc != 2) {
        Console::Write(Console::Stream::Err, QStringLiteral("penwicket: %1 不能和别的选项一起用\n")
                                                 .arg(Control::OptionOf(command)));
        return 2;
    }
    QCoreApplication app(argc, argv);
    const FilePlaces places =
        FilePlaces::Choose(QCoreApplication::applicationDirPath(), FilePlaces::SystemDirs());
    QString error;
    const int rc = Control::Send(Control::SocketPaths(places.config), command, &error);
    if (rc != 0) Console::Write(Console::Stream::Err, error + QLatin1Char('\n'));
    return rc;
}
} // namespace

namespace
{
QtMessageHandler qtHandler = nullptr;
// Until the window exists, a fatal word from Qt is no display to show on
// (none set, or none that answers): said in words, and status 1, not an
// abort and its core.
void StartingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QString display = qEnvironmentVariable("DISPLAY");
        Console::Write(Console::Stream::Err,
                       display.isEmpty()
                           ? QStringLiteral("penwicket: 无法打开图形界面：没有可用的显示\n")
                           : QStringLiteral("penwicket: 无法打开图形界面：显示 %1 无法连接\n")
                                 .arg(display));
        std::fflush(nullptr);
        std::_Exit(1);
    }
    if (qtHandler) qtHandler(type, context, message);
}
} // namespace

int main(int argc, char** argv)
{
    // Before Qt, which would want a display first.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Console::Write(Console::Stream::Out, Usage());
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (const auto command = Control::FromOption(QString::fromLocal8Bit(argv[i])))
            return SendToRunningCopy(argc, argv, *command);
    // What the desktop names the program by is a text editor's: the
    // window's class (ICCCM's instance name from RESOURCE_NAME, the class
    // from the application name), the process name system monitors show,
    // and the desktop entry the window is matched with. "penwicket" stays
    // the command, the entry's file and one of its keywords.
    const bool ownResourceName = !qEnvironmentVariableIsSet("RESOURCE_NAME");
    if (ownResourceName) qputenv("RESOURCE_NAME", "notepad");
#ifdef Q_OS_LINUX
    prctl(PR_SET_NAME, "notepad", 0, 0, 0);
#endif
    qtHandler = qInstallMessageHandler(StartingHandler);
    Application app(argc, argv);
    qInstallMessageHandler(qtHandler);
    bool demo = false;
    const QStringList args = QCoreApplication::arguments().mid(1); // Qt's own are gone
    for (const QString& a : args) {
        if (a == QLatin1String("--demo")) {
            demo = true;
        } else {
            Console::Write(Console::Stream::Err,
                           QStringLiteral("penwicket: 没有这个选项：%1\n").arg(a) + Usage());
            return 2;
        }
    }
    QApplication::setApplicationName(QStringLiteral("Notepad"));
    QGuiApplication::setDesktopFileName(QStringLiteral("penwicket"));
    const FilePlaces places =
        FilePlaces::Choose(QCoreApplication::applicationDirPath(), FilePlaces::SystemDirs());
    // One copy per settings folder: a copy already running with these
    // settings comes back (from the tray, too), and this start ends quietly.
    {
        QString notRunning;
        if (Control::Send(Control::SocketPaths(places.config), Control::Command::Show, &notRunning,
                          1000) == 0)
            return 0;
    }
    Translation::InstallQtChinese();
    // Not the display name: Qt would append it to every window caption.
    QApplication::setWindowIcon(Icons::AppIcon());
    // The window closes by its own commands; the tray icon must not keep the
    // program alive, and a closed Help window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    TFrm_Main window(places, nullptr, demo);
    window.show();
    // Read when the first window was made; no program started from here
    // inherits it.
    if (ownResourceName) qunsetenv("RESOURCE_NAME");
    return QApplication::exec();
}
