#include "MessageSeam.h"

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
void Show(const QString& text)
{
    if (CurrentHook()) {
        CurrentHook()(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok);
    box.exec();
}

Hook SetHook(Hook hook)
{
    Hook old = CurrentHook();
    CurrentHook() = std::move(hook);
    return old;
}
} // namespace MessageSeam
