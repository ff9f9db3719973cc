// Hot keys on X11: each bare F-key grabbed on the root window, with the
// NumLock and CapsLock variants so the keys work whatever the lock state.
#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <map>

namespace
{
constexpr xcb_keysym_t kKeysyms[] = {0, 0xffbe /*F1*/, 0xffbf /*F2*/, 0xffc0 /*F3*/};
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_2 /*NumLock*/, XCB_MOD_MASK_LOCK,
                                      XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK};
constexpr uint16_t kOtherModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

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
        for (auto& [id, code] : held_)
            Ungrab(code);
        xcb_flush(conn_);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool Register(int id, Key key) override
    {
        // The server's key table is fetched once, for all three keys.
        if (!syms_) syms_ = xcb_key_symbols_alloc(conn_);
        if (!syms_) return false;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(syms_, kKeysyms[key]);
        if (!codes) return false;
        const xcb_keycode_t code = codes[0];
        free(codes);
        if (code == XCB_NO_SYMBOL) return false;
        bool ok = true;
        xcb_void_cookie_t cookies[4];
        for (int i = 0; i < 4; ++i)
            cookies[i] = xcb_grab_key_checked(conn_, 1, root_, kLockVariants[i], code,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        for (auto& cookie : cookies) {
            // BadAccess (10): another program holds the key.
            if (xcb_generic_error_t* err = xcb_request_check(conn_, cookie)) {
                ok = false;
                free(err);
            }
        }
        if (!ok) {
            Ungrab(code); // release the variants we did get
            xcb_flush(conn_);
            qWarning("penwicket: hot key F%d is held by another program", static_cast<int>(key));
            return false;
        }
        held_[id] = code;
        return true;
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
        if ((ev->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        auto* kp = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (kp->state & kOtherModifiers) return false;
        for (auto& [id, code] : held_) {
            if (code == kp->detail && kp->event == root_) {
                const int hit = id;
                handler_(hit); // may end the grab (F3 closes the window)
                return true;
            }
        }
        return false;
    }

private:
    void Ungrab(xcb_keycode_t code)
    {
        for (uint16_t mods : kLockVariants)
            xcb_ungrab_key(conn_, code, root_, mods);
    }

    xcb_connection_t* conn_;
    xcb_window_t root_ = 0;
    Handler handler_;
    std::map<int, xcb_keycode_t> held_;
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
