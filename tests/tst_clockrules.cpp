// The countdown, without a window.

#include "clock/countdown.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestClockRules : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls a slot ending in _data before the slot it is named after, then runs that slot
    // once for each row.
    void aFullGameRunsDownToZero_data();
    void aFullGameRunsDownToZero();
    void otherClocksBorrowTheSameWay_data();
    void otherClocksBorrowTheSameWay();
    void timeIsUpOnlyAtTheExactZeroText();
};

void TestClockRules::aFullGameRunsDownToZero_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("budget");
    const struct {
        int ticks;
        const char16_t *display;
        int budget;
    } run[] = {{1, u"00:04:59", 899},   {2, u"00:04:58", 898},   {59, u"00:04:01", 841},
               {60, u"00:04:00", 840},  {61, u"00:03:59", 839},  {240, u"00:01:00", 660},
               {241, u"00:00:59", 659}, {299, u"00:00:01", 601}, {300, u"00:00:00", 600}};
    // Start-up is tick 0. Each tick takes one second from the display and one from the budget, so
    // a row's budget is 900 minus its ticks: 900 - 241 = 659 at 00:00:59.
    QTest::newRow("start-up complete") << 0 << u"00:05:00"_s << 900;
    for (const auto &row : run)
        QTest::addRow("tick %d", row.ticks) << row.ticks << QString::fromUtf16(row.display) << row.budget;
}

void TestClockRules::aFullGameRunsDownToZero()
{
    QFETCH(int, ticks);
    QFETCH(QString, display);
    QFETCH(int, budget);
    QCOMPARE(countdown::Clock::atStart().budget(), qint16(300));
    countdown::Clock clock = countdown::Clock::atStart().withBudget(900); // as start-up sets it
    for (int i = 0; i < ticks; ++i) {
        clock = clock.advanced();
        // Checked after each tick, so a borrow that leaves the seconds at -1 or 60 fails where it
        // happens and not just in the final text.
        QVERIFY(clock.seconds() >= 0 && clock.seconds() < 60);
    }
    QCOMPARE(clock.text(), display);
    QCOMPARE(clock.budget(), qint16(budget));
    // At tick 300 the budget still holds 600, so it is the display reaching zero that ends the
    // time, not a spent budget.
    QCOMPARE(clock.isUp(), ticks == 300);
}

void TestClockRules::otherClocksBorrowTheSameWay_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("after");
    QTest::newRow("an hour borrows") << 1 << 0 << 0 << u"00:59:59"_s;
    QTest::newRow("a minute borrows") << 0 << 1 << 0 << u"00:00:59"_s;
    QTest::newRow("the last second") << 0 << 0 << 1 << u"00:00:00"_s;
    QTest::newRow("two digits of hours") << 12 << 30 << 5 << u"12:30:04"_s;
    // Nothing left to borrow: no game gets here, the tick that finds zero ends it.
    QTest::newRow("past zero") << 0 << 0 << 0 << u"00:00:-01"_s;
}

void TestClockRules::otherClocksBorrowTheSameWay()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(QString, after);
    // The budget goes from 10 to 9 in each row, whichever part of the time has to borrow.
    const countdown::Clock before(qint16(hours), qint16(minutes), qint16(seconds), 10);
    const countdown::Clock clock = before.advanced();
    QCOMPARE(clock.text(), after);
    QCOMPARE(clock.budget(), qint16(9));
}

void TestClockRules::timeIsUpOnlyAtTheExactZeroText()
{
    QVERIFY(countdown::Clock(0, 0, 0, 600).isUp());
    QVERIFY(!countdown::Clock(0, 0, 1, 600).isUp());
    QVERIFY(!countdown::Clock(0, 1, 0, 600).isUp());
    QVERIFY(!countdown::Clock(1, 0, 0, 600).isUp());
    // One tick past zero reads 00:00:-01 and is no longer up, so the zero has to be noticed on the
    // very tick that reaches it.
    QVERIFY(!countdown::Clock(0, 0, 0, 600).advanced().isUp());
}

QTEST_APPLESS_MAIN(TestClockRules)
#include "tst_clockrules.moc"
