// Hiding and showing the quote parts, and the hot keys that drive it. Each
// command touches exactly the panels, hints, captions and ticks of its row.
#include "frame/EventHook.h"
#include "frame/Main.h"
#include "platform/HotKeys.h"

#include "editor/Help.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace
{
const QString kHideAll = QStringLiteral("全部隐藏(&E)");
const QString kShowAll = QStringLiteral("全部显示(&E)");
const QString kHideInfo = QStringLiteral("隐藏股票信息");
const QString kShowInfo = QStringLiteral("显示股票信息");
} // namespace

void TFrm_Main::N_HideAllClick()
{
    // The caption is the toggle's only memory.
    const bool hide = N_HideAll->text() == kHideAll;
    pnl_top->setVisible(!hide);
    pnl_Right->setVisible(!hide);
    Pnl_Info->setVisible(!hide);
    Pnl_Image->setVisible(!hide);
    btn_ShowInfo->setToolTip(hide ? kShowInfo : kHideInfo);
    N_HideAll->setText(hide ? kShowAll : kHideAll);
}

void TFrm_Main::btn_ShowInfoClick()
{
    Pnl_Info->setVisible(Pnl_Info->isHidden());
    btn_ShowInfo->setToolTip(!Pnl_Info->isHidden() ? kHideInfo : kShowInfo);
}

void TFrm_Main::SpeedButton1Click()
{
    Pnl_Info->hide();
}

void TFrm_Main::SpeedButton2Click()
{
    pnl_Right->hide();
    N_ShowRight->setChecked(false);
}

void TFrm_Main::N_ShowRightClick()
{
    pnl_Right->setVisible(N_ShowRight->isChecked());
}

void TFrm_Main::N19Click()
{
    pnl_Right->setVisible(N19->isChecked());
}

void TFrm_Main::WMHotKey(int id)
{
    if (id == AtomF1) {
        // Help names what the program is for: it goes and comes with the rest.
        const bool hiding = N_HideAll->text() == kHideAll;
        N_HideAll->trigger();
        if (hiding && HelpWindow && HelpWindow->isVisible()) {
            HelpWindow->hide();
            helpHiddenByF1_ = true;
        } else if (!hiding && helpHiddenByF1_) {
            helpHiddenByF1_ = false;
            if (HelpWindow) HelpWindow->show();
        }
    }
    if (id == AtomF2) btn_HideShowClick();
    if (id == AtomF3) close();
}

void TFrm_Main::InstallPopupHotKeys()
{
    // While one of our menus or lists is open it holds the keyboard, so the
    // desktop-wide keys reach us as ordinary key presses: close the popup,
    // then act as the hot key would.
    auto* hook = new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() != QEvent::KeyPress || !QApplication::activePopupWidget()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const int id = key->key() == Qt::Key_F1   ? AtomF1
                       : key->key() == Qt::Key_F2 ? AtomF2
                       : key->key() == Qt::Key_F3 ? AtomF3
                                                  : 0;
        if (!id) return false;
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QPointer<TFrm_Main> w(this);
        QTimer::singleShot(0, this, [w, id] {
            if (w) w->Guard([&] { w->WMHotKey(id); });
        });
        return true;
    });
    hook->Watch(qApp);
}

bool TFrm_Main::HotKeyHeld(int id) const
{
    return id >= AtomF1 && id <= AtomF3 && held_[id - AtomF1];
}
