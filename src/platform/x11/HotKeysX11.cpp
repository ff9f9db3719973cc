// Hot keys on X11: each key with its modifiers grabbed on the root window,
// with the NumLock and CapsLock variants so the keys work whatever the lock
// state.
#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>

namespace
{
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_2 /*NumLock*/, XCB_MOD_MASK_LOCK,
                                      XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
// The modifiers that make a key another key; the locks do not.
constexpr uint16_t kModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// The X keysym of a Qt key; 0 for none we know.
xcb_keysym_t KeysymOf(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + (key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'a' + (key - Qt::Key_A);
    static const struct {
        int key;
        xcb_keysym_t sym;
    } kNamed[] = {{Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},   {Qt::Key_Backspace, 0xff08},
                  {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d}, {Qt::Key_Insert, 0xff63},
                  {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13}, {Qt::Key_Print, 0xff61},
                  {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},   {Qt::Key_Left, 0xff51},
                  {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53}, {Qt::Key_Down, 0xff54},
                  {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56},
                  {Qt::Key_ScrollLock, 0xff14}, {Qt::Key_Menu, 0xff67}};
    for (const auto& n : kNamed)
        if (n.key == key) return n.sym;
    if (key >= 0x20 && key < 0x7f) return static_cast<xcb_keysym_t>(key); // Latin-1: the same
    return 0;
}

uint16_t MaskOf(Qt::KeyboardModifiers m)
{
    uint16_t mask = 0;
    if (m & Qt::ShiftModifier) mask |= XCB_MOD_MASK_SHIFT;
    if (m & Qt::ControlModifier) mask |= XCB_MOD_MASK_CONTROL;
    if (m & Qt::AltModifier) mask |= XCB_MOD_MASK_1;
    if (m & Qt::MetaModifier) mask |= XCB_MOD_MASK_4;
    return mask;
}

struct Grab {
    xcb_keycode_t code = 0;
    uint16_t mods = 0;
};

class X11HotKeys : public HotKeys, public QAbstractNativeEventFilter
{
public:
    X11HotKeys(xcb_connection_t* c, Handler handler) : conn_(c), handler_(std::move(handler))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeys() override
    {
        if (syms_) xcb_key_symbols_free(syms_);
        for (auto& [id, grab] : held_)
            Ungrab(grab);
        xcb_flush(conn_);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    Result Register(int id, QKeyCombination key) override
    {
        Unregister(id);
        const xcb_keysym_t sym = KeysymOf(key.key());
        if (!sym) return Result::NoSuchKey;
        // The server's key table is fetched once, for all the keys.
        if (!syms_) syms_ = xcb_key_symbols_alloc(conn_);
        if (!syms_) return Result::NoSuchKey;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, sym);
        if (!codes) return Result::NoSuchKey;
        const Grab grab{codes[0], MaskOf(key.keyboardModifiers())};
        free(codes);
        if (grab.code == XCB_NO_SYMBOL) return Result::NoSuchKey;
        bool ok = true;
        xcb_void_cookie_t cookies[4];
        for (int i = 0; i < 4; ++i)
            cookies[i] = xcb_grab_key_checked(conn_, 1, root_, grab.mods | kLockVariants[i],
                                              grab.code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        for (auto& cookie : cookies) {
            // BadAccess (10): another program holds the key.
            if (xcb_generic_error_t* err = xcb_request_check(conn_, cookie)) {
                ok = false;
                free(err);
            }
        }
        if (!ok) {
            Ungrab(grab); // release the variants we did get
            xcb_flush(conn_);
            return Result::Taken;
        }
        held_[id] = grab;
        return Result::Held;
    }

    void Unregister(int id) override
    {
        auto it = held_.find(id);
        if (it == held_.end()) return;
        Ungrab(it->second);
        xcb_flush(conn_);
        held_.erase(it);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        const uint8_t kind = ev->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        // Press and release share their layout.
        auto* kp = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (kind == XCB_KEY_RELEASE) {
            // Reported to one of our windows when it has the focus (the grab
            // reports to its owner's windows first): wherever it lands.
            if (down_.erase(kp->detail) > 0) released_[kp->detail] = kp->time;
            return false;
        }
        if (kp->event != root_) return false;
        for (auto& [id, grab] : held_) {
            if (grab.code != kp->detail) continue;
            if ((kp->state & kModifiers) != grab.mods) continue;
            // A key held down repeats: as presses alone, or as a release and
            // a press at the same moment. Only the first press acts. A
            // release we never saw holds the key back for a second at most.
            const auto released = released_.find(kp->detail);
            const auto down = down_.find(kp->detail);
            const bool repeat = (down != down_.end() && kp->time - down->second < 1000) ||
                                (released != released_.end() && released->second == kp->time);
            down_[kp->detail] = kp->time;
            if (repeat) return true;
            const int hit = id;
            handler_(hit); // may end the grab (F3 closes the window)
            return true;
        }
        return false;
    }

private:
    void Ungrab(const Grab& grab)
    {
        for (uint16_t lock : kLockVariants)
            xcb_ungrab_key(conn_, grab.code, root_, grab.mods | lock);
    }

    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
    Handler handler_;
    std::map<int, Grab> held_;
    // Keys pressed and not yet released, with when they last were (repeats
    // too); and when each was last let go.
    std::map<xcb_keycode_t, xcb_timestamp_t> down_;
    std::map<xcb_keycode_t, xcb_timestamp_t> released_;
    xcb_key_symbols_t* syms_ = nullptr;
};
} // namespace

std::unique_ptr<HotKeys> HotKeys::Create(QWidget*, Handler handler)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // The offscreen platform hands back an interface without a connection.
    if (!x11 || !x11->connection()) return std::make_unique<NoHotKeys>();
    return std::make_unique<X11HotKeys>(x11->connection(), std::move(handler));
}
