// The six ways of asking for quotes.
#include "QuoteText.h"
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "frame/MessageSeam.h"
#include "text/Codec.h"

#include <QApplication>
#include <QComboBox>
#include <QToolButton>

namespace
{
// Disables a button and shows the hourglass until the scope ends, however
// it ends.
class BusyButton
{
public:
    explicit BusyButton(QToolButton* b) : button_(b)
    {
        button_->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyButton()
    {
        button_->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    // A copy would enable the button and restore the cursor a second time when it is destroyed.
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

private:
    QToolButton* button_;
};
} // namespace

void TFrm_Main::ScaleAfterRequest()
{
    Image1->SetAutoSize(false);
    // Both sides start from the box's present size, so a second call without a new size in between
    // scales the already scaled picture.
    const int w = Chart::ScaleSide(Image1->width(), ScaleText);
    const int h = Chart::ScaleSide(Image1->height(), ScaleText);
    Image1->resize(w, h);
    Image1->SetStretch(true);
    Pnl_Image->resize(Image1->size());
}

void TFrm_Main::StockCommand(bool kline, QToolButton* button)
{
    // Checked before IsKLine changes, so a click that is turned away leaves the chart kind as it
    // was.
    if (RequestWaiting()) return;
    IsKLine = kline;
    // Held until the function returns, so the message and the request both run with the button
    // off, and the early returns enable it again.
    BusyButton busy(button);
    const QByteArray code = Quote::CodeFromBox(Codec::ToGbk(CB_Stock->currentText()));
    if (code.isEmpty()) {
        MessageSeam::Show(QStringLiteral("选择或输入股票代码"));
        return;
    }
    // A failed query leaves the panel, the tool tip and the scale untouched.
    if (!QueryStock(code, 0)) return;
    if (TransText != "1.0") ApplyTransparency(TransText, Image1);
    Pnl_Image->show();
    btn_HideShow->setToolTip(QStringLiteral("隐藏图片"));
    ScaleAfterRequest();
}

void TFrm_Main::btn_FindClick()
{
    StockCommand(false, btn_Find);
}

void TFrm_Main::btn_DayKLineClick()
{
    StockCommand(true, btn_DayKLine);
}

void TFrm_Main::SpeedButton7Click()
{
    if (RequestWaiting()) return;
    Pnl_Image->show();
    btn_HideShow->setToolTip(QStringLiteral("隐藏图片"));
    // Kind 1 is QueryKind::ShanghaiIndex, and "1" is what CurCodeFor gives for it. The result is
    // not looked at: scaling follows in either case.
    QueryStock("1", 1);
    // Tested after the query, since the window can be closed while the request waits.
    if (!closed_) ScaleAfterRequest();
}

void TFrm_Main::SpeedButton8Click()
{
    if (RequestWaiting()) return;
    Pnl_Image->show();
    btn_HideShow->setToolTip(QStringLiteral("隐藏图片"));
    QueryStock("2", 2);
    if (!closed_) ScaleAfterRequest();
}

void TFrm_Main::SpeedButton3Click()
{
    if (RequestWaiting()) return;
    // A repeat of the last request keeps the size the picture has now. The size is saved first and
    // put back afterwards instead of being scaled, so repeated refreshes do not make the picture
    // grow or shrink.
    const QSize before = Image1->size();
    if (!CurCode.isEmpty()) QueryStock(CurCode, CurKind);
    if (closed_) return;
    Image1->SetAutoSize(false);
    Image1->resize(before);
    Image1->SetStretch(true);
    Pnl_Image->resize(Image1->size());
}

void TFrm_Main::CB_StockKeyDown(int key)
{
    if (key == 13) btn_FindClick();
}
