// The quiet price alerts: a request a minute in the trading sessions for the
// codes with levels (and the watch list's when the tray shows it), whose
// only trace is the editor's own unsaved-changes mark in the caption.
#include "browser/NetPageEngine.h"
#include "frame/Main.h"
#include "portal/BuiltInAccess.h"
#include "portal/PageForm.h"
#include "portal/Source.h"
#include "quote/RefreshClock.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "tray/TrayIcon.h"
#include "widgets/Fonts.h"

#include <QAction>
#include <QApplication>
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

void TFrm_Main::onAlertsDialog()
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
