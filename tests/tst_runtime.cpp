// Number conversions, formats and checked 16-bit arithmetic (platform/numbers.h).

#include "platform/numbers.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using platform::RuntimeError;

// Checks free functions that keep no state between calls, so the slots can run in any order. Most
// are table-driven: the _data slot lists inputs with expected results, and its partner makes one
// call per row. Bad input is reported by throwing RuntimeError, whose kind tells a text that is no
// number from a result that does not fit 16 bits.
class TestRuntime : public QObject {
    Q_OBJECT

private slots:
    void leadingNumericValueReadsTheNumberAtTheStart_data();
    void leadingNumericValueReadsTheNumberAtTheStart();
    void leadingNumericValueOfAHugeNumberIsInfinite();
    void strictNumericValueAcceptsOnlyANumber_data();
    void strictNumericValueAcceptsOnlyANumber();
    void toInt16RoundsHalvesToEven_data();
    void toInt16RoundsHalvesToEven();
    void integerPart16IsTheFloor_data();
    void integerPart16IsTheFloor();
    void sixteenBitArithmeticOverflowIsAnError();
    void formatNumberPatterns_data();
    void formatNumberPatterns();
};

// The reading stops at the first character that cannot continue the number and keeps what came
// before, so no text is an error and one without a number gives 0.
void TestRuntime::leadingNumericValueReadsTheNumberAtTheStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty text") << u""_s << 0.0;
    QTest::newRow("digits then CR LF") << u"12\r\n"_s << 12.0;
    QTest::newRow("leading zeros") << u"036"_s << 36.0;
    QTest::newRow("decimal point") << u"36.5"_s << 36.5;
    QTest::newRow("point first") << u".5"_s << 0.5;
    QTest::newRow("negative") << u"-7"_s << -7.0;
    QTest::newRow("plus sign") << u"+7"_s << 7.0;
    QTest::newRow("exponent") << u"1e3"_s << 1000.0;
    QTest::newRow("exponent with sign") << u"25E-1"_s << 2.5;
    // An exponent mark counts only when digits follow it; otherwise the number ends before the
    // mark.
    QTest::newRow("exponent without digits stops before it") << u"4e"_s << 4.0;
    QTest::newRow("letters only") << u"abc"_s << 0.0;
    QTest::newRow("number then words") << u"7 apples"_s << 7.0;
    // Blanks, tabs and line feeds are passed over even between digits, so the three digits join
    // into 123. A carriage return is not among them: in the next row it ends the number at 1.
    QTest::newRow("blanks tabs and line feeds are skipped") << u" \t1 2\n3"_s << 123.0;
    QTest::newRow("carriage return stops") << u"1\r2"_s << 1.0;
    QTest::newRow("second point stops") << u"1.2.3"_s << 1.2;
    QTest::newRow("sign alone") << u"-"_s << 0.0;
    QTest::newRow("comma is not a decimal point") << u"3,5"_s << 3.0;
}

void TestRuntime::leadingNumericValueReadsTheNumberAtTheStart()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // For doubles QCOMPARE allows a tiny relative difference, but an expected 0.0 is matched only
    // by zero.
    QCOMPARE(platform::leadingNumericValue(text), value);
}

// Out-of-range numbers are not errors: too large gives an infinity with the number's sign, too
// small a zero. The smallest subnormal is about 4.94e-324, and 2.5e-324 is just over half of it,
// so it rounds up to that value and not down to zero.
void TestRuntime::leadingNumericValueOfAHugeNumberIsInfinite()
{
    QVERIFY(std::isinf(platform::leadingNumericValue(u"9e999"_s)));
    QCOMPARE(platform::leadingNumericValue(u"1e-999"_s), 0.0);
    QCOMPARE(platform::leadingNumericValue(u"-9e999"_s), -std::numeric_limits<double>::infinity());
    // Below the smallest normal double: the nearest subnormal, else a zero
    // of the number's sign.
    QCOMPARE(platform::leadingNumericValue(u"2.5e-324"_s), std::numeric_limits<double>::denorm_min());
    // The sign bit is read directly because -0.0 and 0.0 compare equal.
    QVERIFY(std::signbit(platform::leadingNumericValue(u"-1e-999"_s)));
}

// The whole text must be a number, with blanks around it allowed. A trailing line break makes it
// invalid here, though leadingNumericValue would read the same text as 7. In the invalid rows the
// value column is only a filler.
void TestRuntime::strictNumericValueAcceptsOnlyANumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("a score") << u"13"_s << true << 13.0;
    QTest::newRow("zero") << u"0"_s << true << 0.0;
    QTest::newRow("blanks around") << u" 5 "_s << true << 5.0;
    QTest::newRow("decimal") << u"2.5"_s << true << 2.5;
    QTest::newRow("empty") << u""_s << false << 0.0;
    QTest::newRow("trailing text") << u"7 apples"_s << false << 0.0;
    QTest::newRow("trailing line break") << u"7\r\n"_s << false << 0.0;
    QTest::newRow("letters") << u"abc"_s << false << 0.0;
}

