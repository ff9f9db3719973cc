// The watch list (自选): its dialog, and the note that shows it in the text
// area's place, asked for in one list page.
#include "board/Board.h"
#include "frame/EventHook.h"
#include "frame/Main.h"
#include "portal/BuiltInAccess.h"
#include "portal/PageForm.h"
#include "portal/Source.h"
#include "quote/Alias.h"
#include "quote/RefreshClock.h"
#include "session/AlertMonitor.h"
#include "session/QuoteSession.h"
#include "settings/IniFile.h"
#include "text/Codec.h"
#include "tray/TrayIcon.h"
#include "widgets/Fonts.h"
#include "widgets/MessageSeam.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// A list page that has not ended by then is given up until the next turn.
constexpr int kWatchTransferMs = 20 * 1000;
} // namespace

void TFrm_Main::LoadWatchSettings(const QByteArray& content)
{
    watch_ = Watch::FromSection(IniFile::Section(content, "Watch"));
    const IniFile::Index ini(content);
    watchSort_ = Watch::SortOf(ini.Find("WatchView", "Sort").value_or("order"));
    watchTray_ = ini.Find("WatchView", "Tray").value_or("0").trimmed() == "1";
    if (watchSortGroup_)
        for (QAction* a : watchSortGroup_->actions())
            a->setChecked(a->data().toByteArray() == Watch::SortText(watchSort_));
    if (watchTrayAction) watchTrayAction->setChecked(watchTray_);
}

bool TFrm_Main::WatchShown() const
{
    return WatchNote && !WatchNote->isHidden();
}

void TFrm_Main::InstallWatchKeyGuard()
{
    auto* hook = new EventHook(this, [this](QObject*, QEvent* event) {
        const auto type = event->type();
        if (type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F4) return false;
        if (type == QEvent::KeyRelease) {
            watchKeyReleasedAt_ = key->timestamp();
            return false;
        }
        // A repeat: marked so, or a press at the very moment of a release
        // (the server's repeat, split in two).
        const bool repeat =
            key->isAutoRepeat() || (watchKeyReleasedAt_ && key->timestamp() == watchKeyReleasedAt_);
        if (repeat) {
            watchKeyRepeat_ = true;
            // Only for the shortcut this press is about to trigger.
            QTimer::singleShot(0, this, [this] { watchKeyRepeat_ = false; });
        }
        return false;
    });
    hook->Watch(qApp);
}

void TFrm_Main::onWatchNote()
{
    if (watchKeyRepeat_) {
        watchKeyRepeat_ = false;
        watchNoteAction->setChecked(WatchShown()); // the tick Qt has just changed
        return;
    }
    noteHeldByHideAll_ = false; // the user's own choice now
    ShowWatch(watchNoteAction->isChecked());
}

void TFrm_Main::ShowWatch(bool shown)
{
    watchNoteAction->setChecked(shown);
    if (shown == WatchShown()) return;
    // The user's text stays in its own editor, hidden: its text, cursor,
    // scroll position, undo history and modified state are not touched.
    const bool hadFocus = Memo1->hasFocus() || WatchNote->hasFocus();
    if (shown) {
        WatchNote->setFont(Memo1->font());
        Memo1->hide();
        WatchNote->show();
        if (hadFocus) WatchNote->setFocus();
        ShowWatchText();
        WatchRequest();
    } else {
        watchTimer_->stop();
        WatchNote->hide();
        Memo1->show();
        if (hadFocus) Memo1->setFocus();
    }
    // Nothing that changes text reaches the hidden one.
    for (QAction* a : {N12, N11, N13})
        a->setEnabled(!shown);
}

