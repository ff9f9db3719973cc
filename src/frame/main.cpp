// Program entry: the application, its title, the main window, the loop.
#include "frame/Main.h"
#include "frame/Translation.h"
#include "tray/Icons.h"

#include <QApplication>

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
} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Penwicket"));
    Translation::InstallQtChinese();
    // Not the display name: Qt would append it to every window caption.
    QApplication::setWindowIcon(Icons::AppIcon());
    // The window closes by its own commands; the tray icon must not keep the
    // program alive, and a closed Help window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    TFrm_Main window(
        FilePlaces::Choose(QCoreApplication::applicationDirPath(), FilePlaces::SystemDirs()));
    window.show();
    return QApplication::exec();
}
