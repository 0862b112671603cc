// A window kept maximised against a window manager that un-maximises it:
// mended each time, never against the user's minimise or while hidden, and
// never in a loop with a window manager that refuses. (A maximised window
// moved off its place is tested on KWin, in the desktop matrix: Qt's
// offscreen platform moves no maximised window.)

#include "app/keepmaximised.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <chrono>

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 200ms;

// The window manager's side: it sets the window's state on the platform
// window, as a window manager's answer reaches Qt, and counts how often the
// window came back maximised. A refusing one un-maximises it at once.
class WindowManager : public QObject {
public:
    explicit WindowManager(QWidget *window) : m_window(window) { window->installEventFilter(this); }

    void unmaximise() { m_window->windowHandle()->setWindowState(Qt::WindowNoState); }

    bool refuses = false;
    int maximiseRequests = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::WindowStateChange)
            return false;
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
        if (m_window->windowState() == Qt::WindowMaximized && before != Qt::WindowMaximized) {
            ++maximiseRequests;
            if (refuses)
                QMetaObject::invokeMethod(this, &WindowManager::unmaximise, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_window;
};

struct KeptWindow {
    KeptWindow()
    {
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        manager.maximiseRequests = 0;
    }
    QWidget window;
    KeepMaximised keeper{&window, kPatience};
    WindowManager manager{&window};
};

} // namespace

class TestKeepMaximised : public QObject {
    Q_OBJECT

private slots:
    void anUnmaximisedWindowMaximisesItselfEachTime();
    void minimiseAndRestoreAreTheUsers();
    void aHiddenWindowIsLeftToItsOwner();
    void aRefusingWindowManagerHasTheLastWord();
};

void TestKeepMaximised::anUnmaximisedWindowMaximisesItselfEachTime()
{
    KeptWindow kept;
    for (int drag = 1; drag <= 3; ++drag) {
        kept.manager.unmaximise();
        QTRY_COMPARE(kept.manager.maximiseRequests, drag);
        QCOMPARE(kept.window.windowState(), Qt::WindowMaximized);
        // A person drags again later than a window manager answers.
        QTest::qWait(int(kPatience.count()) + 50);
    }
}

void TestKeepMaximised::minimiseAndRestoreAreTheUsers()
{
    KeptWindow kept;
    kept.window.showMinimized();
    QTest::qWait(50);
    QVERIFY(kept.window.isMinimized());
    QCOMPARE(kept.manager.maximiseRequests, 0);

    // A window manager that restores the window un-maximised has it mended.
    kept.window.windowHandle()->setWindowState(Qt::WindowNoState);
    QTRY_COMPARE(kept.manager.maximiseRequests, 1);
    QCOMPARE(kept.window.windowState(), Qt::WindowMaximized);
}

void TestKeepMaximised::aHiddenWindowIsLeftToItsOwner()
{
    KeptWindow kept;
    kept.window.hide();
    kept.window.setWindowState(Qt::WindowNoState);
    QTest::qWait(50);
    QVERIFY(!kept.window.isVisible());
    kept.window.show();
    QTest::qWait(50);
    QCOMPARE(kept.manager.maximiseRequests, 0);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);
}

void TestKeepMaximised::aRefusingWindowManagerHasTheLastWord()
{
    KeptWindow kept;
    kept.manager.refuses = true;
    kept.manager.unmaximise();
    QTest::qWait(int(kPatience.count()) * 2);
    QCOMPARE(kept.manager.maximiseRequests, KeepMaximised::kRefusalsTolerated);
    QCOMPARE(kept.window.windowState(), Qt::WindowNoState);

    // Once the window manager gives in (the user maximises the window), a
    // later un-maximise is mended again.
    kept.manager.refuses = false;
    kept.window.showMaximized();
    QTest::qWait(int(kPatience.count()) + 50);
    kept.manager.unmaximise();
    QTRY_COMPARE(kept.manager.maximiseRequests, KeepMaximised::kRefusalsTolerated + 2);
    QCOMPARE(kept.window.windowState(), Qt::WindowMaximized);
}

QTEST_MAIN(TestKeepMaximised)
#include "tst_keepmaximised.moc"
