// The question and answer cycle in the real window: questions on activation,
// the answer box's filter, the verdict with its counters and sounds, the
// Enter rule and the striped background.

#include "gamefixture.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestQuizWindow : public QObject {
    Q_OBJECT

private slots:
    void activationPosesTheFirstQuestion();
    void answeringUpdatesVerdictCountersAndSound_data();
    void answeringUpdatesVerdictCountersAndSound();
    void countersAddUpOverSeveralAnswers();
    void answerBoxLetsOnlyDigitsAndBackspaceIn();
    void keypadDigitsAndEnterWorkLikeTheMainOnes();
    void keysWithTheTextsOfRealXEditOrAnswer_data();
    void keysWithTheTextsOfRealXEditOrAnswer();
    void everyCarriageReturnFollowsTheEnterRule_data();
    void everyCarriageReturnFollowsTheEnterRule();
    void enterAnswersThenAsksTheNextQuestion();
    void enterWithTheFocusClickedBackIntoTheBoxAsksANewQuestion();
    void aFocusedButtonTakesEnterAsItsOwnClick();
    void newQuestionClearsTheAnswerAndMessage();
    void stripesShowUntilAWrongAnswerBlanksThem();
};

void TestQuizWindow::activationPosesTheFirstQuestion()
{
    GameFixture game;
    game.start(u"Anna"_s, 7);
    QCOMPARE(game.caption("lblNum1"), u"6"_s);
    QCOMPARE(game.caption("lblNum2"), u"7"_s);
    QVERIFY(!game.button("cmdNext")->isEnabled());
    QVERIFY(game.txtAnswer()->hasFocus());
    for (const char *counter : {"lblScore", "lblScore1", "lblScore2"})
        QCOMPARE(game.caption(counter), u"0"_s);
}

void TestQuizWindow::answeringUpdatesVerdictCountersAndSound_data()
{
    QTest::addColumn<int>("factor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("wrong");
    QTest::addColumn<platform::Cue>("cue");
    QTest::newRow("right answer praises the player") << 7 << u"42"_s << u"Esatto! Anna sei forte!"_s
                                                    << u"1"_s << u"0"_s << platform::Cue::Right;
    QTest::newRow("wrong answer gives the product") << 7 << u"41"_s << u"Sbagliato!! 42"_s << u"0"_s
                                                   << u"1"_s << platform::Cue::Wrong;
    // Which answer is right is quiz::isRightAnswer's table, the verdict's
    // words game::Game::answer's; here, what the window shows and plays of them.
    QTest::newRow("empty box is right for 6 x 0") << 0 << u""_s << u"Esatto! Anna sei forte!"_s << u"1"_s
                                                 << u"0"_s << platform::Cue::Right;
}

void TestQuizWindow::answeringUpdatesVerdictCountersAndSound()
{
    QFETCH(int, factor);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, right);
    QFETCH(QString, wrong);
    QFETCH(platform::Cue, cue);

    GameFixture game;
    game.start(u"Anna"_s, factor);

    game.answer(typed);
    QCOMPARE(game.caption("lblMessage"), message);
    QCOMPARE(game.caption("lblScore"), right);
    QCOMPARE(game.caption("lblScore1"), wrong);
    QCOMPARE(game.caption("lblScore2"), u"1"_s);
    QCOMPARE(game.sound.played, std::vector<platform::Cue>{cue});
    // Only an enabled button takes the focus.
    QVERIFY(game.button("cmdNext")->hasFocus());
}

void TestQuizWindow::countersAddUpOverSeveralAnswers()
{
    GameFixture game;
    game.start(u"Leo"_s, 2);
    const struct {
        const char16_t *typed;
        int nextFactor;
    } answers[] = {{u"12", 5}, {u"31", 9}, {u"54", 1}, {u"7", 8}, {u"48", 3}};
    for (const auto &a : answers) {
        game.answerThenNext(QString::fromUtf16(a.typed), a.nextFactor);
    }
    const game::Game &model = game.window->model();
    QCOMPARE(model.rightCount(), qint16(3));
    QCOMPARE(model.wrongCount(), qint16(2));
    QCOMPARE(game.caption("lblScore"), u"3"_s);
    QCOMPARE(game.caption("lblScore1"), u"2"_s);
    QCOMPARE(game.caption("lblScore2"), u"5"_s);
}

void TestQuizWindow::answerBoxLetsOnlyDigitsAndBackspaceIn()
{
    GameFixture game;
    game.start();
    QLineEdit *box = game.txtAnswer();
    QTest::keyClicks(box, u"a1 -2.b3,"_s);
    QCOMPARE(box->text(), u"123"_s);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), u"12"_s);
    // Keys that type no character keep working.
    QTest::keyClick(box, Qt::Key_Home);
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->text(), u"2"_s);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, u"3456"_s);
    QCOMPARE(box->text(), u"2345"_s); // a fifth character does not go in
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), u"2345"_s);
    QVERIFY(!game.button("cmdNext")->isEnabled()); // nothing was evaluated
}

