// 设置 → 热键…: the desktop-wide keys, each chosen by pressing it. While the
// dialog is open every key is let go, so that the keys pressed reach it; a
// key is tried at once as it is pressed (another program may hold it), and
// the choice is written to [HotKeys] and taken on 确定, the old keys taken
// back on 取消.
#include "editor/Help.h"
#include "frame/HotKeyActions.h"
#include "frame/Main.h"
#include "settings/IniFile.h"
#include "widgets/Fonts.h"
#include "widgets/MessageSeam.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{
QString KeyName(QKeyCombination key)
{
    return key.key() == Qt::Key_unknown ? QString()
                                        : QKeySequence(key).toString(QKeySequence::PortableText);
}

// A field that shows one key and takes the next combination pressed in it.
// Tab, Return, Enter and Escape alone keep their use in a dialog; Backspace
// or Delete alone clears the field.
class KeyField : public QLineEdit
{
public:
    std::function<void(QKeyCombination)> pressed;

    explicit KeyField(QWidget* parent) : QLineEdit(parent)
    {
        setReadOnly(true);
        setPlaceholderText(QStringLiteral("（无）"));
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }

protected:
    bool event(QEvent* e) override
    {
        // Before any shortcut of the window can have the key.
        if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            const Qt::KeyboardModifiers mods =
                k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                                  Qt::MetaModifier);
            const int key = k->key();
            const bool passes = mods == Qt::NoModifier &&
                                (key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                                 key == Qt::Key_Return || key == Qt::Key_Enter ||
                                 key == Qt::Key_Escape);
            if (passes) return QLineEdit::event(e);
            e->accept();
            if (e->type() == QEvent::ShortcutOverride || k->isAutoRepeat()) return true;
            if (HotKeyText::IsModifier(key) || key == 0 || key == Qt::Key_unknown)
                return true; // a modifier alone: the combination is not complete
            if (mods == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete))
                pressed(QKeyCombination(Qt::Key_unknown));
            else
                pressed(QKeyCombination(mods, static_cast<Qt::Key>(key)));
            return true;
        }
        return QLineEdit::event(e);
    }
};

class HotKeysDialog : public QDialog
{
public:
    HotKeysDialog(TFrm_Main* window, const QList<QKeyCombination>& keys,
                  const QStringList& states)
        : QDialog(window), window_(window), keys_(keys)
    {
        setObjectName(QStringLiteral("hotKeysDialog"));
        setWindowTitle(QStringLiteral("热键"));
        setFont(Fonts::Window());
        auto* grid = new QGridLayout;
        for (int i = 0; i < kHotKeyCount; ++i) {
            const HotKeyAction& a = kHotKeyActions[i];
            grid->addWidget(new QLabel(QString::fromUtf8(a.caption), this), i, 0);
            auto* field = new KeyField(this);
            field->setObjectName(QStringLiteral("hotKey") + QLatin1String(a.key));
            field->setText(KeyName(keys_[i]));
            field->setMinimumWidth(field->fontMetrics().horizontalAdvance(
                                       QStringLiteral("Ctrl+Alt+Shift+Meta+F12")) +
                                   12);
            field->pressed = [this, i](QKeyCombination k) { Pressed(i, k); };
            grid->addWidget(field, i, 1);
            auto* clear = new QPushButton(QStringLiteral("清除"), this);
            clear->setObjectName(QStringLiteral("hotKeyClear") + QLatin1String(a.key));
            clear->setAutoDefault(false);
            connect(clear, &QPushButton::clicked, this,
                    [this, i] { Pressed(i, QKeyCombination(Qt::Key_unknown)); });
            grid->addWidget(clear, i, 2);
            // Whose the key is: ours, another program's, or the window's only.
            auto* state = new QLabel(states.value(i), this);
            state->setObjectName(QStringLiteral("hotKeyState") + QLatin1String(a.key));
            grid->addWidget(state, i, 3);
            states_ << state;
            fields_ << field;
        }
        note_ = new QLabel(QStringLiteral("在框里按下新的组合键；Backspace 清除。"), this);
        note_->setObjectName(QStringLiteral("hotKeysNote"));
        note_->setWordWrap(true);
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(grid);
        layout->addWidget(note_);
        layout->addWidget(buttons);
    }

