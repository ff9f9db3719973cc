// The six ways of asking for quotes.
#include "chart/ImageBox.h"
#include "frame/EventHook.h"
#include "frame/Main.h"
#include "quote/QuoteText.h"
#include "session/QuoteSession.h"
#include "text/Codec.h"
#include "widgets/MessageSeam.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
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
    BusyButton(const BusyButton&) = delete;
    BusyButton& operator=(const BusyButton&) = delete;

private:
    QToolButton* button_;
};
} // namespace

void TFrm_Main::StockCommand(bool kline, QToolButton* button, const std::optional<QString>& boxText)
{
    // The code is taken before anything else can run: what the box read
    // when the command was given is what is asked and shown.
    const QByteArray code =
        Quote::CodeFromBox(Codec::ToGbk(boxText ? *boxText : CB_Stock->currentText()));
    if (quotes_->Waiting() && !DropRefresh()) return; // a refresh gives way
    IsKLine = kline;
    BusyButton busy(button);
    if (code.isEmpty()) {
        MessageSeam::Show(this, QStringLiteral("选择或输入股票代码"));
        return;
    }
    const bool ok = QueryStock(code, Quote::QueryKind::Stock);
    AfterUserRequest();
    // The code asked is selected, as a terminal's is: the next digits typed
    // replace it rather than run on from its end ("600519000002").
    if (!closed_ && CB_Stock->lineEdit()) CB_Stock->lineEdit()->selectAll();
    if (!ok) return;
    FadeAfterRequest();
    ShowPicture();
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

void TFrm_Main::IndexCommand(Quote::QueryKind index)
{
    if (quotes_->Waiting() && !DropRefresh()) return; // a refresh gives way
    ShowPicture();
    QueryStock(Quote::CurCodeFor(QByteArray(), index), index);
    AfterUserRequest();
    if (!closed_) ScaleAfterRequest();
}

void TFrm_Main::SpeedButton7Click()
{
    IndexCommand(Quote::QueryKind::ShanghaiIndex);
}

void TFrm_Main::SpeedButton8Click()
{
    IndexCommand(Quote::QueryKind::ShenzhenIndex);
}

void TFrm_Main::SpeedButton3Click()
{
    if (WatchShown()) WatchRequest();                 // the note's figures too
    if (quotes_->Waiting() && !DropRefresh()) return; // a refresh gives way
    const QSize before = Image1->size();
    const bool ok = !CurCode.isEmpty() && QueryStock(CurCode, CurKind, false, before);
    AfterUserRequest();
    if (closed_) return;
    // The same tone as the chart it replaces, as the automatic refresh keeps it.
    if (ok && CurKind == Quote::QueryKind::Stock) FadeAfterRequest();
    SetPictureSize(before);
}

void TFrm_Main::CB_StockKeyDown(int key)
{
    if (key == Qt::Key_Return) btn_FindClick();
}

void TFrm_Main::CodeBoxEnter(const QString& boxText)
{
    StockCommand(false, btn_Find, boxText);
}

void TFrm_Main::InstallCodeBoxEnter()
{
    // Return and Enter in the code box ask for the intraday chart. Keys reach
    // the box itself or its edit field, depending on the platform.
    // The box's text is read at the key's own event, so that the request
    // carries the code the box held when Enter was pressed.
    auto* hook = new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        const QString text = CB_Stock->currentText();
        Guard([this, text] { CodeBoxEnter(text); });
        return true; // the combo box would otherwise add the text as an item
    });
    hook->Watch(CB_Stock);
    hook->Watch(CB_Stock->lineEdit());
    // Codes are digits and a market's letters: typed straight, not through
    // an input method, whose commits may reach the box after the Enter that
    // followed them (and which would turn "sh" into pinyin).
    CB_Stock->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
}
