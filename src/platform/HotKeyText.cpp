// The hot keys' texts: what [HotKeys] says, and what the portal is told.
#include "platform/HotKeys.h"

#include <QKeySequence>

namespace HotKeyText
{
namespace
{
// Parse refuses a key that carries any other modifier flag, the keypad flag included, so "Num+1"
// is "not a key".
constexpr Qt::KeyboardModifiers kAllowed =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
} // namespace

// Takes the bare key code without its modifier flags. AltGr and the two Super keys have codes of
// their own in Qt, so testing Alt and Meta would not cover them.
bool IsModifier(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_Super_L ||
           key == Qt::Key_Super_R || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// Runs from the coarse tests to the fine ones and returns at the first that fails, so each error
// names one reason. Empty text is the one case with neither a key nor an error; a caller tells
// "none wanted" from "wrong" by the error string.
Parsed Parse(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return {QKeyCombination(Qt::Key_unknown), QString()};
    const QKeySequence seq = QKeySequence::fromString(t, QKeySequence::PortableText);
    if (seq.count() == 0 || seq[0].key() == Qt::Key_unknown || seq[0].key() == 0)
        return {QKeyCombination(Qt::Key_unknown), QStringLiteral("not a key")};
    // Qt reads a comma as the step to the next key: "Ctrl+K, Ctrl+C" counts 2 and is refused.
    if (seq.count() > 1)
        return {QKeyCombination(Qt::Key_unknown),
                QStringLiteral("a sequence of %1 keys; a hot key is one").arg(seq.count())};
    const QKeyCombination k = seq[0];
    if (IsModifier(k.key()))
        return {QKeyCombination(Qt::Key_unknown), QStringLiteral("a modifier alone")};
    if (k.keyboardModifiers() & ~kAllowed)
        return {QKeyCombination(Qt::Key_unknown), QStringLiteral("not a key")};
    // A key that types, taken from every program, would type nothing there
    // again: Space or "h" alone (or with Shift) is no hot key. Keys that
    // type nothing (F1 to F35, Pause, Scroll Lock ...) may stand alone.
    const bool typing = (k.key() >= 0x20 && k.key() <= 0xff) || k.key() == Qt::Key_Return ||
                        k.key() == Qt::Key_Enter || k.key() == Qt::Key_Tab ||
                        k.key() == Qt::Key_Backtab || k.key() == Qt::Key_Backspace;
    // Shift is left out of this mask on purpose: "Shift+H" still types a letter, so it fails here,
    // while "Ctrl+Shift+H" passes.
    if (typing &&
        !(k.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return {QKeyCombination(Qt::Key_unknown),
                QStringLiteral("a key that types; hold Ctrl, Alt or the logo key with it")};
    return {k, QString()};
}

QByteArray Shown(const QByteArray& value)
{
    constexpr qsizetype kMax = 40;
    QByteArray out;
    for (char c : value.left(kMax))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    if (value.size() > kMax) out += "...";
    return out;
}

// Builds the modifier prefix in a fixed order, then appends the key's name from the first rule
// that fits. "Ctrl+Alt+H" gives "CTRL+ALT+" and then 'a' + 7, so "CTRL+ALT+h".
QString Xdg(QKeyCombination key)
{
    const int k = key.key();
    if (k == Qt::Key_unknown || k == 0) return QString();
    QString out;
    const Qt::KeyboardModifiers m = key.keyboardModifiers();
    if (m & Qt::ControlModifier) out += QLatin1String("CTRL+");
    if (m & Qt::AltModifier) out += QLatin1String("ALT+");
    if (m & Qt::ShiftModifier) out += QLatin1String("SHIFT+");
    if (m & Qt::MetaModifier) out += QLatin1String("LOGO+");
    // The key by its xkb name: letters in lower case, as the notation has them.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return out + QChar(u'a' + (k - Qt::Key_A));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35)
        return out + QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1);
    // Searched before the ASCII fallback below, so that punctuation goes out by name: "minus", not
    // "-".
    static const struct {
        int key;
        const char* name;
    } kNames[] = {{Qt::Key_Space, "space"},
                  {Qt::Key_Escape, "Escape"},
                  {Qt::Key_Tab, "Tab"},
                  {Qt::Key_Backspace, "BackSpace"},
                  {Qt::Key_Return, "Return"},
                  {Qt::Key_Enter, "KP_Enter"},
                  {Qt::Key_Insert, "Insert"},
                  {Qt::Key_Delete, "Delete"},
                  {Qt::Key_Pause, "Pause"},
                  {Qt::Key_Print, "Print"},
                  {Qt::Key_Home, "Home"},
                  {Qt::Key_End, "End"},
                  {Qt::Key_Left, "Left"},
                  {Qt::Key_Up, "Up"},
                  {Qt::Key_Right, "Right"},
                  {Qt::Key_Down, "Down"},
                  {Qt::Key_PageUp, "Page_Up"},
                  {Qt::Key_PageDown, "Page_Down"},
                  {Qt::Key_ScrollLock, "Scroll_Lock"},
                  {Qt::Key_Menu, "Menu"},
                  {Qt::Key_Minus, "minus"},
                  {Qt::Key_Equal, "equal"},
                  {Qt::Key_Comma, "comma"},
                  {Qt::Key_Period, "period"},
                  {Qt::Key_Slash, "slash"},
                  {Qt::Key_Semicolon, "semicolon"},
                  {Qt::Key_Apostrophe, "apostrophe"},
                  {Qt::Key_BracketLeft, "bracketleft"},
                  {Qt::Key_BracketRight, "bracketright"},
                  {Qt::Key_Backslash, "backslash"},
                  {Qt::Key_QuoteLeft, "grave"}};
    for (const auto& n : kNames)
        if (n.key == k) return out + QLatin1String(n.name);
    if (k > 0x20 && k < 0x7f) return out + QChar(k); // digits and the like
    // A key without a name yields empty text, and the modifiers gathered in out are dropped with
    // it.
    return QString();
}
} // namespace HotKeyText
