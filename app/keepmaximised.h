#pragma once
// Keeps a window where the user cannot move it, in either state: KWin lets
// any window be dragged by its title bar, whatever its hints ask
// (windowhints.h), and un-maximises a maximised one on the way. A drag that
// un-maximised the window has it maximised again once it ends; a drag of a
// restored window has it put back where it was. A restore by the title bar's
// button, a double click or a key stays: the window manager changes the
// state and places the window once, where a drag moves it on and on while
// the pointer's button is held. What the program does itself to the window
// is left alone.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

class KeepMaximised final : public QObject {
    Q_OBJECT

public:
    // A window manager that undoes the window's request again within
    // patience of it refuses it; after kRefusalsTolerated such refusals in a
    // row the window manager keeps the last word, so that the two never
    // loop. A later change is mended again.
    static constexpr int kRefusalsTolerated = 3;

    // buttonHeld tells whether a pointer button is down, where the window
    // system says (an X server); a drag is judged only once it is released.
    explicit KeepMaximised(QWidget *window, std::function<bool()> buttonHeld,
                           std::chrono::milliseconds patience = std::chrono::seconds(1));

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shown, neither minimised nor full screen (the user's choices).
    bool isShownNormal() const;
    bool isShownMaximised() const;
    // A maximised window moved off the screen's work area while keeping
    // its state.
    bool isDisplaced() const;
    // Where the window system tells a window's place (not on Wayland).
    static bool placesAreKnown();
    void onStateChange(Qt::WindowStates before);
    void onMove();
    void settle();
    // Whether the window manager undid the last request at once.
    bool refusesAgain();
    void maximiseAgain();

    QWidget *m_window;
    std::function<bool()> m_buttonHeld;
    std::chrono::milliseconds m_patience;
    // Moves are judged once they have settled: on the way to a state a
    // window passes through other places, and a drag goes on while the
    // button is held.
    QTimer m_settled;
    QElapsedTimer m_sinceRequest;
    int m_refusals = 0;
    // Set from the window manager's un-maximise until the moves after it
    // settle; counts the places it went through since.
    std::optional<int> m_placesSinceUnmaximise;
    // The restored window's place, once it has settled there.
    std::optional<QPoint> m_home;
};
