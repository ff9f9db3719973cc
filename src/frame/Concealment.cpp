// Hiding and showing the quote parts, and the hot keys that drive it. Each
// command touches exactly the panels, hints, captions and ticks of its row.
#include "frame/Control.h"
#include "frame/EventHook.h"
#include "frame/HotKeyActions.h"
#include "frame/Main.h"
#include "platform/Activate.h"
#include "platform/DesktopShortcuts.h"
#include "platform/HotKeys.h"
#include "settings/IniFile.h"
#include "widgets/MessageSeam.h"

#include "editor/Help.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QKeySequence>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace
{

bool HotKeyId(int id)
{
    return id >= AtomF1 && id < AtomF1 + kHotKeyCount;
}

qint64 SteadyNow()
{
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed() + 1000000; // never 0, which means "not yet"
}

const QString kHideAll = QStringLiteral("全部隐藏(&E)");
const QString kShowAll = QStringLiteral("全部显示(&E)");
const QString kHideInfo = QStringLiteral("隐藏股票信息");
const QString kShowInfo = QStringLiteral("显示股票信息");
} // namespace

void TFrm_Main::N_HideAllClick()
{
    // The caption is the toggle's only memory.
    const bool hide = N_HideAll->text() == kHideAll;
    pnl_top->setVisible(!hide);
    pnl_Right->setVisible(!hide);
    Pnl_Info->setVisible(!hide);
    Pnl_Image->setVisible(!hide);
    btn_ShowInfo->setToolTip(hide ? kShowInfo : kHideInfo);
    N_HideAll->setText(hide ? kShowAll : kHideAll);
    // Whatever else names the quotes goes and comes with the panels: the
    // note gives the text area back to the user's text, and every other
    // window of ours leaves the screen with what was typed in it.
    if (hide) {
        noteHeldByHideAll_ = WatchShown();
        if (noteHeldByHideAll_) ShowWatch(false);
        HideOurWindows();
    } else {
        if (noteHeldByHideAll_) ShowWatch(true);
        noteHeldByHideAll_ = false;
        ShowHeldWindows();
    }
    ShowTrayHint();
}

bool TFrm_Main::AllHidden() const
{
    return N_HideAll && N_HideAll->text() != kHideAll;
}

void TFrm_Main::HideOurWindows()
{
    // Open lists (the code box's, a completer's) close.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible()) continue;
        if (!qobject_cast<QDialog*>(w) && w != HelpWindow) continue;
        heldByHideAll_ << w;
    }
    // Owners before the windows they own, so that they come back in the
    // same order and a box stays above its dialog.
    const auto depth = [](const QWidget* w) {
        int d = 0;
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            ++d;
        return d;
    };
    std::stable_sort(heldByHideAll_.begin(), heldByHideAll_.end(),
                     [&](const QPointer<QWidget>& a, const QPointer<QWidget>& b) {
                         return depth(a) < depth(b);
                     });
    // QWidget's own hide, not QDialog's: that would end a running dialog
    // as though it had been cancelled, and lose what was typed in it.
    for (auto it = heldByHideAll_.rbegin(); it != heldByHideAll_.rend(); ++it)
        if (*it) (*it)->QWidget::setVisible(false);
}

void TFrm_Main::ShowHeldWindows()
{
    const QList<QPointer<QWidget>> held = heldByHideAll_;
    heldByHideAll_.clear();
    for (const QPointer<QWidget>& w : held)
        if (w) w->show();
    if (QWidget* modal = QApplication::activeModalWidget())
        Activate::BringToFront(modal);
}

bool TFrm_Main::BringBackHeldDialog()
{
    const bool held = std::any_of(heldByHideAll_.cbegin(), heldByHideAll_.cend(),
                                  [](const QPointer<QWidget>& w) {
                                      return w && qobject_cast<QDialog*>(w.data());
                                  });
    if (held && AllHidden()) N_HideAll->trigger();
    return held;
}

void TFrm_Main::btn_ShowInfoClick()
{
    Pnl_Info->setVisible(Pnl_Info->isHidden());
    btn_ShowInfo->setToolTip(!Pnl_Info->isHidden() ? kHideInfo : kShowInfo);
}

void TFrm_Main::SpeedButton1Click()
{
    Pnl_Info->hide();
}

void TFrm_Main::SpeedButton2Click()
{
    pnl_Right->hide();
    N_ShowRight->setChecked(false);
}

void TFrm_Main::N_ShowRightClick()
{
    pnl_Right->setVisible(N_ShowRight->isChecked());
}

void TFrm_Main::N19Click()
{
    pnl_Right->setVisible(N19->isChecked());
}

