// What the program sets up before its window: the Qt platform it starts on.

#include "app/programsetup.h"

#include <QTest>

// Feeds fixed desktop descriptions to preferredPlatform and compares the platform list it returns.
// The _data slot fills one table row per desktop, and QTest runs its namesake once for each row.
// Nothing is read from the real environment, so the result does not depend on the desktop the
// tests run on.
class TestProgramSetup : public QObject {
    Q_OBJECT

private slots:
    void platformFitsTheDesktopUnlessTheUserChose_data();
    void platformFitsTheDesktopUnlessTheUserChose();
};

void TestProgramSetup::platformFitsTheDesktopUnlessTheUserChose_data()
{
    QTest::addColumn<QByteArray>("userChoice");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("compositor");
    QTest::addColumn<QByteArray>("platform");
    // Qt tries the platforms of such a list from left to right, so the order is what is tested.
    QTest::newRow("a Wayland desktop with XWayland") << QByteArray() << QByteArray(":0") << QByteArray("kwin_wayland")
                                                     << QByteArray("xcb;wayland");
    QTest::newRow("an X desktop") << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray("xcb;wayland");
    QTest::newRow("Weston with XWayland") << QByteArray() << QByteArray(":0") << QByteArray("weston")
                                          << QByteArray("wayland;xcb");
    QTest::newRow("Wayland alone") << QByteArray() << QByteArray() << QByteArray("mutter") << QByteArray("wayland");
    // Without the choice, this row would give wayland;xcb like the Weston row above.
    QTest::newRow("the user's choice") << QByteArray("xcb") << QByteArray(":0") << QByteArray("weston")
                                       << QByteArray("xcb");
}

void TestProgramSetup::platformFitsTheDesktopUnlessTheUserChose()
{
    QFETCH(QByteArray, userChoice);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, compositor);
    QFETCH(QByteArray, platform);
    QCOMPARE(programsetup::preferredPlatform(userChoice, display, compositor), platform);
}

// The function takes and returns bytes, so no display is needed.
QTEST_GUILESS_MAIN(TestProgramSetup)
#include "tst_programsetup.moc"