void TFrm_Main::WatchRequest()
{
    if (!WatchShown() || closed_) return;
    if (watch_.empty()) return ShowWatchText();
    if (watchAsking_) return;
    if (!watchEngine_) {
        watchEngine_ = quotes_->NewEngine(kWatchTransferMs);
    }
    watchAsked_.clear();
    for (const Watch::Holding& h : watch_) {
        const QByteArray c = h.code.trimmed().toLower();
        if (!watchAsked_.contains(c)) watchAsked_ << c;
        if (watchAsked_.size() >= Watch::kMostCodes) break;
    }
    watchAsking_ = true;
    // The engine's own timeout waits for silence only: a page sent a byte at
    // a time would keep the note waiting for ever.
    watchDeadline_->start(watchDeadlineMs_);
    watchEngine_->OnComplete = [this] {
        // Runs inside the engine's own handler: the page is read after it.
        QTimer::singleShot(0, this, [this] { Guard([this] { WatchAnswered(); }); });
    };
    watchEngine_->Navigate(
        Codec::FromGbk("http://" + quotes_->Hosts().pageHost + Portal::ListPath(watchAsked_)));
}

void TFrm_Main::WatchAnswered()
{
    if (!watchAsking_) return;
    watchAsking_ = false;
    watchDeadline_->stop();
    if (closed_) return;
    const auto rows = Watch::ReadList(
        watchAsked_, [this](const QByteArray& id) { return watchEngine_->GetElementText(id); });
    bool good = false;
    watchTrouble_.clear();
    if (!rows) {
        // A failed transfer says so in the total line, quietly: no box.
        bool failed = false;
        QByteArray html;
        try {
            html = watchEngine_->GetPageHtml();
        } catch (const std::exception&) {
            failed = true;
        }
        // A page with no list on it: a portal that knows no list page.
        watchNoList_ = !failed && !watchEngine_->NetworkDown() && !html.isEmpty();
        if (watchEngine_->NetworkDown())
            watchTrouble_ = QStringLiteral("无法连接");
        else if (failed)
            watchTrouble_ = QStringLiteral("行情源拒绝");
        // The sources rest after failures: the next ask waits as long.
        watchRetryS_ = watchEngine_->RetryAfterS();
        if (!watchTrouble_.isEmpty() && watchRetryS_ > 0)
            watchTrouble_ += QStringLiteral("，%1 秒后再试").arg(watchRetryS_);
    } else {
        watchNoList_ = false;
        watchRetryS_ = 0;
        for (const Watch::Listed& l : *rows)
            good = good || l.state != Watch::Listed::State::Failed;
        SeeWatchRows(watchAsked_, *rows);
        quotes_->NoteSessionDate(Watch::ListSessionDate(watchAsked_, *rows));
    }
    watchGrey_ = !good;
    if (good) {
        const QDateTime now = quotes_->BeijingNow();
        QDate newest;
        for (const Watch::Figures& f : std::as_const(watchFigures_))
            if (f.date.isValid() && (!newest.isValid() || f.date > newest)) newest = f.date;
        // Figures of another day are that session's close: its date, and
        // not the time they were asked at, which would make a trade time
        // that never was ("2027-01-04 07:17:02" on Tuesday morning).
        watchStamp_ = newest.isValid() && newest != now.date()
                          ? newest.toString(Qt::ISODate) + QStringLiteral(" 收盘")
                          : now.time().toString(QStringLiteral("HH:mm:ss"));
    }
    ShowWatchText();
    ScheduleWatch();
}

void TFrm_Main::WatchTimedOut()
{
    if (!watchAsking_) return;
    watchAsking_ = false;
    watchEngine_->Navigate(QStringLiteral("about:blank")); // the page is given up
    watchGrey_ = true;
    watchTrouble_ = QStringLiteral("无回应");
    ShowWatchText();
    ScheduleWatch();
}

void TFrm_Main::SeeWatchRows(const QList<QByteArray>& lower, const std::vector<Watch::Listed>& rows)
{
    for (qsizetype i = 0; i < lower.size() && i < static_cast<qsizetype>(rows.size()); ++i) {
        const Watch::Listed& l = rows[static_cast<size_t>(i)];
        if (l.state == Watch::Listed::State::Ok) {
            watchFigures_.insert(lower[i], l.figures);
            watchUnknown_.remove(lower[i]);
        } else if (l.state == Watch::Listed::State::Unknown) {
            watchFigures_.remove(lower[i]);
            watchUnknown_.insert(lower[i]);
        }
        // A code that failed this time keeps the figures it had.
    }
    ShowTrayHint();
}

