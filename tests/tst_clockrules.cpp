// The countdown, without a window.

#include "clock/countdown.h"
#include "platform/runtime.h"
#include "quiz/gamestate.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestClockRules : public QObject {
    Q_OBJECT

private slots:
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
    QTest::addColumn<int>("secondsLeft");
    const struct {
        int ticks;
        const char16_t *display;
        int left;
    } run[] = {{1, u"00:04:59", 899},   {2, u"00:04:58", 898},   {59, u"00:04:01", 841},
               {60, u"00:04:00", 840},  {61, u"00:03:59", 839},  {240, u"00:01:00", 660},
               {241, u"00:00:59", 659}, {299, u"00:00:01", 601}, {300, u"00:00:00", 600}};
    QTest::newRow("start-up complete") << 0 << u"00:05:00"_s << 900;
    for (const auto &row : run)
        QTest::addRow("tick %d", row.ticks) << row.ticks << QString::fromUtf16(row.display) << row.left;
}

void TestClockRules::aFullGameRunsDownToZero()
{
    QFETCH(int, ticks);
    QFETCH(QString, display);
    QFETCH(int, secondsLeft);
    GameState state;
    countdown::resetFields(state);
    QCOMPARE(state.secondsLeft, qint16(300));
    state.secondsLeft = platform::toInt16(state.clockSeconds + 900.0f); // as start-up sets it
    for (int i = 0; i < ticks; ++i) {
        countdown::advance(state);
        QVERIFY(state.clockSeconds >= 0.0f && state.clockSeconds < 60.0f);
    }
    QCOMPARE(countdown::clockText(state), display);
    QCOMPARE(state.secondsLeft, qint16(secondsLeft));
    QCOMPARE(countdown::isTimeUp(countdown::clockText(state)), ticks == 300);
}

void TestClockRules::otherClocksBorrowTheSameWay_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<float>("seconds");
    QTest::addColumn<QString>("after");
    QTest::newRow("an hour borrows") << 1 << 0 << 0.0f << u"00:59:59"_s;
    QTest::newRow("a minute borrows") << 0 << 1 << 0.0f << u"00:00:59"_s;
    QTest::newRow("the last second") << 0 << 0 << 1.0f << u"00:00:00"_s;
    QTest::newRow("two digits of hours") << 12 << 30 << 5.0f << u"12:30:04"_s;
}

void TestClockRules::otherClocksBorrowTheSameWay()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(float, seconds);
    QFETCH(QString, after);
    GameState state;
    state.clockHours = qint16(hours);
    state.clockMinutes = qint16(minutes);
    state.clockSeconds = seconds;
    state.secondsLeft = 10;
    countdown::advance(state);
    QCOMPARE(countdown::clockText(state), after);
    QCOMPARE(state.secondsLeft, qint16(9));
}

void TestClockRules::timeIsUpOnlyAtTheExactZeroText()
{
    QVERIFY(countdown::isTimeUp(u"00:00:00"));
    QVERIFY(!countdown::isTimeUp(u"00.00.00")); // the design caption before start-up
    QVERIFY(!countdown::isTimeUp(u"00:00:01"));
    QVERIFY(!countdown::isTimeUp(u"00:00:00 "));
}

QTEST_APPLESS_MAIN(TestClockRules)
#include "tst_clockrules.moc"