void TFrm_Main::RegisterHotKeys(const IniFile::Index& ini)
{
    // Read once at start and never written. A key that cannot be had is
    // told once, on standard error, and that action has none.
    // One key for one action: a key already an earlier action's, by the
    // file or by default, leaves this one without, and F4 stays the watch
    // list's key in the window. A clash is also said in a box once the
    // window is up, in the keys dialog's words.
    QStringList clashes;
    const auto caption = [](int i) { return QString::fromUtf8(kHotKeyActions[i].caption); };
    for (int i = 0; i < kHotKeyCount; ++i) {
        const HotKeyAction& a = kHotKeyActions[i];
        keys_[i] = QKeyCombination(Qt::Key_unknown);
        const std::optional<QByteArray> text = ini.Find("HotKeys", a.key);
        if (!text) {
            const QKeyCombination deflt(a.deflt);
            const auto* same = std::find(keys_, keys_ + i, deflt);
            if (deflt.key() != Qt::Key_unknown && same != keys_ + i) {
                qWarning("penwicket: [HotKeys] %s: its default %s is already the key of %s; %s "
                         "has no key",
                         a.key, qPrintable(QKeySequence(deflt).toString()),
                         kHotKeyActions[same - keys_].key, a.key);
                clashes << QStringLiteral("“%1”已是“%2”的热键，“%3”没有热键。")
                               .arg(QKeySequence(deflt).toString(QKeySequence::PortableText),
                                    caption(int(same - keys_)), caption(i));
                continue;
            }
            keys_[i] = deflt;
            continue;
        }
        const HotKeyText::Parsed parsed = HotKeyText::Parse(QString::fromUtf8(*text));
        const QByteArray shown = HotKeyText::Shown(*text);
        if (!parsed.error.isEmpty()) {
            qWarning("penwicket: [HotKeys] %s=%s: %s; %s has no key", a.key, shown.constData(),
                     qPrintable(parsed.error), a.key);
            continue;
        }
        const auto* same = std::find(keys_, keys_ + i, parsed.key);
        if (parsed.key.key() != Qt::Key_unknown && same != keys_ + i) {
            qWarning("penwicket: [HotKeys] %s=%s: already the key of %s; %s has no key", a.key,
                     shown.constData(), kHotKeyActions[same - keys_].key, a.key);
            clashes << QStringLiteral("“%1”已是“%2”的热键，“%3”没有热键。")
                           .arg(QKeySequence(parsed.key).toString(QKeySequence::PortableText),
                                caption(int(same - keys_)),
                                caption(i));
            continue;
        }
        if (parsed.key == QKeyCombination(Qt::Key_F4) && a.id != AtomWatch) {
            qWarning("penwicket: [HotKeys] %s=%s: F4 shows the watch list in the window; %s has "
                     "no key",
                     a.key, shown.constData(), a.key);
            clashes << QStringLiteral("“F4”是窗口里“显示自选”的键，“%1”没有热键。").arg(caption(i));
            continue;
        }
        keys_[i] = parsed.key;
    }
    if (!clashes.isEmpty())
        QTimer::singleShot(0, this, [this, clashes] {
            Guard([this, &clashes] {
                MessageSeam::Show(this, QStringLiteral("System.ini 的 [HotKeys] 里键有冲突：\n") +
                                            clashes.join(u'\n') +
                                            QStringLiteral("\n在“设置 → 热键…”里可以换一个。"));
            });
        });
    hotKeys_ = HotKeys::Create(this, [this](int id) {
        if (HotKeyId(id)) keyAt_[id - AtomF1] = SteadyNow();
        Guard([this, id] { WMHotKey(id); });
    });
    ApplyHotKeys(true);
}

void TFrm_Main::ReleaseHotKeys()
{
    for (int i = 0; i < kHotKeyCount; ++i) {
        if (held_[i] && hotKeys_) hotKeys_->Unregister(kHotKeyActions[i].id);
        held_[i] = false;
        taken_[i] = false;
    }
    if (hotKeyRetry_) hotKeyRetry_->stop();
}