void TestRuntime::strictNumericValueAcceptsOnlyANumber()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    if (valid) {
        QCOMPARE(platform::strictNumericValue(text), value);
        return;
    }
    // The call must throw; if it returns, QFAIL ends the test. The error has to carry the rejected
    // text unchanged as its subject.
    try {
        platform::strictNumericValue(text);
        QFAIL("no error for a text that is not a number");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.kind(), RuntimeError::Kind::TypeMismatch);
        QCOMPARE(error.subject(), text);
    }
}

// A half goes to the even neighbour: 36.5 lies between 36 and 37 and gives 36, while 37.5 gives
// 38. The range is checked on the rounded value, so 32767.4 fits as 32767, but 32767.5 goes to the
// even 32768 and overflows. At the other end -32768.5 goes to the even -32768 and still fits.
void TestRuntime::toInt16RoundsHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<int>("result");
    QTest::newRow("36.5 to even 36") << 36.5 << true << 36;
    QTest::newRow("37.5 to even 38") << 37.5 << true << 38;
    QTest::newRow("0.5 to 0") << 0.5 << true << 0;
    QTest::newRow("-2.5 to -2") << -2.5 << true << -2;
    QTest::newRow("-3.5 to -4") << -3.5 << true << -4;
    QTest::newRow("36.4 down") << 36.4 << true << 36;
    QTest::newRow("36.6 up") << 36.6 << true << 37;
    QTest::newRow("upper limit") << 32767.0 << true << 32767;
    QTest::newRow("rounds down into range") << 32767.4 << true << 32767;
    QTest::newRow("lower limit by rounding") << -32768.5 << true << -32768;
    QTest::newRow("just above") << 32767.5 << false << 0;
    QTest::newRow("below") << -32769.0 << false << 0;
    // Infinity and NaN have no 16-bit value, and both are expected to report Overflow like any
    // number out of range.
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << 0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void TestRuntime::toInt16RoundsHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(bool, inRange);
    QFETCH(int, result);
    if (inRange) {
        // The column holds an int, so the expected value is narrowed to compare as 16 bits.
        QCOMPARE(platform::toInt16(value), qint16(result));
        return;
    }
    try {
        platform::toInt16(value);
        QFAIL("no overflow error");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.kind(), RuntimeError::Kind::Overflow);
    }
}

void TestRuntime::integerPart16IsTheFloor_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("result");
    QTest::newRow("7.9 down to 7") << 7.9 << 7;
    QTest::newRow("a whole number stays") << 6.0 << 6;
    // This row tells floor from cutting off the fraction, which would give 0.
    QTest::newRow("negative goes further down") << -0.5 << -1;
    // The factor is the largest float below 1. Times 15 it is about 14.9999991, which must give
    // 14, so a draw just under 1 never reaches 15.
    QTest::newRow("just below one") << double(0.99999994f) * 15 << 14;
}

void TestRuntime::integerPart16IsTheFloor()
{
    QFETCH(double, value);
    QFETCH(int, result);
    QCOMPARE(platform::integerPart16(value), qint16(result));
}

// Each limit is reached first and then passed by one: 32766 + 1 fits, 32767 + 1 throws instead of
// wrapping to -32768. For the product, 200 x 200 is 40000, above 32767.
void TestRuntime::sixteenBitArithmeticOverflowIsAnError()
{
    QCOMPARE(platform::add16(32766, 1), qint16(32767));
    QCOMPARE(platform::subtract16(-32767, 1), qint16(-32768));
    QCOMPARE(platform::multiply16(9, 6), qint16(54));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, platform::add16(32767, 1));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, platform::subtract16(-32768, 1));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, platform::multiply16(200, 200));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, platform::integerPart16(32768.0));
}

// A 0 in the pattern forces a digit and a # does not, so 5 becomes 05 under 00, but 6 stays 6
// under #0. The pattern sets a minimum only: 120 under 00 keeps its three digits. A minus sign is
// not counted as a digit, so -3 gives -03.
void TestRuntime::formatNumberPatterns_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("00 pads to two digits") << 5.0 << u"00"_s << u"05"_s;
    QTest::newRow("00 of zero") << 0.0 << u"00"_s << u"00"_s;
    QTest::newRow("00 of 59") << 59.0 << u"00"_s << u"59"_s;
    QTest::newRow("00 of three digits") << 120.0 << u"00"_s << u"120"_s;
    QTest::newRow("#0 of 6") << 6.0 << u"#0"_s << u"6"_s;
    // The final 0 is what leaves a digit to show when the value is zero.
    QTest::newRow("####0 of zero") << 0.0 << u"####0"_s << u"0"_s;
    QTest::newRow("####0 without group separators") << 12345.0 << u"####0"_s << u"12345"_s;
    QTest::newRow("###0 of 7") << 7.0 << u"###0"_s << u"7"_s;
    QTest::newRow("negative") << -3.0 << u"00"_s << u"-03"_s;
}

void TestRuntime::formatNumberPatterns()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(platform::formatNumber(value, pattern), text);
}

// No application object is created, since these functions are called directly and need no event
// loop.
QTEST_APPLESS_MAIN(TestRuntime)
#include "tst_runtime.moc"
