// What the referee decides against the window, and what the child is told:
// the referee's own time, a name it refuses, a service that cannot be
// reached or goes away in mid-game. None crashes or hangs, and none touches
// the record stored.

#include "gamefixture.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kBroken = referee::refusalText(referee::Refusal::Broken);

// A game of Anna's against Leo's record of 0, with one right answer given,
// the next question (6 x 3) on screen and the window's clock stopped.
void startWithOneRightAnswer(GameFixture &game)
{
    game.writeRecordFile(kScoreFile, "0\r\n");
    game.writeRecordFile(kNameFile, "Leo\r\n");
    game.start(u"Anna"_s, 4);
    game.window->timer()->setEnabled(false);
    game.answerThenNext(u"24"_s);
    game.dialogs.clear();
}

enum class Moment { Answer, NextQuestion, Exit, NewGameBox, Close };

// What comes before the moment: the next question is asked once 6 x 3 is
// answered (right).
void prepare(GameFixture &game, Moment moment)
{
    if (moment == Moment::NextQuestion)
        game.answer(u"18"_s);
}

void act(GameFixture &game, Moment moment)
{
    switch (moment) {
    case Moment::Answer:
        game.answer(u"18"_s);
        break;
    case Moment::NextQuestion:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
    case Moment::Exit:
        QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
        break;
    case Moment::NewGameBox:
        game.dialogs.answerMessage(platform::kResultNo);
        game.window->nextMenuClick();
        break;
    case Moment::Close:
        game.window->close();
        break;
    }
}

} // namespace

class TestRefusals : public QObject {
    Q_OBJECT

private slots:
    void theRefereesTimeEndsTheGameAsTheClocksEnd_data();
    void theRefereesTimeEndsTheGameAsTheClocksEnd();
    void theNewGameBoxHoldsTheRefereesClock();
    void aRefereeGoneAwayIsToldAndEndsTheProgram_data();
    void aRefereeGoneAwayIsToldAndEndsTheProgram();
    void aServiceNotReachedIsToldBeforeTheNamePrompt();
    void aNameTheRefereeRefusesAtTheStartIsAskedForAgain();
};

// The window's clock and the referee's may disagree (a busy machine, a
// suspended laptop): the referee's end of the time ends the game as the
// window's would, the answer past it not counted.
void TestRefusals::theRefereesTimeEndsTheGameAsTheClocksEnd_data()
{
    QTest::addColumn<int>("moment");
    QTest::newRow("an answer past the time") << int(Moment::Answer);
    QTest::newRow("a question asked past the time") << int(Moment::NextQuestion);
}

void TestRefusals::theRefereesTimeEndsTheGameAsTheClocksEnd()
{
    QFETCH(int, moment);
    GameFixture game;
    startWithOneRightAnswer(game);
    prepare(game, Moment(moment));
    game.clock.advance(referee::kPlayTime + referee::kGrace + 1ms);
    act(game, Moment(moment));

    // 18 is right: it counts only when answered within the time.
    const int counted = Moment(moment) == Moment::NextQuestion ? 2 : 1;
    QCOMPARE(game.dialogs.prompts(),
             (QStringList{u"Ciao a presto. Ore 600"_s, QString::fromUtf16(game::kTimeUpAnnouncement)}));
    QCOMPARE(game.caption("lblconto"), u"00:00:00"_s);
    QCOMPARE(game.dialogs.shown().front().title, u"Data 22/12/26"_s);
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QCOMPARE(game.caption("lblScore2"), QString::number(counted));
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray::number(counted) + "\r\n");
    QCOMPARE(game.history.kept.size(), 1u);
    QCOMPARE(game.history.kept.front().ending, history::Ending::TimeUp);
    QCOMPARE(game.history.kept.front().right, counted);
    QCOMPARE(game.history.kept.front().total, counted);
}