std::vector<Watch::Row> TFrm_Main::WatchRows() const
{
    std::vector<Watch::Row> rows;
    for (const Watch::Holding& h : watch_) {
        const QByteArray c = h.code.trimmed().toLower();
        Watch::Row r{h, std::nullopt, watchUnknown_.contains(c)};
        if (const auto it = watchFigures_.constFind(c); it != watchFigures_.constEnd())
            r.figures = *it;
        rows.push_back(r);
        if (static_cast<int>(rows.size()) >= Watch::kMostCodes) break;
    }
    return Watch::Sorted(std::move(rows), watchSort_);
}

void TFrm_Main::ShowWatchText()
{
    if (!WatchNote) return;
    QString text;
    if (watch_.empty()) {
        text = QStringLiteral("自选股为空：设置 → 自选股… 添加代码\n");
    } else {
        text = Watch::NoteText(
            WatchRows(),
            [this](const QByteArray& code, const QString& name) { return ShownName(code, name); },
            watchTrouble_.isEmpty() ? watchStamp_
            : watchStamp_.isEmpty() ? watchTrouble_
                                    : watchStamp_ + QStringLiteral("  ") + watchTrouble_,
            office_);
        if (watch_.size() > static_cast<size_t>(Watch::kMostCodes))
            text += QStringLiteral("只显示前 %1 个代码\n").arg(Watch::kMostCodes);
        if (watchNoList_) text += QStringLiteral("行情门户不提供自选列表\n");
    }
    // A failed request leaves the last figures, in the disabled text's colour.
    QPalette pal = WatchNote->palette();
    pal.setColor(QPalette::Text,
                 watchGrey_ ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                            : QApplication::palette().color(QPalette::Text));
    WatchNote->setPalette(pal);
    if (WatchNote->toPlainText() == text) return;
    const int v = WatchNote->verticalScrollBar()->value();
    const int h = WatchNote->horizontalScrollBar()->value();
    WatchNote->setPlainText(text);
    WatchNote->verticalScrollBar()->setValue(v);
    WatchNote->horizontalScrollBar()->setValue(h);
}

void TFrm_Main::ScheduleWatch()
{
    watchTimer_->stop();
    if (!WatchShown() || closed_ || !isVisible() || isMinimized() || watch_.empty()) return;
    const qint64 seconds = quotes_->RefreshSeconds();
    if (seconds <= 0) return; // with the refresh off: when shown and on 刷新 only
    // A fifth of a second past the interval: the portal's answers, kept for
    // 5 seconds, have expired.
    const qint64 interval = std::max<qint64>(seconds, watchRetryS_) * 1000 + 200;
    const QDateTime due = quotes_->BeijingNow().addMSecs(interval);
    const qint64 wait =
        interval + Refresh::UntilAllowed(due, watchClosingDone_, quotes_->Holiday());
    // Far waits are measured again each hour: a clock set forward is followed.
    watchTimer_->start(static_cast<int>(std::min<qint64>(wait, 3600 * 1000)));
}

void TFrm_Main::WatchTick()
{
    const QDateTime now = quotes_->BeijingNow();
    if (Refresh::UntilAllowed(now, watchClosingDone_, quotes_->Holiday()) > 0)
        return ScheduleWatch();
    if (Refresh::InClosingWindow(now)) watchClosingDone_ = now.date();
    WatchRequest();
}

// ---- the quiet check's share: the tray tip ----

bool TFrm_Main::WatchTipWanted() const
{
    return watchTray_ && !watch_.empty() && !closed_ && TrayIcon && TrayIcon->Shown() &&
           !isVisible();
}

QList<QByteArray> TFrm_Main::WatchQuietCodes() const
{
    QList<QByteArray> codes;
    if (WatchTipWanted())
        for (const Watch::Holding& h : watch_)
            codes << h.code;
    return codes;
}

