// Office mode (no colours, no names) and the quiet price alerts, whose only
// trace is the editor's own unsaved-changes mark in the caption.
#include "browser/NetPageEngine.h"
#include "chart/ChartOps.h"
#include "chart/ImageBox.h"
#include "frame/Main.h"
#include "portal/BuiltInAccess.h"
#include "portal/PageForm.h"
#include "portal/Source.h"
#include "quote/Alias.h"
#include "quote/RefreshClock.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "tray/TrayIcon.h"
#include "widgets/Fonts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
constexpr int kAlertEveryMs = 60 * 1000;
// A quiet request that has not ended by then is dropped until the next minute.
constexpr int kAlertTransferMs = 20 * 1000;
} // namespace

// ---- office mode ----

void TFrm_Main::LoadOfficeSettings(const QByteArray& content)
{
    const IniFile::Index ini(content);
    office_ = ini.Find("Office", "Mode").value_or("0").trimmed() == "1";
    N_Office->setChecked(office_);
    aliases_.clear();
    for (const auto& [code, alias] : IniFile::Section(content, "Alias"))
        aliases_.insert(code, Codec::FromGbkKeeping(alias));
    std::map<QByteArray, Alerts::Watch> watches;
    for (const auto& [code, value] : IniFile::Section(content, "Alerts"))
        if (const auto levels = Alerts::Parse(value)) {
            // A level that is unchanged keeps what it has seen.
            const auto old = alerts_.find(code);
            watches.emplace(code, old != alerts_.end() && old->second.levels() == *levels
                                      ? old->second
                                      : Alerts::Watch(*levels));
        }
    alerts_ = std::move(watches);
}

