// Help, About and the cooperation note.
#include "editor/About.h"
#include "editor/Help.h"
#include "frame/Main.h"
#include "widgets/MessageSeam.h"

#include <QApplication>
#include <QDir>
#include <QKeySequence>

void TFrm_Main::N5Click()
{
    if (!HelpWindow) {
        const QString line = contact_.email + QStringLiteral(" /QQ:") + contact_.qq;
        // Each key as it stands: ours, held by another program or copy (a
        // second copy's Help would else say 未设置 of keys its dialog shows),
        // or of this window only where the desktop gives no global keys.
        QStringList keys;
        for (int id : {AtomF1, AtomF2, AtomF3}) {
            const KeyState state = HotKeyStateOf(id);
            QString text;
            if (state != KeyState::None)
                text = QKeySequence(HotKeyOf(id)).toString(QKeySequence::PortableText);
            if (state == KeyState::Elsewhere)
                text += QStringLiteral("（现被别的程序占用，它放开后归本程序）");
            if (state == KeyState::WindowOnly) text += QStringLiteral("（本桌面只在窗口里有用）");
            keys << text;
        }
        // A folder other than the program's own is named.
        const QString here = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
        const QString settings = QDir(places_.config).canonicalPath();
        HelpWindow = new TFrm_Help(line, keys, settings == here ? QString() : places_.config,
                                   nullptr);
    }
    HelpWindow->show();
    HelpWindow->raise();
    HelpWindow->activateWindow();
}

void TFrm_Main::N6Click()
{
    if (BringBackHeldDialog()) return;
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
