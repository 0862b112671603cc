// The referee's rules, on a clock the test moves: what it counts, what it
// refuses, and what it records.

#include "fakes.h"
#include "referee/localreferee.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A referee on fakes whose questions are 6 x 7, then 6 x 3 twice.
struct Table {
    // Order matters here. Members are built in declaration order, and the referee's initialiser
    // names all four fakes, so they must stand above it. They are destroyed in reverse, so the
    // referee goes first, while the history it may still write to is alive.
    ManualClock clock;
    FakeRecordStore store;
    RecordingHistory history;
    ScriptedRandom random;
    referee::LocalReferee referee{store, history, random, clock};

    // The draws of all three questions go into one list because the script is set once, before any
    // question is asked. No test here asks for more than three; one that does needs more draws
    // added.
    Table()
    {
        std::vector<float> draws = questionDraws(1, 7);
        for (int tint : {2, 3}) {
            const std::vector<float> then = questionDraws(tint, 3);
            draws.insert(draws.end(), then.begin(), then.end());
        }
        random.setValues(draws);
    }
};

// Runs the call and turns the thrown Refused into its reason, so that a test can compare it. An
// exception of another type passes through and fails the test.
referee::Refusal refusalOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const referee::Refused &refused) {
        return refused.why();
    }
    // The QFAIL macro ends in a bare return, which a function with a result cannot use, so the
    // function behind it is called directly. The test is already marked as failed by then, and
    // Broken only satisfies the return type.
    QTest::qFail("the call was not refused", __FILE__, __LINE__);
    return referee::Refusal::Broken;
}

} // namespace

// Every test, and each data row, builds its own Table, so no clock reading, draw or saved record
// passes from one to the next. Qt Test runs a slot ending in _data first, to fill the rows of the
// slot it is named after.
class TestReferee : public QObject {
    Q_OBJECT

private slots:
    void judgesByTheGamesRuleAndKeepsItsOwnLog()
    {
        Table table;
        // Score first, then the holder's name, each with its line break. The holder comes back
        // from begin with the break still on it.
        table.store.stored = {u"1\r\n"_s, u"Marco\r\n"_s};
        QCOMPARE(table.referee.begin(u"Anna"_s).holder, u"Marco\r\n"_s);
        QCOMPARE(table.referee.nextQuestion().expectedProduct, 42);
        // The time between question and answer is what the log must show, here 1500 ms. The third
        // question is answered with no advance, hence its 0.
        table.clock.advance(1500ms);
        const referee::Judgement first = table.referee.answer(u"42");
        QVERIFY(first.right);
        QCOMPARE(first.rightCount, 1);
        table.referee.nextQuestion();
        table.clock.advance(4200ms);
        const referee::Judgement second = table.referee.answer(u"17");
        QVERIFY(!second.right);
        QCOMPARE(second.wrongCount, 1);
        table.referee.nextQuestion();
        table.referee.answer(u"18");
        table.referee.end(history::Ending::Exit);

        // Two right answers beat the stored 1, and the save reads as score, slash, player.
        QCOMPARE(table.store.saved, QStringList{u"2/Anna"_s});
        QCOMPARE(table.history.kept.size(), 1u);
        const history::GameRecord &game = table.history.kept.front();
        QCOMPARE(game.player, u"Anna"_s);
        QCOMPARE(game.right, 2);
        QCOMPARE(game.wrong, 1);
        QVERIFY(game.newRecord);
        // The account is the user id of the process that runs the test, widened so both sides have
        // one type.
        QCOMPARE(game.account, qint64(::getuid()));
        // Each entry holds the second factor, the text as typed, whether it was right, and the
        // milliseconds taken. For 6 x 7 answered 42 after 1.5 s that is 7, 42, true, 1500.
        const QList<history::AnsweredQuestion> expected{
            {7, u"42"_s, true, 1500}, {3, u"17"_s, false, 4200}, {3, u"18"_s, true, 0}};
        QCOMPARE(game.questions, expected);
        QCOMPARE(game.wrongAnswers, (QList<history::WrongAnswer>{{3, u"17"_s}}));
    }

