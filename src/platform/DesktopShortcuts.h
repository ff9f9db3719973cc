#pragma once
// Global keys that the desktop itself offers: the XDG desktop portal's
// GlobalShortcuts interface (KDE Plasma 5.27 and later, GNOME 48 and later),
// the way to a global key on a Wayland desktop. Where the session has no
// such portal nothing is asked and nothing is shown.
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

class DesktopShortcuts
{
public:
    struct Action {
        QString id;          // the program's own id ("hide")
        QString description; // what the desktop's settings show
        QString trigger;     // preferred key, XDG notation ("CTRL+ALT+h"); may be empty
    };
    // activated gets the index of the action whose key was pressed. Null
    // when the build or the session has no desktop bus at all.
    static std::unique_ptr<DesktopShortcuts> Create(QWidget* window, std::vector<Action> actions,
                                                    std::function<void(int index)> activated);
    virtual ~DesktopShortcuts() = default;
    // The portal answered and bound the actions.
    virtual bool Bound() const = 0;
};
