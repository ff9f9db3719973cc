#pragma once
// Pictures drawn by our own code: the notepad-style application icon and the
// small pictures of the right bar's buttons.
#include <QIcon>
#include <QImage>

namespace Icons
{
QIcon AppIcon(); // 16, 32 and 48 pixels
// The application icon at any size; the icon files installed are these.
QImage AppPicture(int size);
enum class Glyph {
    Info,
    HideBar,
    Enlarge,
    Reduce,
    Refresh,
    Picture,
    Shanghai,
    Shenzhen,
    Mail,
    Quit
};
QIcon ButtonIcon(Glyph glyph);
} // namespace Icons