    const QList<QKeyCombination>& Keys() const { return keys_; }

private:
    void Pressed(int i, QKeyCombination key)
    {
        const QString caption = QString::fromUtf8(kHotKeyActions[i].caption);
        if (key.key() == Qt::Key_unknown) {
            keys_[i] = key;
            fields_[i]->clear();
            states_[i]->clear();
            note_->setText(QStringLiteral("“%1”没有热键。").arg(caption));
            return;
        }
        const QString name = KeyName(key);
        // The same rules as System.ini's: a key that types needs Ctrl, Alt
        // or the logo key with it.
        const HotKeyText::Parsed parsed = HotKeyText::Parse(name);
        if (!parsed.error.isEmpty()) {
            note_->setText(
                parsed.error.contains(QLatin1String("types"))
                    ? QStringLiteral("“%1”会打字，不能做热键：请同时按住 Ctrl、Alt 或徽标键。")
                          .arg(name)
                    : QStringLiteral("“%1”不能做热键。").arg(name));
            return;
        }
        if (key == QKeyCombination(Qt::Key_F4) && kHotKeyActions[i].id != AtomWatch) {
            note_->setText(QStringLiteral("“F4”是窗口里“显示自选”的键，请换一个。"));
            return;
        }
        for (int j = 0; j < kHotKeyCount; ++j)
            if (j != i && keys_[j] == key) {
                note_->setText(QStringLiteral("“%1”已是“%2”的热键。")
                                   .arg(name, QString::fromUtf8(kHotKeyActions[j].caption)));
                return;
            }
        switch (window_->TryHotKey(i, key)) {
        case HotKeys::Result::Taken:
            note_->setText(QStringLiteral("“%1”已被别的程序占用，请换一个。").arg(name));
            return;
        case HotKeys::Result::NoSuchKey:
            note_->setText(QStringLiteral("这个键盘上没有“%1”。").arg(name));
            return;
        case HotKeys::Result::Unavailable:
            keys_[i] = key;
            fields_[i]->setText(name);
            states_[i]->setText(QStringLiteral("只在窗口里有用"));
            note_->setText(QStringLiteral("“%1”：%2。本桌面不给程序全局热键，在窗口里按才有用。")
                               .arg(caption, name));
            return;
        case HotKeys::Result::Held:
            keys_[i] = key;
            fields_[i]->setText(name);
            states_[i]->setText(QStringLiteral("可用"));
            note_->setText(QStringLiteral("“%1”：%2").arg(caption, name));
            return;
        }
    }

    TFrm_Main* window_;
    QList<QKeyCombination> keys_;
    QList<KeyField*> fields_;
    QList<QLabel*> states_;
    QLabel* note_ = nullptr;
};
} // namespace

HotKeys::Result TFrm_Main::TryHotKey(int index, QKeyCombination key)
{
    if (!hotKeys_) return HotKeys::Result::Unavailable;
    const int id = kHotKeyActions[index].id;
    const HotKeys::Result r = hotKeys_->Register(id, key);
    if (r == HotKeys::Result::Held) hotKeys_->Unregister(id);
    return r;
}

void TFrm_Main::SetHotKeys(const QList<QKeyCombination>& keys)
{
    QList<std::pair<QByteArray, QByteArray>> lines;
    for (int i = 0; i < kHotKeyCount; ++i) {
        const QKeyCombination k = keys.value(i, QKeyCombination(Qt::Key_unknown));
        const QByteArray text = KeyName(k).toLatin1();
        // The watch list's key has none by default: no line says so too.
        if (kHotKeyActions[i].deflt == Qt::Key_unknown && text.isEmpty()) continue;
        lines.append({QByteArray(kHotKeyActions[i].key), text});
    }
    IniFile::WriteKeys(IniPath(), "HotKeys", lines, [](const QByteArray& key) {
        for (const HotKeyAction& a : kHotKeyActions)
            if (key.trimmed().compare(a.key, Qt::CaseInsensitive) == 0) return true;
        return false;
    });
    for (int i = 0; i < kHotKeyCount; ++i)
        keys_[i] = keys.value(i, QKeyCombination(Qt::Key_unknown));
}

void TFrm_Main::onHotKeysDialog()
{
    if (BringBackHeldDialog()) return;
    QList<QKeyCombination> before;
    QStringList states;
    for (int i = 0; i < kHotKeyCount; ++i) {
        before << keys_[i];
        // Said before the keys are let go for the dialog.
        switch (HotKeyStateOf(kHotKeyActions[i].id)) {
        case KeyState::None:
            states << QString();
            break;
        case KeyState::Ours:
            states << QStringLiteral("本程序在用");
            break;
        case KeyState::Elsewhere:
            states << QStringLiteral("被别的程序占用");
            break;
        case KeyState::WindowOnly:
            states << QStringLiteral("只在窗口里有用");
            break;
        }
    }
    ReleaseHotKeys();
    HotKeysDialog dialog(this, before, states);
    // Modal to this window only, so that the tray icon still answers.
    dialog.setWindowModality(Qt::WindowModal);
    bool changed = false;
    try {
        if (dialog.exec() == QDialog::Accepted && dialog.Keys() != before) {
            SetHotKeys(dialog.Keys());
            changed = true;
        }
    } catch (...) {
        ApplyHotKeys(false); // the file still holds the old keys: so do we
        throw;
    }
    ApplyHotKeys(changed);
    // Help names the keys in force: an open one is written anew.
    if (changed && HelpWindow) {
        const bool shown = HelpWindow->isVisible();
        const QPoint at = HelpWindow->pos();
        delete HelpWindow.data();
        if (shown) {
            N5Click();
            HelpWindow->move(at);
        }
    }
    // A key another program took meanwhile is said now; it is ours as soon
    // as that program lets it go.
    if (!changed) return;
    QStringList taken;
    for (int i = 0; i < kHotKeyCount; ++i)
        if (taken_[i]) taken << KeyName(keys_[i]);
    if (!taken.isEmpty())
        MessageSeam::Show(this, QStringLiteral("热键“%1”已被别的程序占用：等它放开，本程序就会自动取得。")
                                    .arg(taken.join(QStringLiteral("”“"))));
}