void TFrm_Main::ShowTrayHint()
{
    if (!TrayIcon) return;
    // Hidden, the icon's tip names nothing.
    if (AllHidden()) return TrayIcon->SetHint(QString());
    QString hint = monitor_->Marks().isEmpty() ? QString() : windowTitle();
    if (watchTray_) {
        // Room for the mark's "*" too.
        const QString tip = Watch::TrayTip(
            WatchRows(),
            [this](const QByteArray& code, const QString& name) {
                const QString demo = QString::fromUtf8(Portal::kDemoMark);
                const QString plain = name.startsWith(demo) ? name.mid(demo.size()) : name;
                return Alias::Of(aliases_, code, plain);
            },
            Watch::kTipMost - (monitor_->Marks().isEmpty() ? 0 : 1));
        if (!tip.isEmpty())
            hint = (monitor_->Marks().isEmpty() ? QString() : QStringLiteral("*")) + tip;
    }
    TrayIcon->SetHint(hint);
}

// ---- the menus ----

void TFrm_Main::onWatchSort(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->actionGroup() != watchSortGroup_) return;
    const Watch::Sort before = watchSort_;
    watchSort_ = Watch::SortOf(item->data().toByteArray());
    WriteChoice(watchSortGroup_, Watch::SortText(before), "WatchView", "Sort",
                Watch::SortText(watchSort_), [&] { watchSort_ = before; });
    ShowWatchText();
    ShowTrayHint();
}

void TFrm_Main::onWatchTray()
{
    WriteTick(watchTrayAction, watchTray_, "WatchView", "Tray");
    ShowTrayHint();
}

void TFrm_Main::SetWatchList(const std::vector<Watch::Holding>& holdings,
                             const std::map<QByteArray, QByteArray>& alerts)
{
    // Only what the dialog changed is written, into the file as it is on
    // disk now, in one replacement: a line edited by hand meanwhile stays
    // as it was written, unless the dialog changed that code too. The lines
    // of codes in the list before or after change are the list's; any other
    // line of [Watch] (a comment, a line that does not read) stays.
    auto lower = [](const QByteArray& c) { return c.trimmed().toLower(); };
    std::map<QByteArray, Watch::Holding> before;
    QList<QByteArray> beforeOrder, afterOrder;
    for (const Watch::Holding& h : watch_) {
        before[lower(h.code)] = h;
        beforeOrder << lower(h.code);
    }
    QSet<QByteArray> owned(beforeOrder.begin(), beforeOrder.end());
    bool added = false;
    for (const Watch::Holding& h : holdings) {
        afterOrder << lower(h.code);
        owned << lower(h.code);
        added = added || !before.count(lower(h.code));
    }
    QList<QByteArray> kept = beforeOrder; // the codes that stay, in the old order
    kept.removeIf([&](const QByteArray& c) { return !afterOrder.contains(c); });
    // Changed as the dialog shows values: a value it showed rounded and
    // gave back the same is unchanged.
    auto changed = [&](const Watch::Holding& h) {
        const auto it = before.find(lower(h.code));
        return it == before.end() || Watch::FormatValue(it->second) != Watch::FormatValue(h);
    };
    std::vector<std::pair<QByteArray, QByteArray>> alertChanges;
    for (const auto& [code, value] : alerts) {
        const auto it = monitor_->Watches().find(code);
        const QByteArray now =
            it == monitor_->Watches().end() ? QByteArray() : Alerts::Format(it->second.levels());
        if (now != value) alertChanges.emplace_back(code, value);
    }
    try {
        IniFile::Edit(IniPath(), [&](IniFile::Editor& e) {
            if (!added && kept == afterOrder) {
                // The same codes in the same order, some changed or gone.
                for (const Watch::Holding& h : holdings)
                    if (changed(h)) e.Put("Watch", h.code, Watch::FormatValue(h));
                for (const QByteArray& c : beforeOrder)
                    if (!afterOrder.contains(c))
                        e.PutKeys("Watch", {},
                                  [&](const QByteArray& key) { return key.toLower() == c; });
            } else {
                // Moved or added: the list's lines anew, the unchanged ones
                // with what the file holds for them now.
                QHash<QByteArray, std::pair<QByteArray, QByteArray>> onDisk;
                for (const auto& [k, v] : IniFile::Section(e.Text(), "Watch"))
                    if (!onDisk.contains(k.toLower())) onDisk.insert(k.toLower(), {k, v});
                QList<std::pair<QByteArray, QByteArray>> lines;
                for (const Watch::Holding& h : holdings) {
                    const auto it = onDisk.constFind(lower(h.code));
                    lines.append(!changed(h) && it != onDisk.constEnd()
                                     ? *it
                                     : std::pair{h.code.trimmed(), Watch::FormatValue(h)});
                }
                e.PutKeys("Watch", lines,
                          [&](const QByteArray& key) { return owned.contains(key.toLower()); });
            }
            for (const auto& [code, value] : alertChanges)
                e.Put("Alerts", code, value);
        });
    } catch (...) {
        const QByteArray content = IniFile::ReadHead(IniPath());
        LoadWatchSettings(content);
        LoadOfficeSettings(content);
        ShowWatchText();
        monitor_->Schedule();
        throw;
    }
    const QByteArray content = IniFile::ReadHead(IniPath());
    LoadWatchSettings(content);
    LoadOfficeSettings(content);
    ShowWatchText();
    WatchRequest();
    monitor_->Tick();
}

