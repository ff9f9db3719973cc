// The chart picture: its settings and their three menus, its size, showing
// it and rendering it.
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "portal/BuiltInAccess.h"
#include "portal/ChartDraw.h"
#include "session/QuoteSession.h"

#include <QAction>
#include <QActionGroup>
#include <QNetworkReply>
#include <QToolButton>
#include <QUrl>

// A missing key falls back to the text "1.0" for scale and fade. Both are kept as text, since the
// menus and the file work with the text itself. The ticks come last because TickChartMenus reads
// all three fields.
void TFrm_Main::LoadChartSettings(const IniFile::Index& ini)
{
    ScaleText = ini.Find("Size", "Scale").value_or("1.0");
    MultiColor =
        Settings::ParseMultiColor(ini.Find("Color", "IsMultiColor").value_or(QByteArray()));
    TransText = ini.Find("Transparent", "TransValue").value_or("1.0");
    TickChartMenus();
}

// at() needs an index inside the group, so each group must hold its actions in the order the
// Settings index functions count them.
void TFrm_Main::TickChartMenus()
{
    // Checking one item of an exclusive group unticks the others.
    scaleGroup_->actions().at(Settings::ScaleItemIndex(ScaleText))->setChecked(true);
    colourGroup_->actions().at(Settings::ColourItemIndex(MultiColor))->setChecked(true);
    transGroup_->actions().at(Settings::TransItemIndex(TransText))->setChecked(true);
}

// Only an action of scaleGroup_ gets through. The old text is kept before the change, so that
// WriteChoice can be handed both it and a way back to it. The picture is not resized here;
// ScaleAfterRequest reads the new value.
void TFrm_Main::N150Click(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != scaleGroup_) return;
    const QByteArray before = ScaleText;
    ScaleText = item->data().toByteArray();
    WriteChoice(scaleGroup_, before, "Size", "Scale", ScaleText, [&] { ScaleText = before; });
}

void TFrm_Main::NColorClick(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != colourGroup_) return;
    const QByteArray value = item->data().toByteArray();
    const bool before = MultiColor;
    MultiColor = value == Settings::kColourChoices[Settings::ColourItemIndex(true)].value;
    // The field is a bool but WriteChoice takes text, so the old value is turned back into its
    // text through the choice table.
    WriteChoice(colourGroup_, Settings::kColourChoices[Settings::ColourItemIndex(before)].value,
                "Color", "IsMultiColor", value, [&] { MultiColor = before; });
}

void TFrm_Main::N_T100Click(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != transGroup_) return;
    const QByteArray before = TransText;
    TransText = item->data().toByteArray();
    WriteChoice(transGroup_, before, "Transparent", "TransValue", TransText,
                [&] { TransText = before; });
}

void TFrm_Main::SetPictureSize(QSize size)
{
    Image1->SetAutoSize(false);
    Image1->resize(size);
    Image1->SetStretch(true);
    // The panel copies the size Image1 really took, which its minimum or maximum may have kept
    // from being the one asked for.
    Pnl_Image->resize(Image1->size());
}

// Each click starts from the size now shown, so clicks add up. The old picture is stretched at
// once and stays until the redraw arrives.
void TFrm_Main::btn_bigClick()
{
    SetPictureSize(Chart::ResizeBoth(Image1->size(), Chart::kEnlarge));
    RedrawAtShownSize();
}

void TFrm_Main::btn_smallClick()
{
    SetPictureSize(Chart::ResizeBoth(Image1->size(), Chart::kReduce));
    RedrawAtShownSize();
}

QByteArray TFrm_Main::SizedChartAddress(const QByteArray& address, QSize units) const
{
    if (!quotes_->BuiltIn() || units.isEmpty() ||
        QUrl(QString::fromLatin1(address)).host() != QLatin1String(Portal::kBuiltInHost))
        return address;
    // An address without a query, at 600 by 400 units and ratio 1.5, gets "?w=600&h=400&x=1.5";
    // one that has a query is continued with "&w=".
    return address + (address.contains('?') ? "&w=" : "?w=") + QByteArray::number(units.width()) +
           "&h=" + QByteArray::number(units.height()) +
           "&x=" + QByteArray::number(Image1->devicePixelRatioF(), 'g', 4);
}