void TestQuizWindow::keypadDigitsAndEnterWorkLikeTheMainOnes()
{
    GameFixture game;
    game.start(u"Anna"_s, 4);
    QLineEdit *box = game.txtAnswer();
    QTest::keyClick(box, Qt::Key_2, Qt::KeypadModifier);
    QTest::keyClick(box, Qt::Key_4, Qt::KeypadModifier);
    QCOMPARE(box->text(), u"24"_s);
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(game.caption("lblScore"), u"1"_s);
}

// Each key as the X server delivers it, with the text it types, pressed with
// the cursor after "2" in "24" (6 x 4 is on screen).
void TestQuizWindow::keysWithTheTextsOfRealXEditOrAnswer_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxAfter");
    QTest::addColumn<int>("answers");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Delete, U+007F, deletes") << int(Qt::Key_Delete) << none << u"\x7f"_s << u"2"_s << 0;
    QTest::newRow("Shift+Delete, U+007F, is no character")
        << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << u"\x7f"_s << u"24"_s << 0;
    QTest::newRow("Backspace, U+0008, deletes back") << int(Qt::Key_Backspace) << none << u"\b"_s << u"4"_s << 0;
    QTest::newRow("Ctrl+J, a line feed, is refused") << int(Qt::Key_J) << ctrl << u"\n"_s << u"24"_s << 0;
    QTest::newRow("Ctrl+M types a carriage return: Enter") << int(Qt::Key_M) << ctrl << u"\r"_s << u"24"_s << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << u"\r"_s << u"24"_s << 1;
    QTest::newRow("keypad 5 types a digit") << int(Qt::Key_5) << int(Qt::KeypadModifier) << u"5"_s << u"254"_s << 0;
    QTest::newRow("a letter is refused") << int(Qt::Key_A) << none << u"a"_s << u"24"_s << 0;
    QTest::newRow("a space is refused") << int(Qt::Key_Space) << none << u" "_s << u"24"_s << 0;
    QTest::newRow("a character beyond 16 bits is refused") << int(Qt::Key_unknown) << none << u"\U0001F600"_s
                                                          << u"24"_s << 0;
    QTest::newRow("Home moves the cursor") << int(Qt::Key_Home) << none << QString() << u"24"_s << 0;
    // Ctrl and a letter types a control character, which the box refuses,
    // so none of the line edit's own shortcuts edits the answer.
    QTest::newRow("Ctrl+H is Backspace") << int(Qt::Key_H) << ctrl << u"\b"_s << u"4"_s << 0;
    QTest::newRow("Ctrl+Backspace deletes no word") << int(Qt::Key_Backspace) << ctrl << u"\b"_s << u"24"_s << 0;
    const struct {
        const char *row;
        Qt::Key key;
    } shortcuts[] = {
        {"Ctrl+A selects nothing", Qt::Key_A}, {"Ctrl+X cuts nothing", Qt::Key_X},
        {"Ctrl+V pastes nothing", Qt::Key_V},               {"Ctrl+Z undoes nothing", Qt::Key_Z},
        {"Ctrl+K kills nothing", Qt::Key_K},                {"Ctrl+U kills nothing", Qt::Key_U},
        {"Ctrl+D deletes nothing", Qt::Key_D},
    };
    for (const auto &shortcut : shortcuts) {
        const QString text(QChar(char16_t(shortcut.key - Qt::Key_A + 1)));
        QTest::newRow(shortcut.row) << int(shortcut.key) << ctrl << text << u"24"_s << 0;
        // Some keyboards give no text with Ctrl: the key alone decides.
        QTest::newRow(QByteArray(shortcut.row) + ", with no text") << int(shortcut.key) << ctrl << QString()
                                                                  << u"24"_s << 0;
    }
}

void TestQuizWindow::keysWithTheTextsOfRealXEditOrAnswer()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, boxAfter);
    QFETCH(int, answers);
    GameFixture game;
    game.start(u"Anna"_s, 4);
    QLineEdit *box = game.txtAnswer();
    QTest::keyClicks(box, u"24"_s);
    box->setCursorPosition(1);
    // A digit to paste: a paste that got through would show.
    QGuiApplication::clipboard()->setText(u"7"_s);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(box, &press);
    QCOMPARE(box->text(), boxAfter);
    // What a shortcut selected, the next digit typed would replace.
    QVERIFY(!box->hasSelectedText());
    QCOMPARE(game.caption("lblScore2"), QString::number(answers));
}

// After a right answer and a click back into the box, each key that types a
// carriage return asks the next question; none scores the answer again.
void TestQuizWindow::everyCarriageReturnFollowsTheEnterRule_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("Ctrl+M") << int(Qt::Key_M) << int(Qt::ControlModifier);
}

