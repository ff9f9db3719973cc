#include "Activate.h"

#include <QWidget>

namespace Activate
{
void BringToFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
}
} // namespace Activate
