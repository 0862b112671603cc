#include "app/windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace windowhints {

namespace {

// The Motif hints as window managers read them: flags, functions,
// decorations, input mode, status.
constexpr quint32 kHintFunctions = 1u << 0;
constexpr quint32 kHintDecorations = 1u << 1;
constexpr quint32 kFunctionResize = 1u << 1;
constexpr quint32 kFunctionMinimize = 1u << 3;
constexpr quint32 kFunctionMaximize = 1u << 4;
constexpr quint32 kFunctionClose = 1u << 5;
constexpr quint32 kDecorBorder = 1u << 1;
constexpr quint32 kDecorResizeHandles = 1u << 2;
constexpr quint32 kDecorTitle = 1u << 3;
constexpr quint32 kDecorMenu = 1u << 4;
constexpr quint32 kDecorMinimize = 1u << 5;
constexpr quint32 kDecorMaximize = 1u << 6;

// Window managers that refuse to maximise a window the user may not move:
// there the window stays movable, for it must open maximised.
constexpr std::string_view kMaximiseNeedsMove[] = {"Openbox"};

xcb_atom_t internAtom(xcb_connection_t *connection, std::string_view name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// A property of window as bytes; empty when it is missing.
std::string property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, name, type, 0, 256), nullptr);
    if (!reply)
        return {};
    const std::string value(static_cast<const char *>(xcb_get_property_value(reply)),
                            std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

// The name the running window manager gives itself (_NET_WM_NAME of its
// check window); empty when none says.
std::string windowManagerName(xcb_connection_t *connection)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const std::string checkWindow = property(connection, root, check, XCB_ATOM_WINDOW);
    if (checkWindow.size() != sizeof(xcb_window_t))
        return {};
    xcb_window_t manager = 0;
    std::memcpy(&manager, checkWindow.data(), sizeof manager);
    return property(connection, manager, internAtom(connection, "_NET_WM_NAME"),
                    internAtom(connection, "UTF8_STRING"));
}

} // namespace

void forbidUserMoves(QWidget *window)
{
    // The offscreen platform offers the X11 interface too, without a display.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb" || !x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const std::string manager = windowManagerName(connection);
    if (std::find(std::begin(kMaximiseNeedsMove), std::end(kMaximiseNeedsMove), manager)
        != std::end(kMaximiseNeedsMove))
        return;
    const xcb_atom_t atom = internAtom(connection, "_MOTIF_WM_HINTS");
    if (atom == XCB_ATOM_NONE)
        return;

    // The same decorations and functions Qt asks for a normal window, less moving.
    const std::array<quint32, 5> hints = {
        kHintFunctions | kHintDecorations,
        kFunctionResize | kFunctionMinimize | kFunctionMaximize | kFunctionClose,
        kDecorBorder | kDecorResizeHandles | kDecorTitle | kDecorMenu | kDecorMinimize | kDecorMaximize,
        0,
        0,
    };
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), atom, atom, 32,
                        hints.size(), hints.data());
    xcb_flush(connection);
}

bool pointerButtonHeld()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb" || !x11 || !x11->connection())
        return false;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_pointer_reply_t *reply
        = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr);
    if (!reply)
        return false;
    const quint16 buttons = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3;
    const bool held = reply->mask & buttons;
    std::free(reply);
    return held;
}

} // namespace windowhints