    void refusesWhatWasNotPlayed_data()
    {
        QTest::addColumn<std::function<void(Table &)>>("play");
        QTest::addColumn<referee::Refusal>("refusal");
        using referee::Refusal;
        // The lambda is wrapped by hand because the row operator deduces the type it is given, and
        // a bare lambda would not match the column's std::function.
        QTest::newRow("an answer before any game")
            << std::function<void(Table &)>([](Table &t) { t.referee.answer(u"42"); }) << Refusal::NoGame;
        QTest::newRow("an answer before the first question")
            << std::function<void(Table &)>([](Table &t) {
                   // Beginning a game puts no question, so there is nothing to answer yet.
                   t.referee.begin(u"Anna"_s);
                   t.referee.answer(u"42");
               })
            << Refusal::NotAwaiting;
        QTest::newRow("a second answer to one question")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.nextQuestion();
                   // The first answer is accepted and closes the question; only the repeat is
                   // refused.
                   t.referee.answer(u"42");
                   t.referee.answer(u"42");
               })
            << Refusal::NotAwaiting;
        QTest::newRow("an answer past the time and its grace")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.nextQuestion();
                   // One millisecond past the last moment allowed. The limit itself is still
                   // accepted, as the grace test shows.
                   t.clock.advance(referee::kPlayTime + referee::kGrace + 1ms);
                   t.referee.answer(u"42");
               })
            << Refusal::TimeOver;
        QTest::newRow("a question past the time")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.nextQuestion();
                   t.clock.advance(referee::kPlayTime + referee::kGrace + 1ms);
                   t.referee.nextQuestion();
               })
            << Refusal::TimeOver;
        QTest::newRow("an answer while a box holds the clock")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.nextQuestion();
                   // No time passes here, so the pause alone is the reason for the refusal.
                   t.referee.pause();
                   t.referee.answer(u"42");
               })
            << Refusal::Paused;
        QTest::newRow("an answer after the end")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.nextQuestion();
                   t.referee.end(history::Ending::Exit);
                   t.referee.answer(u"42");
               })
            << Refusal::NoGame;
        QTest::newRow("a second end")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.end(history::Ending::Exit);
                   t.referee.end(history::Ending::Exit);
               })
            << Refusal::NoGame;
        QTest::newRow("an answer longer than the box")
            << std::function<void(Table &)>([](Table &t) {
                   t.referee.begin(u"Anna"_s);
                   t.referee.nextQuestion();
                   t.referee.answer(u"42424");
               })
            << Refusal::Malformed;
        QTest::newRow("a name with a line break and a sentence of its own")
            << std::function<void(Table &)>([](Table &t) { t.referee.begin(u"Anna\r\nHa vinto"_s); })
            << Refusal::BadName;
        // The length is given because a view made from the bare literal would end at the leading
        // NUL. The five characters are the NUL and the four after it.
        QTest::newRow("a name with a NUL")
            << std::function<void(Table &)>([](Table &t) { t.referee.begin(QStringView(u"\0=6*7", 5).toString()); })
            << Refusal::BadName;
        QTest::newRow("a name longer than the box")
            << std::function<void(Table &)>([](Table &t) { t.referee.begin(QString(referee::kLongestName + 1, u'a')); })
            << Refusal::BadName;
    }

    void refusesWhatWasNotPlayed()
    {
        QFETCH(std::function<void(Table &)>, play);
        QFETCH(referee::Refusal, refusal);
        Table table;
        // The whole play runs inside refusalOf, so its first refused call ends it.
        QCOMPARE(refusalOf([&] { play(table); }), refusal);
        // A refusal counts nothing.
        QVERIFY(table.store.saved.isEmpty());
    }

    void anAnswerWithinTheGraceCountsAndABoxGivesItsTimeBack()
    {
        Table table;
        table.referee.begin(u"Anna"_s);
        table.referee.nextQuestion();
        table.clock.advance(10s);
        table.referee.pause();
        table.clock.advance(60s); // the new-game box, answered No
        table.referee.resume();
        // The clock has moved 10 s, 60 s and this step, but the 60 s fell in the pause. What
        // counts is 10 s plus the rest, exactly kPlayTime + kGrace, and that is still in time.
        table.clock.advance(referee::kPlayTime + referee::kGrace - 10s);
        QVERIFY(table.referee.answer(u"42").right);
        table.referee.nextQuestion();
        // The second question was still granted at the limit itself; one millisecond more and its
        // right answer, 18, is refused.
        table.clock.advance(1ms);
        QCOMPARE(refusalOf([&] { table.referee.answer(u"18"); }), referee::Refusal::TimeOver);
    }

    // Every row plays one right answer, so the count compared with the stored score is 1. A stored
    // 1 is not beaten, since the count must be higher. The last two rows would beat a 0, but their
    // endings make no check.
    void theRecordCheckReadsTheRefereesCount_data()
    {
        QTest::addColumn<QString>("storedScore");
        QTest::addColumn<history::Ending>("ending");
        QTest::addColumn<bool>("saveAsked");
        QTest::newRow("beaten at the time's end") << u"0\r\n"_s << history::Ending::TimeUp << true;
        QTest::newRow("an empty record is beaten") << QString() << history::Ending::Exit << true;
        QTest::newRow("equalled is not beaten") << u"1\r\n"_s << history::Ending::Exit << false;
        QTest::newRow("a new game checks nothing") << u"0\r\n"_s << history::Ending::NewGame << false;
        QTest::newRow("a closed window checks nothing") << u"0\r\n"_s << history::Ending::WindowClosed << false;
    }

    void theRecordCheckReadsTheRefereesCount()
    {
        QFETCH(QString, storedScore);
        QFETCH(history::Ending, ending);
        QFETCH(bool, saveAsked);
        Table table;
        table.store.stored = {storedScore, u"Marco\r\n"_s};
        table.referee.begin(u"Anna"_s);
        table.referee.nextQuestion();
        table.referee.answer(u"42");
        const referee::Outcome outcome = table.referee.end(ending);
        QCOMPARE(outcome.recordBeaten, saveAsked);
        QCOMPARE(table.store.saved, saveAsked ? QStringList{u"1/Anna"_s} : QStringList{});
        // The game is kept in every row, whether or not a record was checked or saved.
        QCOMPARE(table.history.kept.size(), 1u);
        QCOMPARE(table.history.kept.front().ending, ending);
    }

    // Three games are begun and none has an answer. The one ended by NewGame and the one replaced
    // by a later begin leave no trace, while Luca's, ended by TimeUp, is kept.
    void aGameLeftWithoutAnswersIsNotKeptButAnEndingIs()
    {
        Table table;
        table.referee.begin(u"Anna"_s);
        table.referee.nextQuestion();
        table.referee.end(history::Ending::NewGame);
        table.referee.begin(u"Anna"_s); // abandoned by the next begin, unanswered
        table.referee.begin(u"Luca"_s);
        table.referee.nextQuestion();
        table.referee.end(history::Ending::TimeUp);
        QCOMPARE(table.history.kept.size(), 1u);
        QCOMPARE(table.history.kept.front().player, u"Luca"_s);
    }

    void aGameWhoseWindowWentAwayIsKeptAsClosed()
    {
        Table table;
        {
            // A second referee on the same fakes, in a scope of its own. It is never ended, so its
            // destruction at the closing brace is what keeps the game as WindowClosed. The table's
            // own referee has no game and adds nothing.
            referee::LocalReferee referee{table.store, table.history, table.random, table.clock};
            referee.begin(u"Anna"_s);
            referee.nextQuestion();
            referee.answer(u"41");
        }
        QCOMPARE(table.history.kept.size(), 1u);
        QCOMPARE(table.history.kept.front().ending, history::Ending::WindowClosed);
        QVERIFY(table.store.saved.isEmpty());
    }

    void aFailedSaveKeepsTheGameAndGoesOnUp()
    {
        Table table;
        // Set before begin, yet begin, the question and the answer all pass; the error comes out
        // of end.
        table.store.failure = platform::RuntimeError(platform::RuntimeError::Kind::File, u"tavrec6.txt"_s, u"EIO"_s);
        table.referee.begin(u"Anna"_s);
        table.referee.nextQuestion();
        table.referee.answer(u"42");
        QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, table.referee.end(history::Ending::Exit));
        // The error reaches the caller, but the game must already be in the history by then, with
        // newRecord false because the record was not stored.
        QCOMPARE(table.history.kept.size(), 1u);
        QVERIFY(!table.history.kept.front().newRecord);
    }
};

// Runs with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestReferee)
#include "tst_referee.moc"
