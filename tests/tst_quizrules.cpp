// The rules of a question: the draw, the zero replacement, the stripes, the
// key filter and the verdict.

#include "fakes.h"
#include "quiz/answer.h"
#include "quiz/question.h"
#include "quiz/stripes.h"

#include <QTest>

#include <map>

using namespace Qt::Literals::StringLiterals;

// Checks the quiz rules as plain functions, without a window. Draw tests feed a scripted random
// source to quiz::drawQuestion, so the tint, second factor and percentile are known in advance and
// the resulting question can be compared exactly. The other tests call the zero replacement,
// stripe colour, key filter and answer check directly. Qt Test runs each _data slot before the
// slot of the same name, then calls that slot once per row, so the column names and types must
// match its QFETCH lines.
class TestQuizRules : public QObject {
    Q_OBJECT

private slots:
    void zeroReplacementAtTheRowEdges_data();
    void zeroReplacementAtTheRowEdges();
    void drawTakesTheTintBeforeTheReseed();
    void aDrawnDigitOtherThanZeroIsNeverReplaced_data();
    void aDrawnDigitOtherThanZeroIsNeverReplaced();
    void sixTimesZeroStaysForHighPercentiles();
    void distributionOfTheSecondFactor();
    void stripesRunFromDarkToBlue();
    void keyFilter_data();
    void keyFilter();
    void verdict_data();
    void verdict();
};

void TestQuizRules::zeroReplacementAtTheRowEdges_data()
{
    QTest::addColumn<int>("percentile");
    QTest::addColumn<int>("factor");
    // Each pair is the first or last percentile of a row, so a border moved by one fails. Factor 5
    // owns two separate rows, 41 to 50 and 71 to 77. The border between 3 and 4 is not listed;
    // distributionOfTheSecondFactor checks the size of those two shares.
    const std::pair<int, int> edges[] = {{0, 1},  {10, 1}, {11, 2}, {20, 2}, {21, 3}, {40, 4},
                                         {41, 5}, {50, 5}, {51, 6}, {60, 6}, {61, 7}, {70, 7},
                                         {71, 5}, {77, 5}, {78, 8}, {83, 8}, {84, 9}, {89, 9},
                                         {90, 0}, {99, 0}};
    for (auto [percentile, factor] : edges)
        QTest::addRow("percentile %d gives %d", percentile, factor) << percentile << factor;
}

void TestQuizRules::zeroReplacementAtTheRowEdges()
{
    QFETCH(int, percentile);
    QFETCH(int, factor);
    // QCOMPARE needs the same type on both sides, hence the casts from the int columns to qint16.
    QCOMPARE(quiz::zeroReplacement(qint16(percentile)), qint16(factor));
}

void TestQuizRules::drawTakesTheTintBeforeTheReseed()
{
    ScriptedRandom random(questionDraws(7, 4, 12));
    const quiz::Question question = quiz::drawQuestion(random);
    // Tint, reseed, second factor, percentile (drawn although the factor is not 0).
    QCOMPARE(random.log(), u"nrnn"_s);
    QCOMPARE(question.stripeTint, qint16(7));
    QCOMPARE(question.secondFactor, qint16(4));
    QCOMPARE(question.percentile, qint16(12));
    QCOMPARE(question.expectedProduct, qint16(24));
}

void TestQuizRules::aDrawnDigitOtherThanZeroIsNeverReplaced_data()
{
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("percentile");
    // Had the digit been 0, these percentiles would have given 1, 5 and 0. A replacement applied
    // by mistake therefore shows: 6 x 4 with percentile 71 would turn into 6 x 5, product 30
    // instead of 24.
    for (int factor = 1; factor <= 9; ++factor)
        for (int percentile : {0, 71, 99})
            QTest::addRow("6 x %d, percentile %d", factor, percentile) << factor << percentile;
}

void TestQuizRules::aDrawnDigitOtherThanZeroIsNeverReplaced()
{
    QFETCH(int, factor);
    QFETCH(int, percentile);
    ScriptedRandom random(questionDraws(0, factor, percentile));
    const quiz::Question question = quiz::drawQuestion(random);
    QCOMPARE(question.secondFactor, qint16(factor));
    QCOMPARE(question.expectedProduct, qint16(6 * factor));
}

void TestQuizRules::sixTimesZeroStaysForHighPercentiles()
{
    // Percentile 95 lies in the row 90 to 99, where a drawn 0 is kept, so the product is 0 as
    // well.
    ScriptedRandom random(questionDraws(14, 0, 95));
    const quiz::Question question = quiz::drawQuestion(random);
    QCOMPARE(question.secondFactor, qint16(0));
    QCOMPARE(question.expectedProduct, qint16(0));
    QCOMPARE(question.stripeTint, qint16(14));

    // The largest value below 1 still gives digits in range.
    ScriptedRandom top({0.99999994f});
    const quiz::Question highest = quiz::drawQuestion(top);
    QCOMPARE(highest.stripeTint, qint16(14));
    QCOMPARE(highest.secondFactor, qint16(9));
}

