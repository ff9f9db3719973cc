// Office mode: no colours and no names on the window, the chart in black and
// white, the history's names as initials.
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "portal/Source.h"
#include "quote/Alias.h"
#include "session/AlertMonitor.h"
#include "text/Codec.h"
#include "tray/Icons.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

void TFrm_Main::LoadOfficeSettings(const QByteArray& content)
{
    const IniFile::Index ini(content);
    office_ = ini.Find("Office", "Mode").value_or("0").trimmed() == "1";
    officeModeAction->setChecked(office_);
    ShowColours();
    aliases_.clear();
    for (const auto& [code, alias] : IniFile::Section(content, "Alias"))
        aliases_.insert(code, Codec::FromGbkKeeping(alias));
    std::map<QByteArray, Alerts::Levels> levels;
    for (const auto& [code, value] : IniFile::Section(content, "Alerts"))
        if (const auto l = Alerts::Parse(value)) levels.emplace(code, *l);
    monitor_->SetLevels(levels);
}

void TFrm_Main::onOfficeMode()
{
    WriteTick(officeModeAction, office_, "Office", "Mode");
    // What is shown changes at once, with no new request.
    ShowNameAndColours();
    RedrawChart();
    ShowHistory();
    ShowWatchText();
    ShowTrayHint();
}

QString TFrm_Main::ShownName(const QByteArray& code, const QString& name) const
{
    if (!office_) return name;
    // The demo's names say what they are, in office mode too.
    const QString demo = QString::fromUtf8(Portal::kDemoMark);
    if (name.startsWith(demo)) return demo + Alias::Of(aliases_, code, name.mid(demo.size()));
    return Alias::Of(aliases_, code, name);
}

void TFrm_Main::ShowNameAndColours()
{
    ShowName();
    ShowColours();
}

void TFrm_Main::ShowName()
{
    if (shownName_.isNull()) return; // no figures yet
    const QString name = ShownName(shownCode_, shownName_);
    Lab[0]->setToolTip(QString());
    Lab[0]->setText(name);
    if (!shownStamp_.isEmpty()) {
        // The name gives way where both do not fit; the whole line is the
        // label's tool tip.
        const QFontMetrics fm(Lab[0]->font());
        const int room = Lab[0]->width() - fm.horizontalAdvance(shownStamp_);
        Lab[0]->setText(fm.elidedText(name, Qt::ElideRight, room) + shownStamp_);
        Lab[0]->setToolTip(name + shownStamp_);
    }
}

void TFrm_Main::ShowColours()
{
    // The index buttons' lines are red and green only out of office mode.
    SpeedButton7->setIcon(Icons::ButtonIcon(Icons::Glyph::Shanghai, office_));
    SpeedButton8->setIcon(Icons::ButtonIcon(Icons::Glyph::Shenzhen, office_));
    if (figuresGrey_) return; // a failed refresh's grey stays until figures come
    for (QLabel* l : Lab)
        l->setPalette(QPalette());
    if (office_ || !shownNegative_) return; // the window's own text colour
    const QColor colour = *shownNegative_ ? QColor(0, 128, 0) : QColor(255, 0, 0);
    for (int i : Quote::kColouredLabels) {
        QPalette pal = Lab[i]->palette();
        pal.setColor(QPalette::WindowText, colour);
        Lab[i]->setPalette(pal);
    }
}

void TFrm_Main::RedrawChart()
{
    if (!PngImage || PngImage->isNull() || Image1->Picture().isNull()) return;
    QImage picture = *PngImage;
    if (!MultiColor || office_) picture = Chart::ToMonochrome(picture);
    if (pictureAlpha_ < 255) picture = Chart::ApplyTransparency(picture, pictureAlpha_);
    Image1->SetPicture(picture);
}

void TFrm_Main::ShowHistory()
{
    // The real item stays in the item's data: the history file is written
    // from it, never from what office mode shows.
    QString edit = CB_Stock->currentText();
    const int current = CB_Stock->currentIndex();
    // The box's line showing the chosen item follows the item.
    const bool showsItem = current >= 0 && edit == CB_Stock->itemText(current);
    for (int i = 0; i < CB_Stock->count(); ++i) {
        const QString real = HistoryItemAt(i);
        QString shown = real;
        const qsizetype bar = real.indexOf(QLatin1Char('|'));
        if (bar >= 0) {
            const QByteArray code = real.left(bar).trimmed().toLatin1();
            // The same name as the figures show: the alias or initials in
            // office mode, behind the demo's mark when there is one.
            shown = real.left(bar + 1) + QLatin1Char(' ') +
                    ShownName(code, real.mid(bar + 1).trimmed());
        }
        CB_Stock->setItemText(i, shown);
        CB_Stock->setItemData(i, real);
        if (showsItem && i == current) edit = shown;
    }
    CB_Stock->setEditText(edit);
}

QString TFrm_Main::HistoryItemAt(int i) const
{
    const QVariant real = CB_Stock->itemData(i);
    return real.isValid() ? real.toString() : CB_Stock->itemText(i);
}
