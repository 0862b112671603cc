#pragma once
// What the window asks of the window manager beyond Qt's own window flags.

class QWidget;

namespace windowhints {

// Asks the window manager not to let the user move the window, keeping every
// other function (resize, minimise, maximise, close). Only X11 lets a program
// say so, through the Motif hints; elsewhere this does nothing. Where the
// window manager would then refuse to maximise the window (openbox), the
// window is left movable: it must open maximised. KWin ignores the hint and
// lets the user move the window all the same; keepmaximised.h puts it back.
// Creates the native window if it does not exist yet.
void forbidUserMoves(QWidget *window);

// Whether a pointer button is held down, as the X server tells; false where
// the window system does not say (Wayland, or XWayland while the pointer is
// on the compositor's own title bar).
bool pointerButtonHeld();

} // namespace windowhints
