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

namespace Activate
{
// Elsewhere the toolkit's own hiding: a dialog hidden so ends its run.
void Withdraw(QWidget* window)
{
    window->hide();
}
void Reinstate(QWidget* window)
{
    window->show();
}
void FixedDialogHints(QWidget*) {}
} // namespace Activate
