// A window the user cannot move, in either state: a drag (moves while the
// pointer's button is held) that un-maximised it has it maximised again, a
// drag of the restored window has it put back; a restore (a state change
// and one place) stays, and so does a minimise. Never against a hidden
// window, never in a loop with a window manager that refuses. (A maximised
// window moved off its place is tested on KWin, in the desktop matrix: Qt's
// offscreen platform moves no maximised window.)

#include "app/keepmaximised.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 200ms;
// Longer than the window waits for moves to settle.
constexpr int kSettleMs = int(kPatience.count()) / 4 * 3;

// The window manager's side: it sets the window's state and place on the
// platform window, as a window manager's answer reaches Qt, holds the
// pointer's button through a drag, and counts how often the window came
// back maximised. A refusing one moves the window away again at once.
class WindowManager : public QObject {
public:
    explicit WindowManager(QWidget *window) : m_window(window) { window->installEventFilter(this); }

    void unmaximise() { m_window->windowHandle()->setWindowState(Qt::WindowNoState); }
    void place(QPoint where) { m_window->windowHandle()->setFramePosition(where); }

    // A restore by the title bar's button, a double click or a key.
    void restore(QPoint where)
    {
        unmaximise();
        place(where);
    }

    // Pressed on the title bar, moved in steps, released. Where the window
    // system does not tell the button (XWayland under the compositor's own
    // title bar), the moves come as fast as the pointer's.
    void drag(bool unmaximising, QPoint to, bool buttonSeen = true)
    {
        buttonHeld = buttonSeen;
        if (unmaximising)
            unmaximise();
        const QPoint from = m_window->pos();
        for (int step = 1; step <= 4; ++step) {
            place(from + (to - from) * step / 4);
            // A person's hand is slower than the window's patience.
            QTest::qWait(buttonSeen ? kSettleMs : 10);
        }
        buttonHeld = false;
    }

    bool buttonHeld = false;
    bool refuses = false;
    int maximiseRequests = 0;
    int refusedMoves = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
            if (m_window->windowState() == Qt::WindowMaximized && before != Qt::WindowMaximized)
                ++maximiseRequests;
        }
        if (event->type() == QEvent::Move && refuses && m_window->pos() != kAway) {
            ++refusedMoves;
            QMetaObject::invokeMethod(this, [this] { place(kAway); }, Qt::QueuedConnection);
        }
        return false;
    }

public:
    static constexpr QPoint kAway{300, 250};

private:
    QWidget *m_window;
};

struct KeptWindow {
    KeptWindow()
    {
        window.resize(400, 300);
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        manager.maximiseRequests = 0;
    }
    QWidget window;
    WindowManager manager{&window};
    KeepMaximised keeper{&window, [this] { return manager.buttonHeld; }, kPatience};
};

constexpr QPoint kRestored{40, 30};

} // namespace

class TestKeepMaximised : public QObject {
    Q_OBJECT

private slots:
    void aDragThatUnmaximisesIsMaximisedAgainEachTime();
    void aRestoreStaysAndTheRestoredWindowGoesBackAfterADrag();
    void aDragUnseenByThePointerIsToldByItsMoves();
    void minimiseAndRestoreAreTheUsers();
    void aHiddenWindowIsLeftToItsOwner();
    void aRefusingWindowManagerHasTheLastWord();
};

void TestKeepMaximised::aDragThatUnmaximisesIsMaximisedAgainEachTime()
{
    KeptWindow kept;
    for (int drag = 1; drag <= 3; ++drag) {
        kept.manager.drag(true, {600, 400});
        QCOMPARE(kept.manager.maximiseRequests, drag - 1); // not while the button is held
        QTRY_COMPARE(kept.manager.maximiseRequests, drag);
        QCOMPARE(kept.window.windowState(), Qt::WindowMaximized);
        // A person drags again later than a window manager answers.
        QTest::qWait(int(kPatience.count()) + 50);
    }
}

