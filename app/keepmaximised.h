#pragma once
// Keeps a window maximised and in place where the window manager lets the
// user take it out: KWin un-maximises and moves a window dragged by its
// title bar, whatever its hints ask (windowhints.h). What the program does
// itself to the window is left alone.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

class KeepMaximised final : public QObject {
    Q_OBJECT

public:
    // A window manager that takes the window out of place again within
    // patience of the window's last request refuses it; after
    // kRefusalsTolerated such refusals in a row the window manager keeps the
    // last word, so that the two never loop. A later change is mended again.
    static constexpr int kRefusalsTolerated = 3;

    explicit KeepMaximised(QWidget *window, std::chrono::milliseconds patience = std::chrono::seconds(1));

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A shown window that is neither minimised nor full screen (the user's
    // choices) and not maximised. A hidden one (unloaded for a new game) is
    // shown maximised again by its owner.
    bool isUnmaximised() const;
    // A maximised window moved off the screen's work area while keeping
    // its state, where the window system tells a window's place (not on
    // Wayland).
    bool isDisplaced() const;
    void mend();

    QWidget *m_window;
    std::chrono::milliseconds m_patience;
    // A moved maximised window is judged once the moves have settled: on
    // the way to the maximised state a window passes through other places.
    QTimer m_settled;
    QElapsedTimer m_sinceRequest;
    int m_refusals = 0;
    bool m_mendQueued = false;
};
