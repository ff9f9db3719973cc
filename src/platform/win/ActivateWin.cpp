// Windows: the window is shown and hidden by the system behind the toolkit's
// back, so that a dialog's own run goes on while it is off the screen.
#include "platform/Activate.h"

#include <QWidget>

#include <windows.h>

namespace
{
HWND Handle(QWidget* window)
{
    return reinterpret_cast<HWND>(window->winId());
}
} // namespace

namespace Activate
{
void BringToFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
    SetForegroundWindow(Handle(window));
}

void Withdraw(QWidget* window)
{
    ShowWindow(Handle(window), SW_HIDE);
}

void Reinstate(QWidget* window)
{
    ShowWindow(Handle(window), SW_SHOWNA);
}

// Windows keeps no state of a hidden window that would minimise it again.
void ForgetMinimised(QWidget*) {}

void FixedDialogHints(QWidget* window)
{
    const HWND h = Handle(window);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    SetWindowLongPtrW(h, GWL_STYLE,
                      style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}
} // namespace Activate