void TestKeepMaximised::aRestoreStaysAndTheRestoredWindowGoesBackAfterADrag()
{
    KeptWindow kept;
    kept.manager.restore(kRestored);
    QTest::qWait(kSettleMs * 2);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
    QCOMPARE(kept.window.pos(), kRestored);
    QCOMPARE(kept.manager.maximiseRequests, 0);

    for (int drag = 1; drag <= 2; ++drag) {
        kept.manager.drag(false, {500, 350});
        QTRY_COMPARE(kept.window.pos(), kRestored);
        QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
        QTest::qWait(int(kPatience.count()) + 50);
    }

    // Maximised again by the user and restored elsewhere: that is the new place.
    kept.window.windowHandle()->setWindowState(Qt::WindowMaximized);
    QTest::qWait(kSettleMs);
    const QPoint elsewhere{90, 70};
    kept.manager.restore(elsewhere);
    QTest::qWait(kSettleMs * 2);
    QCOMPARE(kept.window.pos(), elsewhere);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
}

void TestKeepMaximised::aDragUnseenByThePointerIsToldByItsMoves()
{
    KeptWindow kept;
    kept.manager.drag(true, {600, 400}, false);
    QTRY_COMPARE(kept.manager.maximiseRequests, 1);
    QCOMPARE(kept.window.windowState(), Qt::WindowMaximized);

    QTest::qWait(int(kPatience.count()) + 50);
    kept.manager.restore(kRestored);
    QTest::qWait(kSettleMs * 2);
    kept.manager.drag(false, {500, 350}, false);
    QTRY_COMPARE(kept.window.pos(), kRestored);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
}

void TestKeepMaximised::minimiseAndRestoreAreTheUsers()
{
    KeptWindow kept;
    kept.window.windowHandle()->setWindowState(Qt::WindowMinimized);
    QTest::qWait(kSettleMs);
    kept.window.windowHandle()->setWindowState(Qt::WindowMaximized);
    QTest::qWait(kSettleMs);
    QCOMPARE(kept.window.windowState(), Qt::WindowMaximized);
    kept.manager.maximiseRequests = 0; // the user's own

    kept.manager.restore(kRestored);
    QTest::qWait(kSettleMs * 2);
    kept.window.windowHandle()->setWindowState(Qt::WindowMinimized);
    QTest::qWait(kSettleMs);
    QVERIFY(kept.window.isMinimized());
    kept.window.windowHandle()->setWindowState(Qt::WindowNoState);
    QTest::qWait(kSettleMs * 2);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
    QCOMPARE(kept.window.pos(), kRestored);
    QCOMPARE(kept.manager.maximiseRequests, 0);
}

void TestKeepMaximised::aHiddenWindowIsLeftToItsOwner()
{
    KeptWindow kept;
    kept.window.hide();
    kept.window.setWindowState(Qt::WindowNoState);
    QTest::qWait(kSettleMs);
    QVERIFY(!kept.window.isVisible());
    kept.window.show();
    QTest::qWait(kSettleMs * 2);
    QCOMPARE(kept.manager.maximiseRequests, 0);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
}

void TestKeepMaximised::aRefusingWindowManagerHasTheLastWord()
{
    KeptWindow kept;
    kept.manager.restore(kRestored);
    QTest::qWait(kSettleMs * 2);
    kept.manager.refuses = true;
    kept.manager.drag(false, WindowManager::kAway);
    QTest::qWait(int(kPatience.count()) * 3);
    QCOMPARE(kept.window.pos(), WindowManager::kAway);
    // The drag's steps short of its end, then the window's tries to go back.
    QCOMPARE(kept.manager.refusedMoves, 3 + KeepMaximised::kRefusalsTolerated);

    // Once the window manager gives in, a later drag is mended again.
    kept.manager.refuses = false;
    QTest::qWait(int(kPatience.count()) + 50);
    kept.manager.drag(false, {10, 10});
    QTRY_COMPARE(kept.window.pos(), kRestored);
}

QTEST_MAIN(TestKeepMaximised)
#include "tst_keepmaximised.moc"
