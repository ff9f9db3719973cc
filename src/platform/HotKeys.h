#pragma once
// System-wide hot keys: one interface, one backend per platform in
// platform/<name>/, the backend chosen by CMake (PENWICKET_PLATFORM).
#include <QKeyCombination>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class HotKeys
{
public:
    using Handler = std::function<void(int id)>;
    enum class Result {
        Held,        // the key is ours until Unregister
        Taken,       // another program holds it
        NoSuchKey,   // the keyboard or the platform has no such key
        Unavailable, // this session has no desktop-wide keys at all (offscreen)
    };

    // window receives the keys; handler runs with the id given at Register.
    // Defined once, by the backend the build compiles in.
    static std::unique_ptr<HotKeys> Create(QWidget* window, Handler handler);
    virtual ~HotKeys() = default;
    // key: a key with any of Ctrl, Alt, Shift and Meta.
    virtual Result Register(int id, QKeyCombination key) = 0;
    virtual void Unregister(int id) = 0;
};

// No hot keys: the "none" backend, and what a backend hands out in a session
// its system is not running (the offscreen platform under an X11 build).
class NoHotKeys final : public HotKeys
{
public:
    Result Register(int, QKeyCombination) override { return Result::Unavailable; }
    void Unregister(int) override {}
};

namespace HotKeyText
{
// A key as System.ini's [HotKeys] writes it: Qt's portable text ("F1",
// "Ctrl+Alt+H", "Meta+Shift+2"). Empty text, or why it is not one key.
struct Parsed {
    QKeyCombination key; // Qt::Key_unknown when there is none
    QString error;       // empty when the text is fine (or empty)
};
Parsed Parse(const QString& text);
// Ctrl, Alt, Shift, the logo keys and the lock keys: keys that only change
// another key.
bool IsModifier(int key);
// A value as a message may echo it: printable ASCII, anything else "?", and
// at most 40 characters ("..." after the cut).
QByteArray Shown(const QByteArray& value);
// The same key in the XDG shortcuts notation the desktop portal takes
// ("CTRL+ALT+h", "F1", "SHIFT+LOGO+2"); empty for none.
QString Xdg(QKeyCombination key);
} // namespace HotKeyText
