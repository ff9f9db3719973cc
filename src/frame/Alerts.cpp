// The quiet price alerts as the window shows them: their only trace is the
// editor's own unsaved-changes mark in the caption (the checks themselves
// are the session's alert monitor's), and their dialog.
#include "frame/Main.h"
#include "session/AlertMonitor.h"
#include "settings/IniFile.h"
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

void TFrm_Main::ShowAlertMark()
{
    // The form's caption, with or without the editor's unsaved mark.
    QString caption = windowTitle();
    if (caption.startsWith(QLatin1Char('*'))) caption.remove(0, 1);
    const QString title = monitor_->Marks().isEmpty() ? caption : QLatin1Char('*') + caption;
    if (windowTitle() != title) setWindowTitle(title);
    ShowTrayHint();
    if (WatchShown()) ShowWatchText(); // the crossed code's row is marked
}

void TFrm_Main::ClearAlertMark()
{
    monitor_->ClearMarks();
    ShowAlertMark();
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
    if (BringBackHeldDialog()) return;
    const std::map<QByteArray, Alerts::Watch>& alerts = monitor_->Watches();
    AlertsDialog dialog(this, alerts);
    dialog.setWindowModality(Qt::WindowModal); // the tray icon still answers
    if (dialog.exec() != QDialog::Accepted) return;
    const std::map<QByteArray, QByteArray> values = dialog.Values();
    // One line per code; a code no longer listed keeps its line, empty. The
    // alerts in force are then what the file holds, also after a failed write.
    // One replacement of the file for one 确定, made against the file as it
    // is now: lines the dialog did not change stay as they were written.
    try {
        IniFile::Edit(IniPath(), [&](IniFile::Editor& e) {
            for (const auto& [code, watch] : alerts)
                if (!values.count(code)) e.Put("Alerts", code, QByteArray());
            for (const auto& [code, value] : values)
                if (!alerts.count(code) || Alerts::Format(alerts.at(code).levels()) != value)
                    e.Put("Alerts", code, value);
        });
    } catch (...) {
        LoadOfficeSettings(IniFile::ReadHead(IniPath()));
        monitor_->Schedule();
        throw;
    }
    LoadOfficeSettings(IniFile::ReadHead(IniPath()));
    monitor_->Tick();
}