// A box the child leaves open stops the window's clock, and the referee's:
// the time it was open is given back.
void TestRefusals::theNewGameBoxHoldsTheRefereesClock()
{
    GameFixture game;
    startWithOneRightAnswer(game);
    game.dialogs.whileOpen = [&] { game.clock.advance(referee::kPlayTime); };
    act(game, Moment::NewGameBox);
    game.dialogs.whileOpen = nullptr;
    game.clock.advance(10s);
    game.answer(u"18"_s);

    QCOMPARE(game.caption("lblMessage"), u"Esatto! Anna sei forte!"_s);
    QCOMPARE(game.caption("lblScore2"), u"2"_s);
    QVERIFY(game.terminator.statuses.empty());
}

// The referee's service restarted, or went away, at any moment of a game:
// the box says the game cannot be recorded and the record is safe, and the
// program ends with status 1, the record file as it was.
void TestRefusals::aRefereeGoneAwayIsToldAndEndsTheProgram_data()
{
    QTest::addColumn<int>("moment");
    QTest::newRow("at an answer") << int(Moment::Answer);
    QTest::newRow("at the next question") << int(Moment::NextQuestion);
    QTest::newRow("at Exit, over a record beaten") << int(Moment::Exit);
    QTest::newRow("at the new-game box") << int(Moment::NewGameBox);
    QTest::newRow("at the window's close") << int(Moment::Close);
}

void TestRefusals::aRefereeGoneAwayIsToldAndEndsTheProgram()
{
    QFETCH(int, moment);
    GameFixture game;
    startWithOneRightAnswer(game);
    prepare(game, Moment(moment));
    game.referee->breakWith(referee::Refusal::Broken);
    // Nothing runs behind the box, nor after it: no tick, no click, no close.
    const auto tryEverything = [&] {
        game.window->timer1Tick();
        QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
        game.window->close();
    };
    game.dialogs.whileOpen = [&] {
        game.dialogs.whileOpen = nullptr;
        tryEverything();
    };
    act(game, Moment(moment));
    tryEverything();

    QCOMPARE(game.dialogs.prompts(), QStringList{kBroken});
    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray("0\r\n"));
    QCOMPARE(game.recordFileBytes(kNameFile), QByteArray("Leo\r\n"));
}

// The installed game reaches its service before the name prompt: one that
// cannot be reached is told before anything is asked.
void TestRefusals::aServiceNotReachedIsToldBeforeTheNamePrompt()
{
    GameFixture game;
    game.window->start([] { throw referee::Refused(referee::Refusal::Unreachable); });

    QCOMPARE(game.dialogs.prompts(), QStringList{referee::refusalText(referee::Refusal::Unreachable)});
    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
    QVERIFY(!game.window->isVisible());
    QVERIFY(game.history.kept.empty());
}

// A name the window takes and its referee refuses all the same (a service
// of another version): the child is told, and asked again.
void TestRefusals::aNameTheRefereeRefusesAtTheStartIsAskedForAgain()
{
    GameFixture game;
    game.dialogs.whileOpen = [&] {
        const std::size_t shown = game.dialogs.shown().size();
        if (shown == 2) // the greeting: the begin that follows is refused
            game.referee->breakWith(referee::Refusal::BadName);
        else if (shown == 3) // the refusal's box
            game.referee->breakWith(std::nullopt);
    };
    game.dialogs.answerInput(u"Anna"_s);
    game.start(u"Bea"_s);

    QCOMPARE(game.dialogs.prompts(),
             (QStringList{u"Come ti chiami?"_s, u" Anna vediamo se sei un vero campione  "_s,
                          referee::refusalText(referee::Refusal::BadName), u"Come ti chiami?"_s,
                          u" Bea vediamo se sei un vero campione  "_s}));
    QCOMPARE(game.caption("lblnome1"), u"Bea"_s);
    QVERIFY(game.terminator.statuses.empty());
    game.answer(u"24"_s);
    QCOMPARE(game.caption("lblMessage"), u"Esatto! Bea sei forte!"_s);
}

QTEST_MAIN(TestRefusals)
#include "tst_refusals.moc"