void TestQuizWindow::everyCarriageReturnFollowsTheEnterRule()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    GameFixture game;
    game.start(u"Anna"_s, 4);
    game.answer(u"24"_s);
    QTest::mouseClick(game.txtAnswer(), Qt::LeftButton);
    game.nextQuestionIs(5);
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), u"\r"_s);
    QApplication::sendEvent(game.txtAnswer(), &press);
    QCOMPARE(game.caption("lblScore"), u"1"_s);
    QCOMPARE(game.caption("lblScore2"), u"1"_s);
    QCOMPARE(game.caption("lblNum2"), u"5"_s);
}

void TestQuizWindow::enterAnswersThenAsksTheNextQuestion()
{
    GameFixture game;
    game.start(u"Anna"_s, 4);
    game.answer(u"24"_s);
    QVERIFY(game.button("cmdNext")->hasFocus());

    game.nextQuestionIs(8);
    QTest::keyClick(game.button("cmdNext"), Qt::Key_Return);
    QCOMPARE(game.caption("lblNum2"), u"8"_s);
    QVERIFY(!game.button("cmdNext")->isEnabled());
    QVERIFY(game.txtAnswer()->hasFocus());
    QCOMPARE(game.caption("lblScore2"), u"1"_s); // asking is not answering

    // Enter in the box answers again: one evaluation per question.
    game.answer(u"48"_s);
    QCOMPARE(game.caption("lblScore"), u"2"_s);
}

void TestQuizWindow::enterWithTheFocusClickedBackIntoTheBoxAsksANewQuestion()
{
    GameFixture game;
    game.start(u"Anna"_s, 4);
    game.answer(u"24"_s);
    QTest::mouseClick(game.txtAnswer(), Qt::LeftButton);
    QVERIFY(game.txtAnswer()->hasFocus());
    QTest::keyClicks(game.txtAnswer(), u"99"_s); // digits still pass in the answered state
    game.nextQuestionIs(5);
    QTest::keyClick(game.txtAnswer(), Qt::Key_Return);
    QCOMPARE(game.caption("lblNum2"), u"5"_s);
    QCOMPARE(game.txtAnswer()->text(), QString()); // discarded, not evaluated
    QCOMPARE(game.caption("lblScore2"), u"1"_s);
}

void TestQuizWindow::aFocusedButtonTakesEnterAsItsOwnClick()
{
    GameFixture game;
    game.start();
    // Command1 hides beneath cmdNext; Tab reaches it and Enter or Space on it do nothing.
    game.window->findChild<QWidget *>(u"Command1"_s)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(game.caption("lblScore2"), u"0"_s);
    QVERIFY(game.terminator.statuses.empty());

    // With cmdNext disabled, Enter on a focused cmdExit ends the game.
    game.button("cmdExit")->setFocus();
    QTest::keyClick(game.button("cmdExit"), Qt::Key_Return);
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QVERIFY(game.window->hasEnded());
}

void TestQuizWindow::newQuestionClearsTheAnswerAndMessage()
{
    GameFixture game;
    game.start(u"Anna"_s, 4);
    game.answer(u"23"_s);
    QVERIFY(!game.caption("lblMessage").isEmpty());
    game.nextQuestionIs(1);
    game.window->cmdNextClick();
    QCOMPARE(game.caption("lblMessage"), QString());
    QCOMPARE(game.txtAnswer()->text(), QString());
    QCOMPARE(game.caption("lblNum2"), u"1"_s);
    QCOMPARE(game.caption("lblScore1"), u"1"_s); // counters stay
}

void TestQuizWindow::stripesShowUntilAWrongAnswerBlanksThem()
{
    GameFixture game;
    game.start(u"Anna"_s, 4, 5);
    QWidget *surface = game.window->centralWidget();
    const QPoint top(2, 1);
    const QPoint bottom(2, surface->height() - 1);
    QCOMPARE(game.surfacePixel(top), QColor(50, 50, 0));
    QCOMPARE(game.surfacePixel(bottom), QColor(50, 50, 255));

    game.answer(u"1"_s);
    QCOMPARE(game.surfacePixel(top), QColor(Qt::black));
    QCOMPARE(game.surfacePixel(bottom), QColor(Qt::black));

    game.nextQuestionIs(2, 14);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(game.surfacePixel(top), QColor(140, 140, 0));
    QCOMPARE(game.surfacePixel(bottom), QColor(140, 140, 255));

    // A right answer leaves the stripes and the wrong-answer counter alone.
    game.answer(u"12"_s);
    QCOMPARE(game.surfacePixel(bottom), QColor(140, 140, 255));
    QCOMPARE(game.caption("lblScore1"), u"1"_s);
}

QTEST_MAIN(TestQuizWindow)
#include "tst_quizwindow.moc"