namespace
{
// A cell's editor that takes only what the column may hold.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        auto* edit =
            qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!edit) return nullptr;
        if (index.column() == 0) {
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("(?:[sS][hHzZ]|[bB][jJ])?[0-9]{0,6}")), edit));
        } else {
            auto* v = new QDoubleValidator(0, 1e12, 3, edit);
            v->setNotation(QDoubleValidator::StandardNotation);
            v->setLocale(QLocale::c());
            edit->setValidator(v);
        }
        return edit;
    }
};

// The list as a table: 代码, 名称 (from the last answer), 持仓, 成本 and the
// alert's 上限 and 下限; always one empty row to add to.
class WatchDialog : public QDialog
{
public:
    enum { Code, Name, Quantity, Cost, Upper, Lower, Columns };

    WatchDialog(QWidget* parent, const std::vector<Watch::Holding>& list,
                const std::function<QString(const QByteArray&)>& nameOf,
                const std::map<QByteArray, Alerts::Watch>& alerts)
        : QDialog(parent), nameOf_(nameOf)
    {
        setObjectName(QStringLiteral("WatchDialog"));
        setWindowTitle(QStringLiteral("自选股"));
        setFont(Fonts::Window());
        auto* v = new QVBoxLayout(this);
        table = new QTableWidget(0, Columns, this);
        table->setObjectName(QStringLiteral("WatchTable"));
        table->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称"),
                                          QStringLiteral("持仓"), QStringLiteral("成本"),
                                          QStringLiteral("上限"), QStringLiteral("下限")});
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->setItemDelegate(new CellDelegate(table));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (const Watch::Holding& h : list) {
            QString upper, lower;
            if (const auto it = alerts.find(h.code); it != alerts.end()) {
                const Alerts::Levels& l = it->second.levels();
                if (l.upper) upper = Alerts::LevelText(h.code, *l.upper);
                if (l.lower) lower = Alerts::LevelText(h.code, *l.lower);
            }
            AddRow(h, upper, lower);
        }
        AddRow({}, {}, {});
        // 名称 is filled in, never typed: Tab from 代码 goes on to 持仓, and
        // Shift+Tab from 持仓 back to 代码.
        connect(table, &QTableWidget::currentCellChanged, this,
                [this](int row, int column, int, int previousColumn) {
                    if (column != Name || row < 0) return;
                    const QSignalBlocker quiet(table);
                    table->setCurrentCell(row, previousColumn > Name ? Code : Quantity);
                });
        connect(table, &QTableWidget::cellChanged, this, [this](int row, int column) {
            if (column == Code) {
                const QSignalBlocker quiet(table);
                table->item(row, Name)->setText(nameOf_(Text(row, Code).toLatin1()));
            }
            if (row == table->rowCount() - 1 && !Text(row, column).isEmpty())
                AddRow({}, {}, {}); // always one to fill
        });
        v->addWidget(table);

        auto* tools = new QHBoxLayout;
        auto button = [&](const char* name, const char* caption, auto handler) {
            auto* b = new QPushButton(QString::fromUtf8(caption), this);
            b->setObjectName(QLatin1String(name));
            b->setAutoDefault(false);
            connect(b, &QPushButton::clicked, this, handler);
            tools->addWidget(b);
        };
        button("WatchUp", "上移", [this] { Move(-1); });
        button("WatchDown", "下移", [this] { Move(+1); });
        button("WatchRemove", "删除", [this] { Remove(); });
        button("WatchPaste", "粘贴", [this] { Paste(QApplication::clipboard()->text()); });
        button("WatchCopy", "复制",
               [this] { QApplication::clipboard()->setText(Watch::ExportText(Holdings())); });
        v->addLayout(tools);
        message = new QLabel(this);
        message->setObjectName(QStringLiteral("WatchMessage"));
        v->addWidget(message);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            // A quantity or cost that no holding has is said, not dropped.
            for (int r = 0; r < table->rowCount(); ++r) {
                const QByteArray code = Text(r, Code).toLatin1();
                if (code.isEmpty() || !Board::Read(code) ||
                    Watch::ParseValue(code, Text(r, Quantity).toLatin1() + ',' +
                                                Text(r, Cost).toLatin1()))
                    continue;
                message->setText(
                    QStringLiteral("第 %1 行：持仓须为 0 至 1e12，成本须为 0 至 100000").arg(r + 1));
                table->setCurrentCell(r, Quantity);
                return;
            }
            // An upper level below the lower one would mark the code at
            // every price.
            for (int r = 0; r < table->rowCount(); ++r) {
                if (Text(r, Code).isEmpty()) continue;
                const auto l =
                    Alerts::Parse(Text(r, Upper).toLatin1() + ',' + Text(r, Lower).toLatin1());
                if (!l || !l->upper || !l->lower || *l->upper > *l->lower) continue;
                message->setText(QStringLiteral("第 %1 行：上限须高于下限").arg(r + 1));
                table->setCurrentCell(r, Upper);
                return;
            }
            if (Holdings().size() > static_cast<size_t>(Watch::kMostCodes)) {
                message->setText(QStringLiteral("自选股最多 %1 个代码，请删除 %2 个")
                                     .arg(Watch::kMostCodes)
                                     .arg(Holdings().size() - Watch::kMostCodes));
                return;
            }
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        v->addWidget(buttons);
        resize(480, 320);
    }

    // The rows with a code, in their order; a code twice counts once.
    std::vector<Watch::Holding> Holdings() const
    {
        std::vector<Watch::Holding> out;
        QSet<QByteArray> seen;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QByteArray code = Text(r, Code).toLatin1();
            if (code.isEmpty() || !Board::Read(code) || seen.contains(code.toLower())) continue;
            seen << code.toLower();
            if (const auto h = Watch::ParseValue(code, Text(r, Quantity).toLatin1() + ',' +
                                                           Text(r, Cost).toLatin1()))
                out.push_back(*h);
        }
        return out;
    }
    // Every listed code's alert value ("1400,", "" for none).
    std::map<QByteArray, QByteArray> AlertValues() const
    {
        std::map<QByteArray, QByteArray> out;
        for (int r = 0; r < table->rowCount(); ++r) {
            const QByteArray code = Text(r, Code).toLatin1();
            if (code.isEmpty() || out.count(code)) continue;
            const auto l =
                Alerts::Parse(Text(r, Upper).toLatin1() + ',' + Text(r, Lower).toLatin1());
            out[code] = l ? Alerts::Format(*l) : QByteArray();
        }
        return out;
    }
    // Lines from the clipboard, after the rows there are.
    // Lines from the clipboard, after the rows there are, as many as the
    // list may hold; a clipboard larger than any list is read in part.
    void Paste(QString text)
    {
        const bool cut = text.size() > kPasteMost;
        if (cut)
            text.truncate(std::max<qsizetype>(0, text.lastIndexOf(QLatin1Char('\n'), kPasteMost)));
        Watch::Imported got = Watch::ParseImport(text);
        // A code already listed (or twice in what is pasted) is said, not
        // added as a row that 确定 would drop.
        QSet<QByteArray> listed;
        for (int r = 0; r < table->rowCount(); ++r)
            if (!Text(r, Code).isEmpty()) listed << Text(r, Code).toLatin1().toLower();
        int already = 0;
        std::erase_if(got.holdings, [&](const Watch::Holding& h) {
            const QByteArray c = h.code.trimmed().toLower();
            if (!listed.contains(c)) {
                listed << c;
                return false;
            }
            ++already;
            return true;
        });
        const int room = std::max(0, Watch::kMostCodes - (table->rowCount() - 1));
        const int taken = std::min(room, static_cast<int>(got.holdings.size()));
        table->removeRow(table->rowCount() - 1); // the empty row goes last again
        for (int i = 0; i < taken; ++i)
            AddRow(got.holdings[static_cast<size_t>(i)], {}, {});
        AddRow({}, {}, {});
        QString said = QStringLiteral("已粘贴 %1 行").arg(taken);
        if (got.skipped) {
            QStringList quoted;
            for (const QString& l : std::as_const(got.skippedLines))
                quoted << QStringLiteral("“%1”").arg(l);
            said += QStringLiteral("，跳过 %1 行（不是代码或数字）：%2%3")
                        .arg(got.skipped)
                        .arg(quoted.join(QStringLiteral("、")))
                        .arg(got.skipped > quoted.size() ? QStringLiteral("等") : QString());
        }
        if (already) said += QStringLiteral("，%1 个代码已在列表中").arg(already);
        if (taken < static_cast<int>(got.holdings.size()))
            said += QStringLiteral("，自选股最多 %1 个代码，其余 %2 行未粘贴")
                        .arg(Watch::kMostCodes)
                        .arg(got.holdings.size() - static_cast<size_t>(taken));
        if (cut) said += QStringLiteral("（剪贴板只读取前 %1 KB）").arg(kPasteMost / 1024);
        message->setText(said);
    }
    static constexpr qsizetype kPasteMost = 256 * 1024; // a full list is under 4 KB

    QTableWidget* table;
    QLabel* message;

