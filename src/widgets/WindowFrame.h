#pragma once
// What a window manager adds around a window is known only after the window
// is on screen, and a little later than that. These wait for it.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;

namespace WindowFrame
{
// Calls then(frame) once the window's frame differs from its inside. When no
// frame shows up within a second (no window manager, the offscreen platform,
// or one slow to answer) then(inside) comes at that second, and then(frame)
// again should a frame still come within ten. Call it after show().
void WhenKnown(QWidget* window, std::function<void(const QRect& frame)> then);
// Centres the window's outer frame on its screen.
void CentreOnScreen(QWidget* window);
// Moves the window just enough for its outer frame to lie within its
// screen's work area (at 150 % on a small laptop screen the designed place
// would put its bottom off the screen); made smaller only where the work
// area itself is smaller than the window.
void KeepOnScreen(QWidget* window);
} // namespace WindowFrame
