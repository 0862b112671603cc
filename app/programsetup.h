#pragma once
// What the program sets up around its window, shared by the program and by
// anything that starts the game as a player gets it (the benchmarks).

#include <QByteArray>
#include <QString>

class QTranslator;

namespace platform {
class QtSoundPlayer;
}

namespace programsetup {

// The Qt platform to start on: the user's choice (QT_QPA_PLATFORM) if any;
// else wayland, falling back to xcb, under a compositor that serves the game
// right as a Wayland client (Weston, whose XWayland neither maximises it nor
// places its boxes); else xcb where an X display is named, falling back to
// wayland where it cannot start; and wayland where none is named.
// compositor is the name of the Wayland compositor's program, empty when
// there is none or it cannot be told.
QByteArray preferredPlatform(const QByteArray &userChoice, const QByteArray &display,
                             const QByteArray &compositor);

// The program name (as the kernel knows it) of the Wayland compositor that
// WAYLAND_DISPLAY names, asked of the socket's other end; empty when there is
// none or it is not to be known (another user's, or a sandbox's).
QByteArray waylandCompositor();

// Sets QT_QPA_PLATFORM to the preferred platform. Call before the QApplication exists.
void choosePlatform();

// The application's name, its window icon, Qt's Italian texts for the
// standard buttons (kept in translator, which must outlive the boxes) and the
// installed stand-ins for the design's fonts. Call once, after the
// QApplication exists.
void prepareApplication(QTranslator &translator);

// Loads both sound cues once the first window (the name prompt) has been
// painted, so that it comes up sooner and the first answer's cue is not
// late. The application owns what this leaves waiting; sound must live until
// the first paint or the end of the application, whichever comes first.
void preloadCuesOnceShown(platform::QtSoundPlayer &sound);

} // namespace programsetup
