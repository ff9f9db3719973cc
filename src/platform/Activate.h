#pragma once
// Brings a top-level window to the front and gives it the focus, as the
// tray's "show" must: one implementation per platform, chosen in CMake.
class QWidget;

namespace Activate
{
void BringToFront(QWidget* window);
// Takes a window off the screen and out of the taskbar, and puts it back,
// without the toolkit hearing of it: a dialog keeps running meanwhile.
void Withdraw(QWidget* window);
void Reinstate(QWidget* window);
// Forgets, before a window taken off the screen is shown again, a
// minimised state the window manager may have left on it: shown with it,
// the manager would minimise the window again at once.
void ForgetMinimised(QWidget* window);
// Asks the window manager to offer a fixed-size dialog no minimise and no
// maximise: only moving and closing.
void FixedDialogHints(QWidget* window);
} // namespace Activate
