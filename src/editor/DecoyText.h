#pragma once
#include <QString>

namespace Editor
{
// The text the window opens with: a programmer's page of notes, 36 lines.
QString DecoyText();
} // namespace Editor