void TFrm_Main::ApplyHotKeys(bool rebind)
{
    if (!hotKeys_) return;
    ReleaseHotKeys();
    std::vector<DesktopShortcuts::Action> actions;
    for (int i = 0; i < kHotKeyCount; ++i) {
        const HotKeyAction& a = kHotKeyActions[i];
        actions.push_back({QString::fromLatin1(a.portalId), QString::fromLatin1(a.description),
                           HotKeyText::Xdg(keys_[i])});
        if (keys_[i].key() == Qt::Key_unknown) continue;
        const QString name = QKeySequence(keys_[i]).toString(QKeySequence::PortableText);
        switch (hotKeys_->Register(a.id, keys_[i])) {
        case HotKeys::Result::Held:
            held_[i] = true;
            break;
        case HotKeys::Result::Taken:
            // Another copy of ours (other settings) or another program: the
            // key is taken once it is let go.
            taken_[i] = true;
            if (!Control::OtherCopies(Control::SocketPath(places_.config)).isEmpty())
                qWarning("penwicket: hot key %s (%s) is held by another copy of Penwicket; %s "
                         "has no key until that copy lets it go",
                         qPrintable(name), a.key, a.key);
            else
                qWarning("penwicket: hot key %s (%s) is held by another program; %s has no key",
                         qPrintable(name), a.key, a.key);
            break;
        case HotKeys::Result::NoSuchKey:
            qWarning("penwicket: hot key %s (%s) is not on this keyboard; %s has no key",
                     qPrintable(name), a.key, a.key);
            break;
        case HotKeys::Result::Unavailable:
            break;
        }
    }
    // A key another copy or program holds is asked for again every 2 s, and
    // is ours from the moment it is free.
    if (!hotKeyRetry_) {
        hotKeyRetry_ = new QTimer(this);
        hotKeyRetry_->setInterval(2000);
        connect(hotKeyRetry_, &QTimer::timeout, this, [this] {
            if (closed_) return hotKeyRetry_->stop();
            bool waiting = false;
            for (int i = 0; i < kHotKeyCount; ++i) {
                if (!taken_[i]) continue;
                if (hotKeys_->Register(kHotKeyActions[i].id, keys_[i]) == HotKeys::Result::Held) {
                    taken_[i] = false;
                    held_[i] = true;
                    qWarning(
                        "penwicket: hot key %s (%s) is free now; it is ours",
                        qPrintable(QKeySequence(keys_[i]).toString(QKeySequence::PortableText)),
                        kHotKeyActions[i].key);
                }
                waiting = waiting || taken_[i];
            }
            if (!waiting) hotKeyRetry_->stop();
        });
    }
    if (std::any_of(taken_, taken_ + kHotKeyCount, [](bool t) { return t; }))
        hotKeyRetry_->start();
    // Where the desktop offers global keys of its own (the portal on a
    // Wayland desktop), the same actions are bound there as well.
    if (!rebind) return;
    shortcuts_ = DesktopShortcuts::Create(this, actions, [this](int index) {
        Guard([this, index] { PortalKey(kHotKeyActions[index].id); });
    });
}

QKeyCombination TFrm_Main::HotKeyOf(int id) const
{
    return HotKeyId(id) ? keys_[id - AtomF1] : QKeyCombination(Qt::Key_unknown);
}

void TFrm_Main::PortalKey(int id)
{
    // On a desktop where both the X grab and the portal see the key press,
    // it acts once: the portal's word comes after the grab's.
    const qint64 at = keyAt_[id - AtomF1];
    if (at && SteadyNow() - at < 400) return;
    WMHotKey(id);
}

void TFrm_Main::RunCommand(Control::Command c)
{
    switch (c) {
    case Control::Command::Hide:
        return WMHotKey(AtomF1);
    case Control::Command::Picture:
        return WMHotKey(AtomF2);
    case Control::Command::Quit:
        return WMHotKey(AtomF3);
    case Control::Command::Show:
        return N14->trigger();
    }
}

void TFrm_Main::WMHotKey(int id)
{
    if (id == AtomF1) N_HideAll->trigger();
    if (id == AtomF2) btn_HideShowClick();
    if (id == AtomWatch) {
        noteHeldByHideAll_ = false; // the user's own choice now
        ShowWatch(!WatchShown());
    }
    if (id == AtomF3) close();
}

void TFrm_Main::InstallPopupHotKeys()
{
    // While one of our menus or lists is open it holds the keyboard, so the
    // desktop-wide keys reach us as ordinary key presses: close the popup,
    // then act as the hot key would.
    auto* hook = new EventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() != QEvent::KeyPress || !QApplication::activePopupWidget()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier,
                                      static_cast<Qt::Key>(key->key()));
        int id = 0;
        for (int i = 0; i < kHotKeyCount; ++i)
            if (keys_[i].key() != Qt::Key_unknown && keys_[i] == pressed) id = AtomF1 + i;
        if (!id) return false;
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QPointer<TFrm_Main> w(this);
        QTimer::singleShot(0, this, [w, id] {
            if (w) w->Guard([&] { w->WMHotKey(id); });
        });
        return true;
    });
    hook->Watch(qApp);
}

bool TFrm_Main::HotKeyHeld(int id) const
{
    return HotKeyId(id) && held_[id - AtomF1];
}

TFrm_Main::KeyState TFrm_Main::HotKeyStateOf(int id) const
{
    if (!HotKeyId(id) || keys_[id - AtomF1].key() == Qt::Key_unknown) return KeyState::None;
    if (held_[id - AtomF1]) return KeyState::Ours;
    return taken_[id - AtomF1] ? KeyState::Elsewhere : KeyState::WindowOnly;
}