void TFrm_Main::RedrawAtShownSize()
{
    if (!chartSized_ || chartAddress_.isEmpty() || !PngImage || PngImage->isNull()) return;
    // abort() makes a running reply emit finished, so its handler runs here and ends at the error
    // check.
    if (redrawReply_) redrawReply_->abort();
    const QSize units = Image1->size();
    const quint64 serial = quotes_->Serial();
    QNetworkReply* reply = quotes_->Access().get(
        QNetworkRequest(QUrl(QString::fromLatin1(SizedChartAddress(chartAddress_, units)))));
    redrawReply_ = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, units, serial] {
        // Comes before the checks so that every early return frees the reply too.
        reply->deleteLater();
        // A request since, or another zoom: this one is of no use.
        if (closed_ || serial != quotes_->Serial() || Image1->size() != units ||
            reply->error() != QNetworkReply::NoError)
            return;
        QString why;
        QImage chart = Chart::LoadChart(reply->readAll(), &why);
        if (chart.isNull()) return; // the stretched picture stays
        // A chart 1200 pixels wide for 600 units gets ratio 2, and so still covers 600 units.
        chart.setDevicePixelRatio(qreal(chart.width()) / units.width());
        *PngImage = chart;
        RedrawChart(); // in the tone and fade chosen
    });
}

void TFrm_Main::Image1Click()
{
    btn_bigClick();
}

void TFrm_Main::btn_HideShowClick()
{
    // isHidden() tells whether the panel itself was hidden; isVisible() would also be false while
    // the whole window is hidden.
    if (Pnl_Image->isHidden())
        ShowPicture();
    else {
        Pnl_Image->hide();
        btn_HideShow->setToolTip(QStringLiteral("显示图片"));
    }
}

void TFrm_Main::ShowPicture()
{
    Pnl_Image->show();
    btn_HideShow->setToolTip(QStringLiteral("隐藏图片"));
}

void TFrm_Main::ShowChart(QImage chart, QSize drawnFor)
{
    // An empty drawnFor means the chart comes at its natural size. RedrawAtShownSize and
    // ScaleAfterRequest go by this flag later.
    chartSized_ = !drawnFor.isEmpty();
    if (chartSized_) {
        // Drawn for this screen: shown at the size asked, pixel for pixel.
        chart.setDevicePixelRatio(qreal(chart.width()) / drawnFor.width());
        *PngImage = chart;
        Image1->SetAutoSize(false);
        Image1->SetPicture(*PngImage);
        SetPictureSize(drawnFor);
    } else {
        *PngImage = chart;
        Image1->SetAutoSize(true);
        Image1->SetPicture(*PngImage);
        Pnl_Image->resize(Image1->size());
    }
    pictureAlpha_ = 255;
    // Office mode shows black and white whatever the colour setting says.
    if (!MultiColor || office_) ToMonochrome();
}

// Image1 already has the scaled size when the chart was drawn for it; scaling that again would
// turn 1.5 into 2.25.
void TFrm_Main::ScaleAfterRequest()
{
    // A chart drawn for the scale is at its size already.
    const QSize natural =
        chartSized_ ? QSize(Portal::kChartWidth, Portal::kChartHeight) : Image1->size();
    SetPictureSize(QSize(Chart::ScaleSide(natural.width(), ScaleText),
                         Chart::ScaleSide(natural.height(), ScaleText)));
}

void TFrm_Main::FadeAfterRequest()
{
    // Compared as text: "1" would still go through the fading below.
    if (TransText == "1.0") return;
    ApplyTransparency(TransText, Image1);
    // Set last, so a throw above leaves the old alpha in place.
    pictureAlpha_ = Chart::AlphaFor(TransText);
}

// Changes only the picture shown; PngImage keeps its colours for a later redraw.
void TFrm_Main::ToMonochrome()
{
    Image1->SetPicture(Chart::ToMonochrome(Image1->Picture()));
}

// Starts from the picture now in the box, so a black and white one made by ShowChart is what gets
// faded.
void TFrm_Main::ApplyTransparency(const QByteArray& factorText, TImageBox* image)
{
    const int alpha = Chart::AlphaFor(factorText); // throws before the picture is touched
    image->SetPicture(Chart::ApplyTransparency(image->Picture(), alpha));
}
