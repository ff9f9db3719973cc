// The chart picture: its settings and their three menus, its size, showing
// it and rendering it.
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"

#include <QAction>
#include <QActionGroup>
#include <QToolButton>

// A missing scale or transparency entry counts as "1.0". Both stay raw text here, so one that is
// not a number throws only when a chart is scaled or faded. The menus are ticked last because they
// reflect the three values.
void TFrm_Main::LoadChartSettings(const IniFile::Index& ini)
{
    ScaleText = ini.Find("Size", "Scale").value_or("1.0");
    MultiColor =
        Settings::ParseMultiColor(ini.Find("Color", "IsMultiColor").value_or(QByteArray()));
    TransText = ini.Find("Transparent", "TransValue").value_or("1.0");
    TickChartMenus();
}

void TFrm_Main::TickChartMenus()
{
    // Checking one item of an exclusive group unticks the others.
    scaleGroup_->actions().at(Settings::ScaleItemIndex(ScaleText))->setChecked(true);
    colourGroup_->actions().at(Settings::ColourItemIndex(MultiColor))->setChecked(true);
    transGroup_->actions().at(Settings::TransItemIndex(TransText))->setChecked(true);
}

void TFrm_Main::N150Click(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != scaleGroup_) return;
    // Kept so that the callback given to WriteChoice can put the old value back.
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
    // Auto-size goes off first, or the next SetPicture, such as a fade, would return the control
    // to the picture's natural size.
    Image1->SetAutoSize(false);
    Image1->resize(size);
    Image1->SetStretch(true);
    Pnl_Image->resize(Image1->size());
}

void TFrm_Main::btn_bigClick()
{
    // 500 x 300 becomes 600 x 360. A 15000-pixel side would reach 18000, past kMaxSide, so neither
    // side changes.
    SetPictureSize(Chart::ResizeBoth(Image1->size(), Chart::kEnlarge));
}

void TFrm_Main::btn_smallClick()
{
    // Not the inverse of enlarging: 500 grows to 600, then shrinks to 480.
    SetPictureSize(Chart::ResizeBoth(Image1->size(), Chart::kReduce));
}

void TFrm_Main::Image1Click()
{
    btn_bigClick();
}

void TFrm_Main::btn_HideShowClick()
{
    // isHidden reads the panel's own state; isVisible would also be false whenever a parent is
    // hidden.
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

void TFrm_Main::ShowChart(const QImage& chart)
{
    *PngImage = chart;
    // Auto-size must be on before SetPicture, so that the control takes the new picture's size and
    // the panel can copy it.
    Image1->SetAutoSize(true);
    Image1->SetPicture(*PngImage);
    Pnl_Image->resize(Image1->size());
    pictureAlpha_ = 255;
    // Office mode shows black and white whatever the colour setting says.
    if (!MultiColor || office_) ToMonochrome();
}

void TFrm_Main::ScaleAfterRequest()
{
    // Works from the current size, so a second call compounds: at "1.5", 500 becomes 750, then
    // 1125. A bad scale throws before anything is resized.
    SetPictureSize(QSize(Chart::ScaleSide(Image1->width(), ScaleText),
                         Chart::ScaleSide(Image1->height(), ScaleText)));
}

void TFrm_Main::FadeAfterRequest()
{
    // Compares text, not value: "1.00" goes on and gets alpha 255. "0.5" gives floor(127.5) = 127.
    if (TransText == "1.0") return;
    ApplyTransparency(TransText, Image1);
    pictureAlpha_ = Chart::AlphaFor(TransText);
}

void TFrm_Main::ToMonochrome()
{
    // Replaces only the control's picture; PngImage keeps the chart as it arrived.
    Image1->SetPicture(Chart::ToMonochrome(Image1->Picture()));
}

void TFrm_Main::ApplyTransparency(const QByteArray& factorText, TImageBox* image)
{
    const int alpha = Chart::AlphaFor(factorText); // throws before the picture is touched
    // The fade is drawn into the pixels, so calling this again fades the already faded picture
    // further.
    image->SetPicture(Chart::ApplyTransparency(image->Picture(), alpha));
}
