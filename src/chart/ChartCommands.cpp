// Sizing, showing and rendering the chart picture, and its three menus.
#include "ChartOps.h"
#include "ImageBox.h"
#include "frame/Main.h"

#include <QAction>
#include <QToolButton>

// The step starts from the box's present size, so clicks compound, and each one rounds down:
// enlarging and then reducing need not give back the exact size.
void TFrm_Main::ResizeImage(float factor)
{
    Image1->SetAutoSize(false);
    Image1->resize(Chart::ResizeBoth(Image1->size(), factor));
    Image1->SetStretch(true);
    // Read back from the box after its resize, so the panel also matches when ResizeBoth refused
    // the step and returned the old size.
    Pnl_Image->resize(Image1->size());
}

void TFrm_Main::btn_bigClick()
{
    ResizeImage(Chart::kEnlarge);
}

void TFrm_Main::btn_smallClick()
{
    ResizeImage(Chart::kReduce);
}

void TFrm_Main::Image1Click()
{
    btn_bigClick();
}

// The sender is recognised by its object name, which must equal the string in its row. Clicking
// N120 checks that item, unchecks the other four and stores "1.2". A null or unlisted sender
// unchecks all five, and the old ScaleText is written again.
void TFrm_Main::N150Click(QObject* sender)
{
    const QString name = sender ? sender->objectName() : QString();
    struct Row {
        QAction* item;
        const char* name;
        const char* value;
    };
    const Row rows[] = {{N150, "N150", "1.5"},
                        {N120, "N120", "1.2"},
                        {N100, "N100", "1.0"},
                        {N80, "N80", "0.8"},
                        {N50, "N50", "0.5"}};
    for (const Row& r : rows) {
        r.item->setChecked(name == QLatin1String(r.name));
        if (name == QLatin1String(r.name)) ScaleText = r.value;
    }
    WriteSetting("Size", "Scale", ScaleText);
}

void TFrm_Main::btn_HideShowClick()
{
    // isHidden() is the panel's own flag, not whether it is on screen, so the toggle holds even
    // while the window itself is not shown. The tooltip is set after the switch and names what the
    // next click will do.
    Pnl_Image->setVisible(Pnl_Image->isHidden());
    btn_HideShow->setToolTip(Pnl_Image->isHidden() ? QStringLiteral("显示图片")
                                                   : QStringLiteral("隐藏图片"));
}

void TFrm_Main::ToMonochrome()
{
    Image1->SetPicture(Chart::ToMonochrome(Image1->Picture()));
}

// Works on the picture now in the box and replaces it, so a second call fades further: with "0.5"
// black becomes 128, then 192.
void TFrm_Main::ApplyTransparency(const QByteArray& factorText, TImageBox* image)
{
    const int alpha = Chart::AlphaFor(factorText); // throws before the picture is touched
    image->SetPicture(Chart::ApplyTransparency(image->Picture(), alpha));
}

void TFrm_Main::NColorClick(QObject* sender)
{
    // Anything but NColor, a null sender included, selects single colour.
    const bool colour = sender && sender->objectName() == QLatin1String("NColor");
    NColor->setChecked(colour);
    NSingle->setChecked(!colour);
    MultiColor = NColor->isChecked();
    WriteSetting("Color", "IsMultiColor", MultiColor ? "1" : "0");
}

void TFrm_Main::N_T100Click(QObject* sender)
{
    const QString name = sender ? sender->objectName() : QString();
    struct Row {
        QAction* item;
        const char* name;
        const char* value;
    };
    const Row rows[] = {{N_T100, "N_T100", "1.0"},
                        {N_T80, "N_T80", "0.8"},
                        {N_T50, "N_T50", "0.5"},
                        {N_T20, "N_T20", "0.2"}};
    // Exactly one item ends up checked when the name matches a row; otherwise none does and
    // TransText keeps its value.
    for (const Row& r : rows) {
        r.item->setChecked(name == QLatin1String(r.name));
        if (name == QLatin1String(r.name)) TransText = r.value;
    }
    WriteSetting("Transparent", "TransValue", TransText);
}
