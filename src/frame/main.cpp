// Program entry: the application, its title, the main window, the loop.
#include "frame/Main.h"
#include "frame/Control.h"
#include "tray/Icons.h"
#include "widgets/Translation.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace
{
// A Windows program without a console of its own writes its messages
// nowhere: they go to the console it was started from, if any.
void ToStartingConsole()
{
#ifdef Q_OS_WIN
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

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

constexpr char kUsage[] =
    "usage: penwicket [--demo] [--help]\n"
    "       penwicket --hide | --picture | --quit | --show\n"
    "  --demo     made-up quotes from the built-in demo source: no network, no server\n"
    "  --hide     in the copy already running: hide everything but the text, or\n"
    "             show it again (what F1 does)\n"
    "  --picture  in the running copy: hide or show the chart (F2)\n"
    "  --quit     end the running copy (F3)\n"
    "  --show     bring the running copy's window back from the tray (显示)\n"
    "  --help     this text\n"
    "With no option it shows live quotes from the public sources (or the portal\n"
    "that System.ini names). Qt's own options (-platform, -style ...) also work.\n"
    "--hide and the others open no window: with no copy running they exit with\n"
    "status 1. Bind \"penwicket --hide\" to a key in the desktop's keyboard\n"
    "settings for a boss key on any desktop.\n";

// penwicket --hide and its siblings: the command goes to the running copy,
// and this process ends, without a window or a display.
int SendToRunningCopy(int argc, char** argv, Control::Command command)
{
    ToStartingConsole();
    if (argc != 2) {
        std::fprintf(stderr, "penwicket: %s takes no other option\n",
                     qPrintable(Control::OptionOf(command)));
        return 2;
    }
    QCoreApplication app(argc, argv);
    const FilePlaces places =
        FilePlaces::Choose(QCoreApplication::applicationDirPath(), FilePlaces::SystemDirs());
    QString error;
    const int rc = Control::Send(Control::SocketPaths(places.config), command, &error);
    if (rc != 0) std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return rc;
}
} // namespace

int main(int argc, char** argv)
{
    // Before Qt, which would want a display first.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            ToStartingConsole();
            std::fputs(kUsage, stdout);
            return 0;
        }
    for (int i = 1; i < argc; ++i)
        if (const auto command = Control::FromOption(QString::fromLocal8Bit(argv[i])))
            return SendToRunningCopy(argc, argv, *command);
    Application app(argc, argv);
    bool demo = false;
    const QStringList args = QCoreApplication::arguments().mid(1); // Qt's own are gone
    for (const QString& a : args) {
        if (a == QLatin1String("--demo")) {
            demo = true;
        } else {
            ToStartingConsole();
            std::fprintf(stderr, "penwicket: unknown option %s\n%s", qPrintable(a), kUsage);
            return 2;
        }
    }
    QApplication::setApplicationName(QStringLiteral("Penwicket"));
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
    return QApplication::exec();
}
