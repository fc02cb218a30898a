#include "platform/SystemMoveResizeCancel.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Lirvo {

namespace {

// The action of a _NET_WM_MOVERESIZE message that cancels the drag in progress.
constexpr uint32_t MoveResizeCancel = 11;
// The message comes from an ordinary application, not a pager.
constexpr uint32_t SourceApplication = 1;

} // namespace

void CancelSystemMoveResize(QWindow& window)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window.handle())
        return;
    const auto id = xcb_window_t(window.winId());

    // The message goes to the root window of the window's own screen.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_NONE);
    std::free(geometry);
    static constexpr char name[] = "_NET_WM_MOVERESIZE";
    xcb_intern_atom_reply_t* atomReply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    const xcb_atom_t moveResize = atomReply ? atomReply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atomReply);
    // No atom: no client ever asked for a drag, so none is in progress.
    if (root == XCB_NONE || moveResize == XCB_ATOM_NONE)
        return;

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = moveResize;
    message.data.data32[2] = MoveResizeCancel;
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    message.data.data32[4] = SourceApplication;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace Lirvo
