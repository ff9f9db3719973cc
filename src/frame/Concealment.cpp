// Hiding and showing the quote parts, and the hot keys that drive it. Each
// command touches exactly the panels, hints, captions and ticks of its row.
#include "HotKeys.h"
#include "Main.h"

#include <QAction>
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
    N_ShowRight->setChecked(!N_ShowRight->isChecked());
    pnl_Right->setVisible(N_ShowRight->isChecked());
}

void TFrm_Main::N19Click()
{
    N19->setChecked(!N19->isChecked());
    pnl_Right->setVisible(N19->isChecked());
}

void TFrm_Main::WMHotKey(int id)
{
    if (id == AtomF1) N_HideAll->trigger();
    if (id == AtomF2) btn_HideShowClick();
    if (id == AtomF3) close();
}

bool TFrm_Main::HotKeyHeld(int id) const
{
    return id >= AtomF1 && id <= AtomF3 && held_[id - AtomF1];
}
