#pragma once
// Brings a top-level window to the front and gives it the focus, as the
// tray's "show" must: one implementation per platform, chosen in CMake.
class QWidget;

namespace Activate
{
void BringToFront(QWidget* window);
}