void TFrm_Main::N_OfficeClick()
{
    WriteTick(N_Office, office_, "Office", "Mode");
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

// ---- quiet alerts ----

void TFrm_Main::SeePrice(const QByteArray& code, double price, bool shown)
{
    const auto it = alerts_.find(code);
    if (it == alerts_.end()) return;
    const QDateTime now = Refresh::Beijing(clock_ ? clock_() : QDateTime::currentDateTimeUtc());
    const bool crossed = it->second.See(price, now);
    if (shown)
        marked_.remove(code); // the user sees the figures of that code
    else if (crossed)
        marked_.insert(code);
    ShowAlertMark();
}

void TFrm_Main::ShowAlertMark()
{
    // The form's caption, with or without the editor's unsaved mark.
    QString caption = windowTitle();
    if (caption.startsWith(QLatin1Char('*'))) caption.remove(0, 1);
    const QString title = marked_.isEmpty() ? caption : QLatin1Char('*') + caption;
    if (windowTitle() != title) setWindowTitle(title);
    ShowTrayHint();
}

void TFrm_Main::ClearAlertMark()
{
    marked_.clear();
    ShowAlertMark();
}

void TFrm_Main::ScheduleAlerts()
{
    if ((alerts_.empty() && !WatchTipWanted()) || closed_) {
        alertTimer_->stop();
        alertQueue_.clear();
        return;
    }
    const QDateTime now = Refresh::Beijing(clock_ ? clock_() : QDateTime::currentDateTimeUtc());
    const qint64 until = Refresh::UntilSession(now, holiday_);
    // Far waits are measured again each hour: a clock set forward is followed.
    alertTimer_->start(until > 0 ? static_cast<int>(std::min<qint64>(until, 3600 * 1000))
                                 : alertEveryMs_);
}

void TFrm_Main::StartAlerts()
{
    ScheduleAlerts();
    // Inside a session the first check comes soon after the start.
    if (alertTimer_->isActive() && alertTimer_->interval() == alertEveryMs_)
        alertTimer_->start(std::min(alertEveryMs_, 1000));
}

void TFrm_Main::AlertTick()
{
    const QDateTime now = Refresh::Beijing(clock_ ? clock_() : QDateTime::currentDateTimeUtc());
    if (alertQueue_.isEmpty() && Refresh::UntilSession(now, holiday_) == 0) {
        alertQueue_ = QuietCodes();
        NextAlertRequest();
    }
    ScheduleAlerts();
}

void TFrm_Main::NextAlertRequest()
{
    if (alertQueue_.isEmpty() || closed_) return;
    if (!alertEngine_) {
        auto engine = std::make_unique<NetPageEngine>(access_);
        engine->SetTransferTimeoutMs(kAlertTransferMs);
        alertEngine_ = std::move(engine);
    }
    if (alertsByList_ && (alertQueue_.size() > 1 || WatchTipWanted())) return AlertListRequest();
    const QByteArray code = alertQueue_.first();
    alertEngine_->OnComplete = [this, code] {
        // Runs inside the engine's own handler: the next request comes after.
        QTimer::singleShot(0, this, [this, code] {
            if (alertQueue_.isEmpty() || alertQueue_.first() != code) return;
            alertQueue_.removeFirst();
            try {
                const QByteArray price = alertEngine_->GetElementText("itaa");
                bool ok = false;
                const double value = price.trimmed().toDouble(&ok);
                if (ok) SeePrice(code, value, false);
            } catch (const std::exception&) {
                // A failed quiet request says nothing; the next minute asks again.
            }
            // From 09:45 on, a page of another day than today: no trading
            // today, and no more quiet checks until the next session.
            if (NoteSessionDateOf(*alertEngine_)) {
                alertQueue_.clear();
                ScheduleAlerts();
                return;
            }
            NextAlertRequest();
        });
    };
    alertEngine_->Navigate(
        Codec::FromGbk(Quote::PageAddress(quoteHosts_.pageHost, code, Quote::QueryKind::Stock)));
}

void TFrm_Main::AlertListRequest()
{
    // One page for every code queued (at most the 60 asked): the built-in
    // portal and the relay ask each source once for all of them.
    const QList<QByteArray> codes = alertQueue_;
    QList<QByteArray> lower;
    for (const QByteArray& c : codes)
        lower << c.trimmed().toLower();
    alertEngine_->OnComplete = [this, codes, lower] {
        QTimer::singleShot(0, this, [this, codes, lower] {
            if (alertQueue_ != codes) return;
            const auto rows = Watch::ReadList(
                lower, [this](const QByteArray& id) { return alertEngine_->GetElementText(id); });
            if (rows) {
                for (qsizetype i = 0; i < codes.size(); ++i) {
                    const Watch::Listed& l = (*rows)[static_cast<size_t>(i)];
                    // A code that is not on the page says nothing this minute.
                    if (l.state == Watch::Listed::State::Ok)
                        SeePrice(codes[i], l.figures.priceValue, false);
                }
                // The list's codes among them feed the tray's tip.
                SeeWatchRows(lower, *rows);
            }
            if (!rows) {
                // A portal that knows no list (an older one) is asked one
                // page per code from now on; a network that is down waits
                // for the next minute.
                if (alertEngine_->NetworkDown()) return alertQueue_.clear();
                alertsByList_ = false;
                return NextAlertRequest();
            }
            alertQueue_.clear();
            // From 09:45 on, figures of another day than today: no trading
            // today, and no more quiet checks until the next session.
            for (const QByteArray& c : lower) {
                if (NoteSessionDateOf(*alertEngine_, (c + "_date").constData())) {
                    ScheduleAlerts();
                    break;
                }
            }
        });
    };
    alertEngine_->Navigate(
        Codec::FromGbk("http://" + quoteHosts_.pageHost + Portal::ListPath(lower)));
}

namespace
{
// The alerts as a table: code, upper and lower level, one empty row to add.
class AlertsDialog : public QDialog
{
public:
    AlertsDialog(QWidget* parent, const std::map<QByteArray, Alerts::Watch>& alerts)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("AlertsDialog"));
        setWindowTitle(QStringLiteral("价格提醒"));
        setFont(Fonts::Window());
        auto* v = new QVBoxLayout(this);
        auto* note = new QLabel(QStringLiteral("提醒会在交易时段每分钟查询一次"), this);
        v->addWidget(note);
        if (alerts.size() > static_cast<size_t>(Alerts::kMostAsked)) {
            // Said where it is decided: the codes past the first ones wait.
            auto* cap = new QLabel(QStringLiteral("最多查询前 %1 个代码，其余 %2 个不会查询")
                                       .arg(Alerts::kMostAsked)
                                       .arg(alerts.size() - Alerts::kMostAsked),
                                   this);
            cap->setObjectName(QStringLiteral("AlertsCap"));
            v->addWidget(cap);
        }
        table = new QTableWidget(0, 3, this);
        table->setObjectName(QStringLiteral("AlertsTable"));
        table->setHorizontalHeaderLabels(
            {QStringLiteral("代码"), QStringLiteral("上限"), QStringLiteral("下限")});
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        for (const auto& [code, watch] : alerts) {
            const Alerts::Levels& l = watch.levels();
            AddRow(QString::fromLatin1(code),
                   l.upper ? Alerts::LevelText(code, *l.upper) : QString(),
                   l.lower ? Alerts::LevelText(code, *l.lower) : QString());
        }
        AddRow({}, {}, {});
        connect(table, &QTableWidget::cellChanged, this, [this](int row) {
            if (row == table->rowCount() - 1) AddRow({}, {}, {}); // always one to fill
        });
        v->addWidget(table);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        v->addWidget(buttons);
        resize(320, 240);
    }
    // Each row with a code and at least one level, as [Alerts] values.
    std::map<QByteArray, QByteArray> Values() const
    {
        std::map<QByteArray, QByteArray> out;
        auto cell = [this](int r, int c) {
            const QTableWidgetItem* i = table->item(r, c);
            return i ? i->text().trimmed().toLatin1() : QByteArray();
        };
        for (int r = 0; r < table->rowCount(); ++r) {
            const QByteArray code = cell(r, 0);
            if (code.isEmpty()) continue;
            if (const auto l = Alerts::Parse(cell(r, 1) + ',' + cell(r, 2)))
                out[code] = Alerts::Format(*l);
        }
        return out;
    }
    QTableWidget* table;

private:
    void AddRow(const QString& code, const QString& upper, const QString& lower)
    {
        const QSignalBlocker quiet(table);
        const int r = table->rowCount();
        table->insertRow(r);
        table->setItem(r, 0, new QTableWidgetItem(code));
        table->setItem(r, 1, new QTableWidgetItem(upper));
        table->setItem(r, 2, new QTableWidgetItem(lower));
    }
};
} // namespace

void TFrm_Main::N_AlertsClick()
{
    AlertsDialog dialog(this, alerts_);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::map<QByteArray, QByteArray> values = dialog.Values();
    // One line per code; a code no longer listed keeps its line, empty. The
    // alerts in force are then what the file holds, also after a failed write.
    try {
        for (const auto& [code, watch] : alerts_)
            if (!values.count(code)) WriteSetting("Alerts", code.constData(), QByteArray());
        for (const auto& [code, value] : values)
            if (!alerts_.count(code) || Alerts::Format(alerts_.at(code).levels()) != value)
                WriteSetting("Alerts", code.constData(), value);
    } catch (...) {
        LoadOfficeSettings(IniFile::ReadHead(IniPath()));
        ScheduleAlerts();
        throw;
    }
    LoadOfficeSettings(IniFile::ReadHead(IniPath()));
    AlertTick();
}
