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
#include <QComboBox>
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
    watchGroups_ = Watch::ReadGroups(
        [&](const QByteArray& section) { return IniFile::Section(content, section); });
    const IniFile::Index ini(content);
    watchSort_ = Watch::SortOf(ini.Find("WatchView", "Sort").value_or("order"));
    watchTray_ = ini.Find("WatchView", "Tray").value_or("0").trimmed() == "1";
    watchTrayAll_ = ini.Find("WatchView", "TrayAll").value_or("0").trimmed() == "1";
    if (watchSortGroup_)
        for (QAction* a : watchSortGroup_->actions())
            a->setChecked(a->data().toByteArray() == Watch::SortText(watchSort_));
    if (watchTrayAction) watchTrayAction->setChecked(watchTray_);
    if (watchTrayAllAction) watchTrayAllAction->setChecked(watchTrayAll_);
}

bool TFrm_Main::WatchEmpty() const
{
    for (const Watch::Group& g : watchGroups_)
        if (!g.holdings.empty()) return false;
    return true;
}

// isHidden() tells whether the note itself was hidden, whatever the main window does. With the
// window in the tray the note therefore still counts as shown, and N14Click can ask for new
// figures on return. Code that needs the window on screen tests isVisible() as well, as
// ScheduleWatch does.
bool TFrm_Main::WatchShown() const
{
    return WatchNote && !WatchNote->isHidden();
}

