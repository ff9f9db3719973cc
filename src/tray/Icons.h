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
// plain: every line in the one dark grey, none red or green (office mode).
QIcon ButtonIcon(Glyph glyph, bool plain = false);
} // namespace Icons