void TestQuizRules::distributionOfTheSecondFactor()
{
    // Every pair (first digit, percentile) once: the exact shares of the table.
    std::map<int, int> count;
    // Ten digits times 100 percentiles make 1000 equally weighted draws. Each digit from 1 to 9
    // keeps its own 100, and only the 100 draws of digit 0 are shared out by percentile.
    for (int digit = 0; digit <= 9; ++digit)
        for (int percentile = 0; percentile < 100; ++percentile) {
            ScriptedRandom random(questionDraws(0, digit, percentile));
            ++count[quiz::drawQuestion(random).secondFactor];
        }
    // Out of 1000: 0 stays 10 times; 1 gets 100 + 11; 5 gets 100 + 10 + 7; 8 and 9 get 100 + 6.
    QCOMPARE(count[0], 10);
    QCOMPARE(count[1], 111);
    // These factors each own a single row of ten percentiles: 100 + 10.
    for (int factor : {2, 3, 4, 6, 7})
        QCOMPARE(count[factor], 110);
    QCOMPARE(count[5], 117);
    QCOMPARE(count[8], 106);
    QCOMPARE(count[9], 106);
}

void TestQuizRules::stripesRunFromDarkToBlue()
{
    // Red and green are ten times the tint and blue is the band number: tint 3 in band 128 gives
    // 30, 30, 128. The last band reaching 255 means there are 256 bands.
    QCOMPARE(quiz::stripeColour(3, 0), (quiz::Rgb{30, 30, 0}));
    QCOMPARE(quiz::stripeColour(3, 128), (quiz::Rgb{30, 30, 128}));
    QCOMPARE(quiz::stripeColour(14, quiz::kStripeBands - 1), (quiz::Rgb{140, 140, 255}));
}

void TestQuizRules::keyFilter_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("action");
    const auto pass = int(quiz::KeyAction::Pass);
    const auto cancel = int(quiz::KeyAction::Cancel);
    QTest::newRow("digit 0") << int('0') << pass;
    QTest::newRow("digit 9") << int('9') << pass;
    QTest::newRow("backspace") << 8 << pass;
    QTest::newRow("enter") << 13 << int(quiz::KeyAction::Evaluate);
    QTest::newRow("letter") << int('a') << cancel;
    QTest::newRow("space") << int(' ') << cancel;
    QTest::newRow("minus") << int('-') << cancel;
    QTest::newRow("decimal point") << int('.') << cancel;
    // Ctrl with a letter types the letter's code minus 64, so V, 86, arrives as 22.
    QTest::newRow("control V") << 22 << cancel;
    // Unicode gives this character and the next a digit value, so a filter built on that instead
    // of the range '0' to '9' would let them in.
    QTest::newRow("superscript two") << 0xB2 << cancel;
    QTest::newRow("Arabic-Indic digit") << 0x0663 << cancel;
}

void TestQuizRules::keyFilter()
{
    QFETCH(int, code);
    QFETCH(int, action);
    QCOMPARE(int(quiz::filterKey(code)), action);
}

void TestQuizRules::verdict_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("right");
    QTest::newRow("right product") << u"42"_s << 42 << true;
    QTest::newRow("wrong product") << u"41"_s << 42 << false;
    QTest::newRow("empty box is 0, right for 6 x 0") << u""_s << 0 << true;
    QTest::newRow("empty box is 0, wrong otherwise") << u""_s << 6 << false;
    QTest::newRow("leading zeros") << u"036"_s << 36 << true;
    // Exact halves go to the even neighbour: 36.5 becomes 36 and 37.5 becomes 38. Always rounding
    // up would fail this row, always rounding down the next.
    QTest::newRow("pasted half rounds to even down") << u"36.5"_s << 36 << true;
    QTest::newRow("pasted half rounds to even up") << u"37.5"_s << 38 << true;
    QTest::newRow("pasted exponent") << u"3e1"_s << 30 << true;
    QTest::newRow("pasted minus zero") << u"-0"_s << 0 << true;
    QTest::newRow("pasted letters read as 0") << u"ab"_s << 6 << false;
    QTest::newRow("pasted letters, right for 6 x 0") << u"abc"_s << 0 << true;
    QTest::newRow("pasted minus zero is wrong otherwise") << u"-0"_s << 24 << false;
    QTest::newRow("pasted blanks around a number") << u" 42 "_s << 42 << true;
    // The typed digits mean 42, the expected product, so a conversion that understood them would
    // wrongly report a right answer.
    QTest::newRow("pasted digits of another script are no number") << u"٤٢"_s << 42 << false;
    QTest::newRow("pasted value beyond 16 bits is wrong, not a crash") << u"9e99"_s << 54 << false;
    // 40000 is above 32767, the largest qint16, so it must be rejected and not narrowed.
    QTest::newRow("pasted 40000 is wrong") << u"40000"_s << 48 << false;
    // The number at the start counts and the letters after it are ignored, whereas text that
    // starts with letters reads as 0.
    QTest::newRow("pasted letters after a number") << u"12a"_s << 12 << true;
    // The expected product is 0 on purpose: if an out-of-range value fell back to 0 as letters do,
    // this row would come out right.
    QTest::newRow("pasted 1e10 is wrong") << u"1e10"_s << 0 << false;
}

void TestQuizRules::verdict()
{
    QFETCH(QString, typed);
    QFETCH(int, expected);
    QFETCH(bool, right);
    QCOMPARE(quiz::isRightAnswer(typed, qint16(expected)), right);
}

// No application object is created, which is enough because no test here needs a window or an
// event loop. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_APPLESS_MAIN(TestQuizRules)
#include "tst_quizrules.moc"
