#include "frame/MessageSeam.h"

#include "frame/WindowFrame.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace
{
MessageSeam::Hook& CurrentHook()
{
    static MessageSeam::Hook hook;
    return hook;
}
} // namespace

namespace MessageSeam
{
void Show(QWidget* parent, const QString& text)
{
    if (CurrentHook()) {
        CurrentHook()(text);
        return;
    }
    // Modal to the main window only, so that the tray icon still answers,
    // and centred on the screen rather than on that window.
    class Box : public QMessageBox
    {
    public:
        using QMessageBox::QMessageBox;

    protected:
        void showEvent(QShowEvent* e) override
        {
            QMessageBox::showEvent(e);
            WindowFrame::CentreOnScreen(this);
            WindowFrame::WhenKnown(this,
                                   [this](const QRect&) { WindowFrame::CentreOnScreen(this); });
        }
    };
    Box box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
            parent);
    if (parent) box.setWindowModality(Qt::WindowModal);
    box.exec();
}

Hook SetHook(Hook hook)
{
    Hook old = CurrentHook();
    CurrentHook() = std::move(hook);
    return old;
}
} // namespace MessageSeam