private:
    QString Text(int r, int c) const
    {
        const QTableWidgetItem* i = table->item(r, c);
        return i ? i->text().trimmed() : QString();
    }
    void AddRow(const Watch::Holding& h, const QString& upper, const QString& lower)
    {
        const QSignalBlocker quiet(table);
        const int r = table->rowCount();
        table->insertRow(r);
        auto number = [](const std::optional<double>& v) {
            return v ? QString::number(*v, 'g', 12) : QString();
        };
        const QString cells[Columns] = {QString::fromLatin1(h.code),
                                        h.code.isEmpty() ? QString() : nameOf_(h.code),
                                        number(h.quantity),
                                        number(h.cost),
                                        upper,
                                        lower};
        for (int c = 0; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == Name) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(r, c, item);
        }
    }
    void Move(int by)
    {
        const int r = table->currentRow();
        const int to = r + by;
        // The empty last row stays last.
        if (r < 0 || to < 0 || r >= table->rowCount() - 1 || to >= table->rowCount() - 1) return;
        const QSignalBlocker quiet(table);
        for (int c = 0; c < Columns; ++c) {
            QTableWidgetItem* a = table->takeItem(r, c);
            QTableWidgetItem* b = table->takeItem(to, c);
            table->setItem(r, c, b);
            table->setItem(to, c, a);
        }
        table->setCurrentCell(to, table->currentColumn());
    }
    void Remove()
    {
        const int r = table->currentRow();
        if (r < 0 || r >= table->rowCount() - 1) return;
        table->removeRow(r);
    }
    std::function<QString(const QByteArray&)> nameOf_;
};
} // namespace

void TFrm_Main::onWatchList()
{
    if (BringBackHeldDialog()) return;
    WatchDialog dialog(
        this, watch_,
        [this](const QByteArray& code) {
            const auto it = watchFigures_.constFind(code.trimmed().toLower());
            return it == watchFigures_.constEnd() ? QString() : ShownName(code, it->name);
        },
        monitor_->Watches());
    dialog.setWindowModality(Qt::WindowModal); // the tray icon still answers
    if (dialog.exec() != QDialog::Accepted) return;
    // Alerts of codes that left the list stay as they were: the alerts'
    // own dialog has them.
    SetWatchList(dialog.Holdings(), dialog.AlertValues());
}
