// Qt asks the window manager for the focus as an application, and window
// managers with focus-stealing prevention (openbox, for one) refuse that
// after a click on a tray icon, which they never saw. Restoring from the
// tray is a user's request, so we ask as a pager would, like a taskbar click.
#include "platform/Activate.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

namespace
{
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return a;
}

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}
} // namespace

namespace Activate
{
void Withdraw(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c) return window->hide();
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_unmap_window(c, id);
    // ICCCM withdrawal: a synthetic UnmapNotify tells the manager to let go.
    xcb_unmap_notify_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_UNMAP_NOTIFY;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ev.event = root;
    ev.window = id;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

void Reinstate(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c) return window->show();
    const auto id = static_cast<xcb_window_t>(window->winId());
    // It went while its main window was being minimised: a "hidden" state
    // left on it would make the manager minimise the main window again.
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    if (state != XCB_ATOM_NONE) xcb_delete_property(c, id, state);
    xcb_map_window(c, id);
    xcb_flush(c);
}

void ForgetMinimised(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window->testAttribute(Qt::WA_WState_Created)) return;
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE) return;
    // Before Qt maps the window again, on the same connection: the manager
    // reads the window's states when it maps it.
    xcb_delete_property(c, static_cast<xcb_window_t>(window->winId()), state);
    xcb_flush(c);
}

void FixedDialogHints(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c) return;
    const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE) return;
    // flags: functions and decorations given; functions: move, close;
    // decorations: border, title, window menu.
    const uint32_t hints[5] = {1u | 2u, 4u | 32u, 2u | 8u | 16u, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), motif,
                        motif, 32, 5, hints);
    xcb_flush(c);
}

void BringToFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window->isVisible()) return;
    const xcb_atom_t active = Atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE) return;
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(window->winId());
    ev.type = active;
    ev.data.data32[0] = 2; // source: pager
    ev.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}
} // namespace Activate
