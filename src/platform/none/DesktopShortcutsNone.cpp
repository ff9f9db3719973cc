// A build without the desktop bus: no desktop shortcuts.
#include "platform/DesktopShortcuts.h"

std::unique_ptr<DesktopShortcuts> DesktopShortcuts::Create(QWidget*, std::vector<Action>,
                                                           std::function<void(int)>)
{
    return nullptr;
}
