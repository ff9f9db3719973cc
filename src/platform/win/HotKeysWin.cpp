// Hot keys on Windows: RegisterHotKey on the main window, WM_HOTKEY back.
#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include <set>

namespace
{
// The virtual-key code of a Qt key; 0 for none we know.
UINT VirtualKeyOf(int key)
{
    // Both ranges run without gaps, so the offset carries over: F5 is VK_F1 + 4. Windows stops at
    // F24; F25 to F35 fall through to 0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<UINT>(key); // 'A'..'Z', '0'..'9'
    // Return and Enter share one code, so Windows cannot tell them apart as hot keys. Keys not
    // listed, such as punctuation, give 0 and Register answers NoSuchKey.
    static const struct {
        int key;
        UINT vk;
    } kNamed[] = {{Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Tab, VK_TAB},     {Qt::Key_Backspace, VK_BACK},
                  {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Insert, VK_INSERT},
                  {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Pause, VK_PAUSE},  {Qt::Key_Print, VK_SNAPSHOT},
                  {Qt::Key_Home, VK_HOME},     {Qt::Key_End, VK_END},      {Qt::Key_Left, VK_LEFT},
                  {Qt::Key_Up, VK_UP},         {Qt::Key_Right, VK_RIGHT},  {Qt::Key_Down, VK_DOWN},
                  {Qt::Key_PageUp, VK_PRIOR},  {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Space, VK_SPACE},
                  {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Menu, VK_APPS}};
    for (const auto& n : kNamed)
        if (n.key == key) return n.vk;
    return 0;
}

UINT ModifiersOf(Qt::KeyboardModifiers m)
{
    UINT mods = 0;
    if (m & Qt::AltModifier) mods |= MOD_ALT;
    if (m & Qt::ControlModifier) mods |= MOD_CONTROL;
    if (m & Qt::ShiftModifier) mods |= MOD_SHIFT;
    if (m & Qt::MetaModifier) mods |= MOD_WIN;
    return mods;
}

// Registers keys against one window handle and picks their WM_HOTKEY messages out of Qt's native
// event stream. held_ lists the ids that Windows has granted.
class WinHotKeys : public HotKeys, public QAbstractNativeEventFilter
{
public:
    // winId() creates the native window if there is none yet, so a handle exists before the first
    // Register.
    WinHotKeys(QWidget* window, Handler handler)
        : hwnd_(reinterpret_cast<HWND>(window->winId())), handler_(std::move(handler))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // Needs the application object still alive, as the filter is removed from it.
    ~WinHotKeys() override
    {
        for (int id : held_)
            UnregisterHotKey(hwnd_, id);
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    // Any refusal by RegisterHotKey is reported as Taken; only a key without a virtual-key code is
    // NoSuchKey. An id enters held_ only after success.
    Result Register(int id, QKeyCombination key) override
    {
        const UINT vk = VirtualKeyOf(key.key());
        if (!vk) return Result::NoSuchKey;
        GlobalAddAtom(MAKEINTATOM(id));
        // MOD_NOREPEAT: a key held down acts once, as on X11.
        if (!RegisterHotKey(hwnd_, id, ModifiersOf(key.keyboardModifiers()) | MOD_NOREPEAT, vk))
            return Result::Taken;
        held_.insert(id);
        return Result::Held;
    }
    void Unregister(int id) override
    {
        UnregisterHotKey(hwnd_, id);
        GlobalDeleteAtom(static_cast<ATOM>(id));
        held_.erase(id);
    }
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override
    {
        auto* msg = static_cast<MSG*>(message);
        // Returning false leaves the message to Qt; hot keys of other windows pass through too.
        if (msg->message != WM_HOTKEY || msg->hwnd != hwnd_) return false;
        // wParam carries the id given to RegisterHotKey, so the handler gets the caller's own
        // number back.
        handler_(static_cast<int>(msg->wParam));
        return true;
    }

private:
    HWND hwnd_;
    Handler handler_;
    std::set<int> held_;
};
} // namespace

std::unique_ptr<HotKeys> HotKeys::Create(QWidget* window, Handler handler)
{
    return std::make_unique<WinHotKeys>(window, std::move(handler));
}
