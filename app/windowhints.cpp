#include "app/windowhints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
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

} // namespace

void forbidUserMoves(QWidget *window)
{
    // The offscreen platform offers the X11 interface too, without a display.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != u"xcb" || !x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    constexpr std::string_view name = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, name.size(), name.data()), nullptr);
    if (!reply)
        return;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);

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

} // namespace windowhints
