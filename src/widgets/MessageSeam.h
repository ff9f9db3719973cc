#pragma once
// Every message box of the program goes through here, so tests can see the
// text without a modal dialog blocking them.
#include <QString>

class QWidget;

#include <functional>

namespace MessageSeam
{
using Hook = std::function<void(const QString& text)>;
// Modal box, centred on the screen, the application title as caption, one OK;
// modal to parent (the main window) only, so that the tray icon still answers.
void Show(QWidget* parent, const QString& text);
// The least width of a box: its caption shows whole in the title bar.
int MinimumWidth(const QWidget& box);
// The boxes' caption: the application title "Penwicket", or the one given
// (an empty one restores that).
void SetTitle(const QString& title);
QString Title();
// Replaces the box; an empty hook restores it. Returns the previous hook.
Hook SetHook(Hook hook);
} // namespace MessageSeam