// Holding F4 down would switch the note on and off with each repeat. The hook sits on the
// application and sees ShortcutOverride, which Qt sends before it triggers a shortcut, so
// watchKeyRepeat_ is set by the time onWatchNote runs. It only observes: every path returns false
// and the event goes on.
void TFrm_Main::InstallWatchKeyGuard()
{
    auto* hook = new EventHook(this, [this](QObject*, QEvent* event) {
        const auto type = event->type();
        if (type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F4) return false;
        if (type == QEvent::KeyRelease) {
            // Kept for the comparison with the next press: a release and a press both stamped 5000
            // are one held key, while a press stamped 5040 is a new one. Zero means that no
            // release has been seen yet.
            watchKeyReleasedAt_ = key->timestamp();
            return false;
        }
        // A repeat: marked so, or a press at the very moment of a release
        // (the server's repeat, split in two).
        const bool repeat =
            key->isAutoRepeat() || (watchKeyReleasedAt_ && key->timestamp() == watchKeyReleasedAt_);
        if (repeat) {
            // onWatchNote uses the flag up. The zero timer clears it when no shortcut follows, or
            // the next click on the menu item would be taken for a repeat.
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
    if (WatchEmpty()) return ShowWatchText();
    if (watchAsking_) return;
    if (!watchEngine_) {
        watchEngine_ = quotes_->NewEngine(kWatchTransferMs);
    }
    // One request for every group: a code in two is asked once.
    watchAsked_ = Watch::AskedCodes(watchGroups_);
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
        QTime newestTime;
        for (const Watch::Figures& f : std::as_const(watchFigures_))
            if (f.date == newest && f.time.isValid() &&
                (!newestTime.isValid() || f.time > newestTime))
                newestTime = f.time;
        // Figures of another day are that session's close: its date, and
        // not the time they were asked at, which would make a trade time
        // that never was ("2027-01-04 07:17:02" on Tuesday morning).
        watchStamp_ = Watch::Stamp(newest, newestTime, now);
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

// Merges one answer into what is known, keyed by the lower-case code. A good row also lifts the
// "unknown" mark and an unknown one drops the old figures, so a code is never left with both. The
// shorter of the two lists sets the limit.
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

std::vector<Watch::NoteGroup> TFrm_Main::WatchNoteGroups() const
{
    const QList<QByteArray> asked = Watch::AskedCodes(watchGroups_);
    const QSet<QByteArray> shown(asked.begin(), asked.end());
    QSet<QByteArray> marked;
    for (const QByteArray& m : monitor_->Marks())
        marked << m.trimmed().toLower();
    std::vector<Watch::NoteGroup> out;
    for (const Watch::Group& g : watchGroups_) {
        std::vector<Watch::Row> rows;
        for (const Watch::Holding& h : g.holdings) {
            const QByteArray c = h.code.trimmed().toLower();
            if (!shown.contains(c)) continue; // past the codes a list may ask
            Watch::Row r{h, std::nullopt, watchUnknown_.contains(c), marked.contains(c)};
            if (const auto it = watchFigures_.constFind(c); it != watchFigures_.constEnd())
                r.figures = *it;
            rows.push_back(r);
        }
        out.push_back({g.name, Watch::Sorted(std::move(rows), watchSort_)});
    }
    return out;
}

std::vector<Watch::Row> TFrm_Main::WatchRows() const
{
    std::vector<Watch::Row> rows;
    for (Watch::NoteGroup& g : WatchNoteGroups()) {
        rows.insert(rows.end(), g.rows.begin(), g.rows.end());
        if (!watchTrayAll_) break;
    }
    return rows;
}

void TFrm_Main::FitWatchText(const std::function<QString(Watch::Layout)>& textFor)
{
    // The width the text has: the note's, less its scroll bar (always
    // there) and the document's margins.
    const int avail = WatchNote->width() - 2 * WatchNote->frameWidth() -
                      WatchNote->verticalScrollBar()->sizeHint().width() -
                      2 * static_cast<int>(WatchNote->document()->documentMargin()) - 4;
    auto widest = [](const QString& text, const QFont& font) {
        const QFontMetrics fm(font);
        int w = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    };
    auto columns = [](const QString& text) {
        int c = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            c = std::max(c, Watch::ColumnWidth(line));
        return c;
    };
    QFont font = Memo1->font();
    QString text = textFor(Watch::Layout::OneLine);
    // The same width, font and widest line as last time: the same choice,
    // measured once and not at every refresh.
    const WatchFit key{avail, font.key(), columns(text)};
    if (!(key == watchFit_)) {
        watchFit_ = key;
        watchFitTwo_ = false;
        watchFitPx_ = 0;
        if (widest(text, font) > avail) {
            // Two lines a row, and the size down to a least that is still
            // read at a glance; past that it wraps.
            watchFitTwo_ = true;
            constexpr int kLeastPx = 14;
            const QString two = textFor(Watch::Layout::TwoLines);
            int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
            const int wide = widest(two, font);
            if (wide > avail) {
                // Widths grow with the size: one guess, then a step or two.
                px = std::max(kLeastPx, std::min(px - 1, px * avail / std::max(1, wide)));
                QFont f = font;
                f.setPixelSize(px);
                while (px > kLeastPx && widest(two, f) > avail)
                    f.setPixelSize(--px);
                watchFitPx_ = px;
            }
        }
    }
    if (watchFitTwo_) text = textFor(Watch::Layout::TwoLines);
    if (watchFitPx_ > 0) font.setPixelSize(watchFitPx_);
    if (WatchNote->font() != font) WatchNote->setFont(font);
    if (WatchNote->toPlainText() == text) return;
    const int v = WatchNote->verticalScrollBar()->value();
    WatchNote->setPlainText(text);
    WatchNote->verticalScrollBar()->setValue(v);
}

void TFrm_Main::ShowWatchText()
{
    if (!WatchNote) return;
    // A failed request leaves the last figures, in the disabled text's colour.
    QPalette pal = WatchNote->palette();
    pal.setColor(QPalette::Text,
                 watchGrey_ ? QApplication::palette().color(QPalette::Disabled, QPalette::Text)
                            : QApplication::palette().color(QPalette::Text));
    WatchNote->setPalette(pal);
    if (WatchEmpty())
        return FitWatchText(
            [](Watch::Layout) { return QStringLiteral("自选股为空：设置 → 自选股… 添加代码\n"); });
    const std::vector<Watch::NoteGroup> groups = WatchNoteGroups();
    QSet<QByteArray> codes;
    for (const Watch::Group& g : watchGroups_)
        for (const Watch::Holding& h : g.holdings)
            codes << h.code.trimmed().toLower();
    const QString stamp = watchTrouble_.isEmpty() ? watchStamp_
                          : watchStamp_.isEmpty() ? watchTrouble_
                                                  : watchStamp_ + QStringLiteral("  ") + watchTrouble_;
    FitWatchText([&](Watch::Layout layout) {
        QString text = Watch::NoteText(
            groups,
            [this](const QByteArray& code, const QString& name) { return ShownName(code, name); },
            Watch::NoteStyle{stamp, office_, layout});
        if (codes.size() > Watch::kMostCodes)
            text += QStringLiteral("只显示前 %1 个代码\n").arg(Watch::kMostCodes);
        if (watchNoList_) text += QStringLiteral("行情门户不提供自选列表\n");
        return text;
    });
}

void TFrm_Main::ScheduleWatch()
{
    watchTimer_->stop();
    if (!WatchShown() || closed_ || !isVisible() || isMinimized() || WatchEmpty()) return;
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
    return watchTray_ && !WatchEmpty() && !closed_ && TrayIcon && TrayIcon->Shown() &&
           !isVisible();
}

QList<QByteArray> TFrm_Main::WatchQuietCodes() const
{
    QList<QByteArray> codes;
    if (WatchTipWanted())
        for (const Watch::Row& r : WatchRows())
            codes << r.holding.code;
    return codes;
}

void TFrm_Main::ShowTrayHint()
{
    if (!TrayIcon) return;
    // Hidden, the icon's tip names nothing.
    if (AllHidden()) return TrayIcon->SetHint(QString());
    QString hint = monitor_->Marks().isEmpty() ? QString() : windowTitle();
    if (watchTray_) {
        // A crossed code of the list comes first with its own "*"; marks of
        // codes not in it leave room for one before the tip.
        const std::vector<Watch::Row> rows = WatchRows();
        const bool inList =
            std::any_of(rows.begin(), rows.end(), [](const Watch::Row& r) { return r.marked; });
        const bool star = !monitor_->Marks().isEmpty() && !inList;
        const QString tip = Watch::TrayTip(
            rows,
            [this](const QByteArray& code, const QString& name) {
                const QString demo = QString::fromUtf8(Portal::kDemoMark);
                const QString plain = name.startsWith(demo) ? name.mid(demo.size()) : name;
                return Alias::Of(aliases_, code, plain);
            },
            Watch::kTipMost - (star ? 1 : 0));
        if (!tip.isEmpty()) hint = (star ? QStringLiteral("*") : QString()) + tip;
    }
    TrayIcon->SetHint(hint);
}

// ---- the menus ----

void TFrm_Main::onWatchSort(QObject* sender)
{
    // An action from outside the sort group is ignored. The new order is set before the write, and
    // WriteChoice is handed the means to put back both the former tick and the former order. No
    // request is needed, as the stored figures are only arranged anew.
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
    // Takes effect at once: with the setting off, the hint falls back to the title or to nothing.
    ShowTrayHint();
}

void TFrm_Main::onWatchTrayAll()
{
    WriteTick(watchTrayAllAction, watchTrayAll_, "WatchView", "TrayAll");
    ShowTrayHint();
}

void TFrm_Main::SetWatchList(const std::vector<Watch::Holding>& holdings,
                             const std::map<QByteArray, QByteArray>& alerts)
{
    std::vector<Watch::Group> groups = watchGroups_;
    groups.front().holdings = holdings;
    std::vector<int> origins;
    for (size_t i = 0; i < groups.size(); ++i)
        origins.push_back(static_cast<int>(i));
    SetWatchGroups(groups, origins, alerts);
}

namespace
{
// One group's lines in its section, as the dialog changed them: before is
// the group as the program read it (none for a group that is new there).
void EditGroup(IniFile::Editor& e, const QByteArray& section, const Watch::Group* old,
               const Watch::Group* now, int index)
{
    auto lower = [](const QByteArray& c) { return c.trimmed().toLower(); };
    if (!now) {
        // A group deleted: its section keeps its comments, no key.
        e.PutKeys(section, {}, [](const QByteArray&) { return true; });
        return;
    }
    const QByteArray name = Codec::ToGbk(now->name);
    const bool named = now->name != Watch::DefaultGroupName(index);
    if (!old) {
        QList<std::pair<QByteArray, QByteArray>> lines;
        if (named || index > 0) lines.append({"Name", name});
        for (const Watch::Holding& h : now->holdings)
            lines.append({h.code.trimmed(), Watch::FormatValue(h)});
        e.PutKeys(section, lines, [](const QByteArray&) { return true; });
        return;
    }
    if (old->name != now->name) e.Put(section, "Name", name);
    std::map<QByteArray, Watch::Holding> before;
    QList<QByteArray> beforeOrder, afterOrder;
    for (const Watch::Holding& h : old->holdings) {
        before[lower(h.code)] = h;
        beforeOrder << lower(h.code);
    }
    QSet<QByteArray> owned(beforeOrder.begin(), beforeOrder.end());
    for (const Watch::Holding& h : now->holdings) {
        afterOrder << lower(h.code);
        owned << lower(h.code);
    }
    QList<QByteArray> kept = beforeOrder; // the codes that stay, in the old order
    kept.removeIf([&](const QByteArray& c) { return !afterOrder.contains(c); });
    // Changed as the dialog shows values: a value it showed rounded and
    // gave back the same is unchanged.
    auto changed = [&](const Watch::Holding& h) {
        const auto it = before.find(lower(h.code));
        return it == before.end() || Watch::FormatValue(it->second) != Watch::FormatValue(h);
    };
    // The codes that stay keep their order, and new ones come after them:
    // the lines there are stay byte for byte, the new ones are added.
    const bool appended = afterOrder.mid(0, kept.size()) == kept;
    if (appended) {
        // The same codes in the same order, some changed, gone or added.
        for (const Watch::Holding& h : now->holdings)
            if (changed(h)) e.Put(section, h.code.trimmed(), Watch::FormatValue(h));
        for (const QByteArray& c : beforeOrder)
            if (!afterOrder.contains(c))
                e.PutKeys(section, {}, [&](const QByteArray& key) { return key.toLower() == c; });
        return;
    }
    // Moved, or added among them: the list's lines anew, the unchanged ones with what
    // the file holds for them now.
    QHash<QByteArray, std::pair<QByteArray, QByteArray>> onDisk;
    for (const auto& [k, v] : IniFile::Section(e.Text(), section))
        if (!onDisk.contains(k.toLower())) onDisk.insert(k.toLower(), {k, v});
    QList<std::pair<QByteArray, QByteArray>> lines;
    for (const Watch::Holding& h : now->holdings) {
        const auto it = onDisk.constFind(lower(h.code));
        lines.append(!changed(h) && it != onDisk.constEnd()
                         ? *it
                         : std::pair{h.code.trimmed(), Watch::FormatValue(h)});
    }
    e.PutKeys(section, lines, [&](const QByteArray& key) { return owned.contains(key.toLower()); });
}
} // namespace

void TFrm_Main::SetWatchGroups(const std::vector<Watch::Group>& groups,
                               const std::vector<int>& origins,
                               const std::map<QByteArray, QByteArray>& alerts)
{
    // Only what the dialog changed is written, into the file as it is on
    // disk now, in one replacement: a line edited by hand meanwhile stays
    // as it was written, unless the dialog changed that code too. The lines
    // of codes in a group before or after change are the group's; any other
    // line of its section (a comment, a line that does not read) stays. A
    // group keeps its section while it keeps its place; one that moved or
    // is new is written whole in the section of its new place.
    std::vector<std::pair<QByteArray, QByteArray>> alertChanges;
    for (const auto& [code, value] : alerts) {
        const auto it = monitor_->Watches().find(code);
        const QByteArray now =
            it == monitor_->Watches().end() ? QByteArray() : Alerts::Format(it->second.levels());
        if (now != value) alertChanges.emplace_back(code, value);
    }
    const std::vector<Watch::Group> old = watchGroups_;
    try {
        IniFile::Edit(IniPath(), [&](IniFile::Editor& e) {
            const size_t n = std::max(old.size(), groups.size());
            for (size_t i = 0; i < n; ++i) {
                const Watch::Group* now = i < groups.size() ? &groups[i] : nullptr;
                const int from = i < origins.size() ? origins[i] : -1;
                const Watch::Group* before =
                    now && from == static_cast<int>(i) && i < old.size() ? &old[i] : nullptr;
                if (!now && i == 0) continue; // [Watch] is always the first
                if (!now && i >= old.size()) continue;
                EditGroup(e, Watch::GroupSection(static_cast<int>(i)), before, now,
                          static_cast<int>(i));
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
    // The base class supplies the line edit and this only adds a validator, owned by the edit.
    // Cells filled by Paste or AddRow do not pass through here, so Holdings checks the values
    // again.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        auto* edit =
            qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (!edit) return nullptr;
        if (index.column() == 0) {
            // Each part may be missing or short, so "sh", "60" and "sh600000" can all be typed.
            // Whether it is a real code is settled by Board::Read in Holdings.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("(?:[sS][hHzZ]|[bB][jJ])?[0-9]{0,6}")), edit));
        } else {
            // The C locale keeps the decimal point a "." on every system, since the cell's text is
            // handed to the parser as it stands. Exponents are refused.
            auto* v = new QDoubleValidator(0, 1e12, 3, edit);
            v->setNotation(QDoubleValidator::StandardNotation);
            v->setLocale(QLocale::c());
            edit->setValidator(v);
        }
        return edit;
    }
};

// The list as a table: 代码, 名称 (from the last answer), 持仓, 成本 and the
// alert's 上限 and 下限; always one empty row to add to. Above it the
// groups: the one shown, its name, and buttons to add and delete one.
class WatchDialog : public QDialog
{
public:
    enum { Code, Name, Quantity, Cost, Upper, Lower, Columns };
    using Cells = std::array<QString, Columns>;

    WatchDialog(QWidget* parent, const std::vector<Watch::Group>& groups,
                const std::function<QString(const QByteArray&)>& nameOf,
                const std::map<QByteArray, Alerts::Watch>& alerts)
        : QDialog(parent), nameOf_(nameOf)
    {
        setObjectName(QStringLiteral("WatchDialog"));
        setWindowTitle(QStringLiteral("自选股"));
        setFont(Fonts::Window());
        auto* v = new QVBoxLayout(this);
        for (size_t i = 0; i < groups.size(); ++i) {
            Stored g{groups[i].name, static_cast<int>(i), {}};
            for (const Watch::Holding& h : groups[i].holdings) {
                QString upper, lower;
                if (const auto it = alerts.find(h.code); it != alerts.end()) {
                    const Alerts::Levels& l = it->second.levels();
                    if (l.upper) upper = Alerts::LevelText(h.code, *l.upper);
                    if (l.lower) lower = Alerts::LevelText(h.code, *l.lower);
                }
                g.rows.push_back(CellsOf(h, upper, lower));
            }
            store_.push_back(std::move(g));
        }

        auto* groupBar = new QHBoxLayout;
        groupBar->addWidget(new QLabel(QStringLiteral("分组"), this));
        groupBox = new QComboBox(this);
        groupBox->setObjectName(QStringLiteral("WatchGroup"));
        groupBar->addWidget(groupBox, 1);
        groupBar->addWidget(new QLabel(QStringLiteral("名称"), this));
        groupName = new QLineEdit(this);
        groupName->setObjectName(QStringLiteral("WatchGroupName"));
        groupName->setMaxLength(16);
        groupBar->addWidget(groupName, 1);
        connect(groupName, &QLineEdit::textChanged, this, [this](const QString& text) {
            const QString name = text.trimmed();
            if (name.isEmpty()) return;
            store_[static_cast<size_t>(current_)].name = name;
            groupBox->setItemText(current_, name);
        });
        auto* addGroup = new QPushButton(QStringLiteral("新建分组"), this);
        addGroup->setObjectName(QStringLiteral("WatchGroupAdd"));
        addGroup->setAutoDefault(false);
        connect(addGroup, &QPushButton::clicked, this, [this] { AddGroup(QString()); });
        groupBar->addWidget(addGroup);
        removeGroup = new QPushButton(QStringLiteral("删除分组"), this);
        removeGroup->setObjectName(QStringLiteral("WatchGroupRemove"));
        removeGroup->setAutoDefault(false);
        connect(removeGroup, &QPushButton::clicked, this, [this] { RemoveGroup(); });
        groupBar->addWidget(removeGroup);
        v->addLayout(groupBar);

        table = new QTableWidget(0, Columns, this);
        table->setObjectName(QStringLiteral("WatchTable"));
        table->setHorizontalHeaderLabels({QStringLiteral("代码"), QStringLiteral("名称"),
                                          QStringLiteral("持仓"), QStringLiteral("成本"),
                                          QStringLiteral("上限"), QStringLiteral("下限")});
        table->verticalHeader()->hide();
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        table->setItemDelegate(new CellDelegate(table));
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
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
                AddRow({}); // always one to fill
        });
        v->addWidget(table);
        for (const Stored& g : store_)
            groupBox->addItem(g.name);
        Show(0);
        connect(groupBox, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (i < 0 || i == current_) return;
            Save();
            Show(i);
        });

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
               [this] { QApplication::clipboard()->setText(Watch::ExportGroups(Groups())); });
        v->addLayout(tools);
        message = new QLabel(this);
        message->setObjectName(QStringLiteral("WatchMessage"));
        message->setWordWrap(true);
        v->addWidget(message);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        connect(buttons, &QDialogButtonBox::accepted, this, [this] { Accept(); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        v->addWidget(buttons);
        resize(560, 360);
    }

    // Every group with the rows that have a code, in their order; a code
    // twice in one group counts once there.
    std::vector<Watch::Group> Groups() const
    {
        std::vector<Watch::Group> out;
        for (const Stored& g : Current()) {
            Watch::Group group{g.name, {}};
            QSet<QByteArray> seen;
            for (const Cells& c : g.rows) {
                const QByteArray code = c[Code].toLatin1();
                if (code.isEmpty() || !Board::Read(code) || seen.contains(code.toLower()))
                    continue;
                seen << code.toLower();
                if (const auto h = Watch::ParseValue(code, c[Quantity].toLatin1() + ',' +
                                                               c[Cost].toLatin1()))
                    group.holdings.push_back(*h);
            }
            out.push_back(std::move(group));
        }
        return out;
    }
    // Which group each came from (-1: new).
    std::vector<int> Origins() const
    {
        std::vector<int> out;
        for (const Stored& g : store_)
            out.push_back(g.origin);
        return out;
    }
    // The first group's holdings.
    std::vector<Watch::Holding> Holdings() const { return Groups().front().holdings; }
    // Every listed code's alert value ("1400,", "" for none): one per code,
    // whichever group it is in.
    std::map<QByteArray, QByteArray> AlertValues() const
    {
        std::map<QByteArray, QByteArray> out;
        // The group shown first: its rows are the ones last edited.
        std::vector<Stored> groups = Current();
        std::rotate(groups.begin(), groups.begin() + current_, groups.end());
        for (const Stored& g : groups)
            for (const Cells& c : g.rows) {
                const QByteArray code = c[Code].toLatin1();
                if (code.isEmpty() || out.count(code)) continue;
                const auto l = Alerts::Parse(c[Upper].toLatin1() + ',' + c[Lower].toLatin1());
                out[code] = l ? Alerts::Format(*l) : QByteArray();
            }
        return out;
    }
    // Lines from the clipboard, after the rows there are, as many as the
    // list may hold; a clipboard larger than any list is read in part.
    // Lines under "[name]" go to the group of that name, made when there
    // is none.
    void Paste(QString text)
    {
        const bool cut = text.size() > kPasteMost;
        if (cut)
            text.truncate(std::max<qsizetype>(0, text.lastIndexOf(QLatin1Char('\n'), kPasteMost)));
        const Watch::Imported got = Watch::ParseImport(text);
        Save();
        const int shown = current_;
        int taken = 0, already = 0, over = 0, noGroup = 0;
        for (const auto& [name, holdings] : got.groups) {
            int target = shown;
            if (!name.isEmpty()) {
                target = -1;
                for (size_t i = 0; i < store_.size(); ++i)
                    if (store_[i].name == name) target = static_cast<int>(i);
                if (target < 0) {
                    if (store_.size() >= static_cast<size_t>(Watch::kMostGroups)) {
                        noGroup += static_cast<int>(holdings.size());
                        continue;
                    }
                    target = AddGroup(name.left(16), false);
                }
            }
            // A code already in that group (or twice in what is pasted) is
            // said, not added as a row that 确定 would drop.
            std::vector<Cells>& rows = store_[static_cast<size_t>(target)].rows;
            QSet<QByteArray> listed;
            for (const Cells& c : rows)
                if (!c[Code].isEmpty()) listed << c[Code].toLatin1().toLower();
            for (const Watch::Holding& h : holdings) {
                const QByteArray c = h.code.trimmed().toLower();
                if (listed.contains(c)) {
                    ++already;
                    continue;
                }
                listed << c;
                if (CodeCount() >= Watch::kMostCodes && !AllCodes().contains(c)) {
                    ++over;
                    continue;
                }
                rows.push_back(CellsOf(h, {}, {}));
                ++taken;
            }
        }
        Show(shown);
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
        if (over)
            said += QStringLiteral("，自选股最多 %1 个代码，其余 %2 行未粘贴")
                        .arg(Watch::kMostCodes)
                        .arg(over);
        if (noGroup)
            said += QStringLiteral("，最多 %1 个分组，%2 行未粘贴").arg(Watch::kMostGroups).arg(noGroup);
        if (cut) said += QStringLiteral("（剪贴板只读取前 %1 KB）").arg(kPasteMost / 1024);
        message->setText(said);
    }
    static constexpr qsizetype kPasteMost = 256 * 1024; // a full list is under 4 KB

    QTableWidget* table;
    QLabel* message;
    QComboBox* groupBox;
    QLineEdit* groupName;
    QPushButton* removeGroup;

private:
    struct Stored {
        QString name;
        int origin; // the group's place when the dialog opened; -1 for a new one
        std::vector<Cells> rows;
    };

    Cells CellsOf(const Watch::Holding& h, const QString& upper, const QString& lower) const
    {
        auto number = [](const std::optional<double>& v) {
            return v ? QString::number(*v, 'g', 12) : QString();
        };
        return {QString::fromLatin1(h.code),
                h.code.isEmpty() ? QString() : nameOf_(h.code),
                number(h.quantity),
                number(h.cost),
                upper,
                lower};
    }
    QString Text(int r, int c) const
    {
        const QTableWidgetItem* i = table->item(r, c);
        return i ? i->text().trimmed() : QString();
    }
    // The groups with the shown one as the table has it now.
    std::vector<Stored> Current() const
    {
        std::vector<Stored> out = store_;
        out[static_cast<size_t>(current_)].rows = TableRows();
        return out;
    }
    std::vector<Cells> TableRows() const
    {
        std::vector<Cells> rows;
        for (int r = 0; r < table->rowCount(); ++r) {
            Cells c;
            for (int k = 0; k < Columns; ++k)
                c[k] = Text(r, k);
            if (!c[Code].isEmpty()) rows.push_back(c);
        }
        return rows;
    }
    QSet<QByteArray> AllCodes() const
    {
        QSet<QByteArray> codes;
        for (const Stored& g : store_)
            for (const Cells& c : g.rows)
                if (!c[Code].isEmpty()) codes << c[Code].toLatin1().toLower();
        return codes;
    }
    int CodeCount() const { return static_cast<int>(AllCodes().size()); }
    // The table into its group; a code's levels are the code's, in every
    // group it is in.
    void Save()
    {
        std::vector<Cells> rows = TableRows();
        for (size_t i = 0; i < store_.size(); ++i) {
            if (static_cast<int>(i) == current_) continue;
            for (Cells& other : store_[i].rows)
                for (const Cells& c : rows)
                    if (c[Code].compare(other[Code], Qt::CaseInsensitive) == 0) {
                        other[Upper] = c[Upper];
                        other[Lower] = c[Lower];
                    }
        }
        store_[static_cast<size_t>(current_)].rows = std::move(rows);
    }
    void Show(int i)
    {
        current_ = i;
        {
            const QSignalBlocker quiet(table);
            table->setRowCount(0);
        }
        for (const Cells& c : store_[static_cast<size_t>(i)].rows)
            AddRow(c);
        AddRow({});
        const QSignalBlocker quietBox(groupBox);
        groupBox->setCurrentIndex(i);
        groupName->setText(store_[static_cast<size_t>(i)].name);
        removeGroup->setEnabled(i > 0); // [Watch], the first, always stays
    }
    int AddGroup(const QString& name, bool show = true)
    {
        if (store_.size() >= static_cast<size_t>(Watch::kMostGroups)) {
            message->setText(QStringLiteral("最多 %1 个分组").arg(Watch::kMostGroups));
            return current_;
        }
        Save();
        const int index = static_cast<int>(store_.size());
        store_.push_back({name.isEmpty() ? Watch::DefaultGroupName(index) : name, -1, {}});
        {
            const QSignalBlocker quiet(groupBox);
            groupBox->addItem(store_.back().name);
        }
        if (show) Show(index);
        return index;
    }
    void RemoveGroup()
    {
        if (current_ == 0) return;
        const int gone = current_;
        store_.erase(store_.begin() + gone);
        {
            const QSignalBlocker quiet(groupBox);
            groupBox->removeItem(gone);
        }
        Show(gone - 1);
    }
    void Accept()
    {
        Save();
        for (size_t g = 0; g < store_.size(); ++g) {
            const std::vector<Cells>& rows = store_[g].rows;
            for (size_t r = 0; r < rows.size(); ++r) {
                const Cells& c = rows[r];
                const QByteArray code = c[Code].toLatin1();
                QString problem;
                int column = Quantity;
                // A quantity or cost that no holding has is said, not dropped.
                if (!code.isEmpty() && Board::Read(code) &&
                    !Watch::ParseValue(code, c[Quantity].toLatin1() + ',' + c[Cost].toLatin1()))
                    problem = QStringLiteral("持仓须为 0 至 1e12，成本须为 0 至 100000");
                // An index is no holding.
                const auto security = Board::Read(code);
                if (problem.isEmpty() && security && security->kind == Board::Kind::Index &&
                    (!c[Quantity].isEmpty() || !c[Cost].isEmpty()))
                    problem = QStringLiteral("指数不能有持仓和成本");
                // An upper level below the lower one would mark the code at
                // every price.
                const auto l = Alerts::Parse(c[Upper].toLatin1() + ',' + c[Lower].toLatin1());
                if (problem.isEmpty() && l && l->upper && l->lower && *l->upper <= *l->lower) {
                    problem = QStringLiteral("上限须高于下限");
                    column = Upper;
                }
                if (problem.isEmpty()) continue;
                Show(static_cast<int>(g));
                message->setText((store_.size() > 1 ? QStringLiteral("“%1”").arg(store_[g].name)
                                                    : QString()) +
                                 QStringLiteral("第 %1 行：").arg(r + 1) + problem);
                table->setCurrentCell(static_cast<int>(r), column);
                return;
            }
        }
        if (CodeCount() > Watch::kMostCodes) {
            message->setText(QStringLiteral("自选股最多 %1 个代码，请删除 %2 个")
                                 .arg(Watch::kMostCodes)
                                 .arg(CodeCount() - Watch::kMostCodes));
            return;
        }
        accept();
    }
    void AddRow(const Cells& cells)
    {
        const QSignalBlocker quiet(table);
        const int r = table->rowCount();
        table->insertRow(r);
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
        const int last = table->rowCount() - 2; // the empty last row stays last
        if (r < 0 || r > last) return;
        if (to < 0 || to > last) {
            // Past the group's end: into the next group, or the one before.
            const int g = current_ + by;
            if (g < 0 || g >= static_cast<int>(store_.size())) return;
            Save();
            std::vector<Cells>& from = store_[static_cast<size_t>(current_)].rows;
            const Cells moved = from[static_cast<size_t>(r)];
            from.erase(from.begin() + r);
            std::vector<Cells>& into = store_[static_cast<size_t>(g)].rows;
            const int at = by < 0 ? static_cast<int>(into.size()) : 0;
            into.insert(into.begin() + at, moved);
            Show(g);
            table->setCurrentCell(at, Code);
            return;
        }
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
    std::vector<Stored> store_;
    int current_ = 0;
};
} // namespace

void TFrm_Main::onWatchList()
{
    if (BringBackHeldDialog()) return;
    WatchDialog dialog(
        this, watchGroups_,
        [this](const QByteArray& code) {
            const auto it = watchFigures_.constFind(code.trimmed().toLower());
            return it == watchFigures_.constEnd() ? QString() : ShownName(code, it->name);
        },
        monitor_->Watches());
    dialog.setWindowModality(Qt::WindowModal); // the tray icon still answers
    if (dialog.exec() != QDialog::Accepted) return;
    // Alerts of codes that left the list stay as they were: the alerts'
    // own dialog has them.
    SetWatchGroups(dialog.Groups(), dialog.Origins(), dialog.AlertValues());
}
