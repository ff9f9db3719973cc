// Help, About and the cooperation note.
#include "editor/About.h"
#include "editor/Help.h"
#include "frame/Main.h"
#include "frame/MessageSeam.h"

#include <QApplication>

void TFrm_Main::N5Click()
{
    if (!HelpWindow) {
        const QString line = contact_.email + QStringLiteral(" /QQ:") + contact_.qq;
        HelpWindow = new TFrm_Help(line, nullptr);
    }
    HelpWindow->show();
    HelpWindow->raise();
    HelpWindow->activateWindow();
}

void TFrm_Main::N6Click()
{
    TFrm_About about(contact_, this);
    // Modal to this window only, so that the tray icon still answers.
    about.setWindowModality(Qt::WindowModal);
    AboutWindow = &about;
    about.exec();
    AboutWindow = nullptr;
}

void TFrm_Main::SpeedButton6Click()
{
    MessageSeam::Show(this, QStringLiteral("欢迎广告合作：E-mail:") + contact_.email +
                                QStringLiteral(";QQ:") + contact_.qq + QStringLiteral("\r\nBlog:") +
                                contact_.blog + QStringLiteral("\r\n"));
}
