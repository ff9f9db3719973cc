#pragma once
// The faces our windows ask for: the Windows face each was designed with
// first, then one with Chinese glyphs that Debian has.
#include <QFont>

namespace Fonts
{
// Menus, buttons, labels and dialogs.
QFont Window(int pixelSize = 11);
// The editor's text: fixed width.
QFont Text(int pixelSize = 27);
} // namespace Fonts
