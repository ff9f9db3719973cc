#pragma once
// Every message box of the program goes through here, so tests can see the
// text without a modal dialog blocking them.
#include <QString>

#include <functional>

namespace MessageSeam
{
using Hook = std::function<void(const QString& text)>;
// Modal box, centred on the screen, the application title as caption, one OK.
void Show(const QString& text);
// Replaces the box; an empty hook restores it. Returns the previous hook.
Hook SetHook(Hook hook);
} // namespace MessageSeam
