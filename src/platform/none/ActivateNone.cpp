// The toolkit's own calls, for a system with no backend of its own.
#include "platform/Activate.h"

#include <QWidget>

namespace Activate
{
void BringToFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

// The toolkit's hiding: a dialog hidden so ends its run.
void Withdraw(QWidget* window)
{
    window->hide();
}

void Reinstate(QWidget* window)
{
    window->show();
}

void ForgetMinimised(QWidget*) {}

void FixedDialogHints(QWidget*) {}
} // namespace Activate
