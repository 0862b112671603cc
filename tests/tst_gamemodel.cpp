// The game without a window, on a referee in the test's own process: a
// load, answers and the phase of the cycle, the new-game bound, the clock to
// the end of the time, and the endings.

#include "fakes.h"
#include "game/game.h"
#include "referee/localreferee.h"
#include "storeanswers.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ending as the window would conduct it, written down in order, with
// the game the referee keeps in the history among its steps.
class RecordingEnding final : public game::EndingView, public history::HistoryWriter {
public:
    void showBox(const QString &prompt, const std::optional<QString> &title) override
    {
        // Keeps a box with a title apart from one without, since the text differs: "box Ciao |
        // Data" against "box Ciao". Both values go into one arg() call, so a percent sign in the
        // prompt is not taken for a place to fill.
        steps << (title ? u"box %1 | %2"_s.arg(prompt, *title) : u"box "_s + prompt);
    }
    void say(const QString &text) override { steps << u"say "_s + text; }
    void stopClock() override { steps << u"stop"_s; }
    void keep(const history::GameRecord &record) noexcept override
    {
        // Gives, for example, "keep exit 2/3 new": the ending's key, the right answers out of the
        // total, and a mark for a new record.
        steps << u"keep %1 %2/%3%4"_s.arg(history::endingKey(record.ending)).arg(record.right).arg(record.total)
                     .arg(record.newRecord ? u" new"_s : QString());
    }
    // The view's calls and the history's go into one list, so a test can check their order
    // relative to each other and not just that they happened.
    QStringList steps;
};

// A game loaded for a player on its referee, with its store and its history.
struct Loaded {
    // The body runs after all the members below have been built, so the store can be filled before
    // the model loads from it. The name is chosen before the load, as in the window, where the
    // prompt comes before the record is shown.
    explicit Loaded(const QString &name = u"Luca"_s, const records::StoredRecord &stored = {u"12\r\n"_s, u"Leo\r\n"_s})
    {
        store.stored = stored;
        model.resetCounters();
        QVERIFY(!model.choosePlayerName(name));
        QVERIFY(!model.load());
    }

    // Poses 6 x secondFactor; 6 x 0 needs a drawn 0 that the percentile keeps.
    game::Posed pose(int secondFactor)
    {
        // The draws are replaced before each question, so the result does not depend on how many
        // the questions before it used up.
        random.setValues(questionDraws(3, secondFactor, secondFactor == 0 ? 95 : 50));
        return model.nextQuestion();
    }

    // The order of these members matters: the referee is built from the four above it, and the
    // model from the referee. They are destroyed in reverse, so nothing goes while something built
    // on it remains.
    FakeRecordStore store;
    RecordingEnding view;
    ScriptedRandom random;
    ManualClock clock;
    referee::LocalReferee referee{store, view, random, clock};
    game::Game model{referee};
};

} // namespace

// These tests call the model directly, and time passes only when they call tick(), so the whole
// five minutes can be played without waiting.
class TestGameModel : public QObject {
    Q_OBJECT

private slots:
    void aLoadStartsTheClockAndKeepsTheRecordAsStored();
    void aLoadResetsTheCountersButNotTheName();
    void answersDecideVerdictCueAndCounters_data();
    void answersDecideVerdictCueAndCounters();
    void aQuestionTakesOneAnswer();
    void theDetailsOnDemandAreCurrent();
    void theNewGameBound_data();
    void theNewGameBound();
    void theClockRunsDownToTheEndWithItsWarnings();
    void theEndings_data();
    void theEndings();
    void leavingSaysTheScoreOnlyForANewGame_data();
    void leavingSaysTheScoreOnlyForANewGame();
    void whatTheEarHearsOnComingBack();
    void aWarningRepeatsWhatItMayCut_data();
    void aWarningRepeatsWhatItMayCut();
};

void TestGameModel::aLoadStartsTheClockAndKeepsTheRecordAsStored()
{
    Loaded game;
    const game::Game &model = game.model;
    QCOMPARE(model.clock().text(), u"00:05:00"_s);
    QCOMPARE(model.clock().budget(), qint16(900));
    QCOMPARE(model.phase(), game::Phase::AwaitingAnswer);
    QCOMPARE(model.tableLimit(), qint16(6));
    QCOMPARE(model.tableLimitText(), u"6"_s);
    // The record is kept as the store gave it, line end included. Where it is spoken, the line end
    // is left out.
    QCOMPARE(model.storedRecord().score, u"12\r\n"_s);
    QCOMPARE(model.storedRecord().holder, u"Leo\r\n"_s);
    QCOMPARE(model.greeting(), u" Luca vediamo se sei un vero campione  "_s);
    // The counters read as the design's captions before any answer.
    QCOMPARE(model.rightText(), u"0"_s);
    QCOMPARE(model.wrongText(), u"0"_s);
    QCOMPARE(model.totalText(), u"0"_s);
}

void TestGameModel::aLoadResetsTheCountersButNotTheName()
{
    Loaded game;
    game::Game &model = game.model;
    game.pose(7);
    model.answer(u"42");
    // A second answer to the same question, which counts nothing. The game therefore goes into the
    // reload with one right answer.
    model.answer(u"41");
    model.tick();
    QCOMPARE(model.clock().text(), u"00:04:59"_s);
    model.resetCounters();
    // The store is emptied between the two loads, so an empty score afterwards shows that the
    // record was read again and not remembered.
    game.store.stored = {};
    QVERIFY(!model.load());
    QCOMPARE(model.rightCount(), qint16(0));
    QCOMPARE(model.wrongCount(), qint16(0));
    QCOMPARE(model.clock().text(), u"00:05:00"_s);
    // The name is not part of what a reset or a load clears. It is set by choosePlayerName() alone
    // in this test.
    QCOMPARE(model.playerName(), u"Luca"_s);
    QCOMPARE(model.storedRecord().score, QString());
}

void TestGameModel::answersDecideVerdictCueAndCounters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("factor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("right");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("right") << u"Luca"_s << 7 << u"42"_s << true << u"Esatto! Luca sei forte!"_s << u"Esatto!"_s;
    QTest::newRow("right, no name") << QString() << 7 << u"42"_s << true << u"Esatto!  sei forte!"_s << u"Esatto!"_s;
    QTest::newRow("wrong") << u"Luca"_s << 7 << u"41"_s << false << u"Sbagliato!! 42"_s << u"No, fa 42."_s;
    QTest::newRow("empty box") << u"Luca"_s << 7 << QString() << false << u"Sbagliato!! 42"_s << u"No, fa 42."_s;
    // The product 0 must appear in the message as a digit; it must not be taken for a missing
    // value. The spoken text follows the same rule.
    QTest::newRow("wrong answer to 6 x 0 shows 0") << u"Luca"_s << 0 << u"6"_s << false << u"Sbagliato!! 0"_s
                                                   << u"No, fa 0."_s;
}

void TestGameModel::answersDecideVerdictCueAndCounters()
{
    QFETCH(QString, name);
    QFETCH(int, factor);
    QFETCH(QString, typed);
    QFETCH(bool, right);
    QFETCH(QString, message);
    QFETCH(QString, spoken);
    Loaded game(name);
    game::Game &model = game.model;
    game.pose(factor);
    // The question is spoken in words for the sign, "6 per 7", with the first factor fixed at 6 by
    // the draws.
    QCOMPARE(model.spokenQuestion(), u"6 per %1"_s.arg(factor));
    // The verdict carries all that the window needs to show and play, so it can be checked here
    // without a window.
    const std::optional<game::Verdict> verdict = model.answer(typed);
    QVERIFY(verdict);
    QCOMPARE(verdict->right, right);
    QCOMPARE(verdict->message, message);
    QCOMPARE(verdict->cue, right ? platform::Cue::Right : platform::Cue::Wrong);
    // The flag is set for a wrong answer and clear for a right one, in all the rows.
    QCOMPARE(verdict->turnsBlack, !right);
    QCOMPARE(verdict->spoken, spoken);
    QCOMPARE(verdict->rightText, right ? u"1"_s : u"0"_s);
    QCOMPARE(verdict->wrongText, right ? u"0"_s : u"1"_s);
    QCOMPARE(verdict->totalText, u"1"_s);
    // The counters and the record are told on demand, not with each verdict.
    QVERIFY(verdict->details.contains(right ? u"Esatte 1, errate 0, totali 1."_s : u"Esatte 0, errate 1, totali 1."_s));
}

void TestGameModel::aQuestionTakesOneAnswer()
{
    Loaded game;
    game::Game &model = game.model;
    game.pose(7);
    // The first answer closes the question. From here until the next pose() the phase is Answered,
    // and further answers come back empty.
    QVERIFY(model.answer(u"42"));
    QCOMPARE(model.phase(), game::Phase::Answered);
    // A second Enter on the same question counts nothing.
    QVERIFY(!model.answer(u"41"));
    QCOMPARE(model.totalText(), u"1"_s);
    game.pose(3);
    QCOMPARE(model.phase(), game::Phase::AwaitingAnswer);
    const std::optional<game::Verdict> next = model.answer(u"17");
    QVERIFY(next);
    // 17 is wrong for 6 x 3 = 18, so this is the first wrong answer; the ignored 41 before it was
    // not counted.
    QCOMPARE(next->wrongText, u"1"_s);

    // Once an ending has begun, no answer counts, nor does a new question reopen the game.
    game.pose(4);
    // Ends the game while 6 x 4 is still unanswered. The 24 that follows would be right, so its
    // refusal is due to the phase and not to the value.
    QCOMPARE(model.end(game::EndCause::Exit, game.view, QString()), 0);
    QCOMPARE(model.phase(), game::Phase::Over);
    QVERIFY(!model.answer(u"24"));
    // After the ending a new question is refused as well, which is reported by the return value;
    // the phase does not go back to awaiting an answer.
    QCOMPARE(game.pose(5), game::Posed::Nothing);
    QVERIFY(!model.answer(u"30"));
    // The 42 and the 17 make the total of 2. The 24 and the 30 came after the end and left no
    // trace.
    QCOMPARE(model.totalText(), u"2"_s);
}

void TestGameModel::theDetailsOnDemandAreCurrent()
{
    Loaded game;
    game::Game &model = game.model;
    // The name and score are stored with line ends, yet the sentence reads straight through. At a
    // full five minutes the seconds are left out.
    QCOMPARE(model.spokenDetails(),
             u"Il record è di Leo con 12 punti. Esatte 0, errate 0, totali 0. Tempo restante: 5 minuti."_s);
    game.pose(7);
    model.answer(u"42"_s);
    // The same text after one answer and one tick: 300 - 1 = 299 seconds, spoken as 4 minutes and
    // 59 seconds. It is made at the moment of asking, not kept from an earlier state.
    QCOMPARE(model.tick().details,
             u"Il record è di Leo con 12 punti. Esatte 1, errate 0, totali 1. Tempo restante: 4 minuti e 59 secondi."_s);
}

void TestGameModel::theNewGameBound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("boundText");
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("noticed");
    // The text stays as typed except when nothing was typed; the number is worked out from it and
    // may differ, as the rows below show.
    QTest::newRow("a number") << u"8"_s << u"8"_s << 8 << false;
    QTest::newRow("nothing typed means 10") << QString() << u"10"_s << 10 << true;
    // Text that is not a number counts as 0 and brings no notice; the notice is for an empty
    // entry.
    QTest::newRow("not a number") << u"abc"_s << u"abc"_s << 0 << false;
    QTest::newRow("a fraction") << u"7.9"_s << u"7.9"_s << 7 << false;
    // The bound is a 16-bit number, so a larger value stops at the limit and does not wrap round
    // into some other number. The row below does the same at the lower end.
    QTest::newRow("beyond 16 bits") << u"99999"_s << u"99999"_s << 32767 << false;
    QTest::newRow("far below") << u"-99999"_s << u"-99999"_s << -32768 << false;
}

void TestGameModel::theNewGameBound()
{
    QFETCH(QString, typed);
    QFETCH(QString, boundText);
    QFETCH(int, bound);
    QFETCH(bool, noticed);
    Loaded game(u"Anna"_s);
    game::Game &model = game.model;
    const std::optional<QString> notice = model.chooseTableLimit(typed);
    QCOMPARE(model.tableLimitText(), boundText);
    QCOMPARE(model.tableLimit(), qint16(bound));
    // With no notice the optional is empty and gives an empty string, so one comparison serves
    // both kinds of row.
    QCOMPARE(notice.value_or(QString()),
             noticed ? u" Anna siccome non hai scelto arriviamo fino al 10."_s : QString());
    // The next load brings the bound back to 6.
    QVERIFY(!model.load());
    QCOMPARE(model.tableLimit(), qint16(6));
}

void TestGameModel::theClockRunsDownToTheEndWithItsWarnings()
{
    Loaded game;
    game::Game &model = game.model;
    QStringList warnings;
    int ticks = 0;
    QString lastText;
    // The tick that finds the time up ends the loop without being counted, so the count is that of
    // ticks that still changed the clock. The limit keeps a clock that never ends from looping for
    // good.
    for (game::Tick tick = model.tick(); !tick.timeUp && ticks < 1000; tick = model.tick()) {
        ++ticks;
        // Each warning is noted with the number of its tick. With 300 seconds to run, tick 240
        // leaves 60 and tick 290 leaves 10, as the texts say.
        if (tick.warning)
            warnings << u"%1 %2"_s.arg(ticks).arg(*tick.warning);
        lastText = tick.clockText;
    }
    // 300 ticks to "00:00:00", and the one after it finds the time up.
    QCOMPARE(ticks, 300);
    QCOMPARE(lastText, u"00:00:00"_s);
    QCOMPARE(model.clock().text(), u"00:00:00"_s);
    QCOMPARE(warnings, QStringList({u"240 Attenzione, manca un minuto!"_s,
                                    u"290 Attenzione, mancano dieci secondi!"_s}));
    // The budget began at 900 and lost one for each of the 300 counted ticks; the tick after them
    // took nothing off.
    QCOMPARE(model.goodbyeText(), u"Ciao a presto. Ore 600"_s);
}

void TestGameModel::theEndings_data()
{
    QTest::addColumn<int>("cause");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("saveAnswer");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<int>("status");
    const int timeUp = int(game::EndCause::TimeUp);
    const int exit = int(game::EndCause::Exit);
    const int savedAnswer = int(records::SaveResult::Saved);
    // No tick is made in these rows, so the goodbye shows the full budget of 900. The date in the
    // title is the text passed to end().
    const QString goodbye = u"box Ciao a presto. Ore 900 | Data 24/12/26"_s;
    const QString score = u"say Esatte 2, errate 1, totali 3."_s;
    const QStringList stored{u"2/Anna"_s};
    // Which score beats which record is records::beatsRecord's table; here,
    // that the score is the right answers as shown, and what follows.
    const QString keptExit = u"keep exit 2/3"_s;
    // A score equal to the record is not saved, so the list of saved scores is empty, but the game
    // still goes into the history.
    QTest::newRow("exit, equal: the score, the history, nothing more")
        << exit << u"2\r\n"_s << savedAnswer << false << QStringList{score, u"stop"_s, keptExit} << QStringList()
        << 0;
    QTest::newRow("time up, equal: the goodbye first")
        << timeUp << u"2\r\n"_s << savedAnswer << false
        << QStringList{goodbye, score, u"stop"_s, u"keep time-up 2/3"_s} << QStringList() << 0;
    // Above the record: the store's answer decides; a save that fails throws
    // its error on up (status -1 here), for the window's box.
    for (const StoreAnswerAtExit &end : kStoreAnswersAtExit) {
        // The record is saved before the history is written, since the kept line already says
        // whether it is new. The announcement comes last, after the clock has been stopped.
        QStringList steps{score, u"stop"_s, keptExit + (end.newRecord ? u" new"_s : QString())};
        // A failing save shows no box through the view: the history is still written, and then the
        // error goes up to the caller.
        if (end.box && !end.fails)
            steps << u"box "_s + QString::fromUtf16(end.box);
        QTest::addRow("exit, higher, %s", end.row) << exit << u"1\r\n"_s << int(end.answer) << end.fails << steps
                                                   << stored << (end.fails ? -1 : end.status);
    }
    QTest::newRow("time up, higher: its announcement ends in a quote")
        << timeUp << QString() << savedAnswer << false
        << QStringList{goodbye, score, u"stop"_s, u"keep time-up 2/3 new"_s,
                       u"box "_s + QString::fromUtf16(game::kTimeUpAnnouncement)}
        << stored << 0;
    // The notice used by both rows below, where the shared folder cannot be reached.
    const QString awayBox = u"box "_s + QString::fromUtf16(records::kSharedRecordAwayMessage);
    // The save was asked for and is listed, but the game is not marked as a new record and the
    // usual announcement gives way to the notice.
    QTest::newRow("the lab folder away: kept on the machine, said so, no announcement")
        << exit << u"1\r\n"_s << int(records::SaveResult::Away) << false
        << QStringList{score, u"stop"_s, keptExit, awayBox} << stored << 0;
    // Nothing is saved here because 2 does not beat 2. The notice still comes last, after the
    // history, so the player learns about the folder even without a record.
    QTest::newRow("the lab folder away at an end with no record: said so too")
        << timeUp << u"2\r\n"_s << int(records::SaveResult::Away) << false
        << QStringList{goodbye, score, u"stop"_s, u"keep time-up 2/3"_s, awayBox} << QStringList() << 0;
}

void TestGameModel::theEndings()
{
    QFETCH(int, cause);
    QFETCH(QString, stored);
    QFETCH(int, saveAnswer);
    QFETCH(bool, saveFails);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, saved);
    QFETCH(int, status);
    Loaded game(u"Anna"_s, {stored, u"Leo\r\n"_s});
    game::Game &model = game.model;
    // Each question is 6 x 4 = 24, so the answers give 2 right and 1 wrong, the counts in the
    // expected steps.
    for (const char16_t *typed : {u"24", u"0", u"24"}) {
        game.pose(4);
        model.answer(typed);
    }
    game.store.answer = records::SaveResult(saveAnswer);
    // The store tells that the folder is away by this flag too, which is needed in the row where
    // no save is made and so no answer is given.
    game.store.away = game.store.answer == records::SaveResult::Away;
    if (saveFails)
        game.store.failure =
            platform::RuntimeError(platform::RuntimeError::Kind::File, u"/r/tavrec6.txt"_s, u"EIO"_s);
    // Stays at -1 when end() throws, because the assignment below is then skipped. That is the
    // status the failing rows expect.
    int ended = -1;
    try {
        ended = model.end(game::EndCause(cause), game.view, u"24/12/26"_s);
    } catch (const platform::RuntimeError &) {
        // An error is accepted only in the rows that prepared one. In those, the status -1 checked
        // below shows that end() did not return normally.
        QVERIFY(saveFails);
    }
    QCOMPARE(ended, status);
    // The whole list is compared, so an extra step, a missing one or a changed order fails alike.
    QCOMPARE(game.view.steps, steps);
    QCOMPARE(game.store.saved, saved);
}

void TestGameModel::leavingSaysTheScoreOnlyForANewGame_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("new game") << int(history::Ending::NewGame)
                              << QStringList({u"say Esatte 1, errate 1, totali 2."_s, u"keep new-game 1/2"_s});
    // No score is spoken when the window is closed; the game is kept in the history all the same.
    QTest::newRow("window closed") << int(history::Ending::WindowClosed) << QStringList({u"keep window-closed 1/2"_s});
}

void TestGameModel::leavingSaysTheScoreOnlyForANewGame()
{
    QFETCH(int, how);
    QFETCH(QStringList, steps);
    Loaded game;
    game::Game &model = game.model;
    // Both questions are 6 x 7: the 42 is right and the 41 wrong, which gives the 1 of 2 in the
    // expected steps.
    for (const char16_t *typed : {u"42", u"41"}) {
        game.pose(7);
        model.answer(typed);
    }
    model.leave(history::Ending(how), game.view);
    // Left once: a second leave, or an ending after it, says nothing more.
    model.leave(history::Ending(how), game.view);
    // The steps are those of a single leave(), although it was called twice: the first call moves
    // the phase to Over, and the second adds nothing.
    QCOMPARE(game.view.steps, steps);
    QCOMPARE(model.phase(), game::Phase::Over);
}

void TestGameModel::whatTheEarHearsOnComingBack()
{
    Loaded game;
    game::Game &model = game.model;
    // An empty result means there is nothing to repeat. Afterwards the text follows the phase: the
    // question while it is open, the verdict once it is answered.
    QCOMPARE(model.spokenNow(), std::nullopt); // no question yet
    game.pose(7);
    QCOMPARE(model.spokenNow(), u"6 per 7"_s);
    model.answer(u"41");
    QCOMPARE(model.spokenNow(), u"No, fa 42."_s);
    game.pose(3);
    QCOMPARE(model.spokenNow(), u"6 per 3"_s);
    model.answer(u"18");
    QCOMPARE(model.spokenNow(), u"Esatto!"_s);
    model.leave(history::Ending::NewGame, game.view);
    // Once the game has been left, the last verdict is no longer repeated.
    QCOMPARE(model.spokenNow(), std::nullopt);
    // A new load: the last game's question is stale until the first is posed.
    model.resetCounters();
    // The load opens a new game without a question of its own, so the spoken text stays empty
    // until the first pose().
    QVERIFY(!model.load());
    QCOMPARE(model.spokenNow(), std::nullopt);
    game.pose(2);
    QCOMPARE(model.spokenNow(), u"6 per 2"_s);
}

void TestGameModel::aWarningRepeatsWhatItMayCut_data()
{
    QTest::addColumn<QString>("typed"); // empty: the question alone, no answer
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<QString>("repeated");
    QTest::newRow("a verdict a tick before") << u"42"_s << 1 << u"Esatto!"_s;
    QTest::newRow("a wrong verdict two ticks before") << u"40"_s << 2 << u"No, fa 42."_s;
    QTest::newRow("a verdict long before") << u"42"_s << 30 << u"Esatto!"_s;
    // With no answer given, the open question is what the warning repeats; in the other rows it is
    // the verdict.
    QTest::newRow("a question a tick before") << QString() << 1 << u"6 per 7"_s;
}

void TestGameModel::aWarningRepeatsWhatItMayCut()
{
    QFETCH(QString, typed);
    QFETCH(int, ticksBefore);
    QFETCH(QString, repeated);
    // Each warning: the minute's at tick 240, the ten seconds' at 290.
    for (const int warningAt : {240, 290}) {
        // A new game for each warning, so its clock starts at the full time and the tick numbers
        // count from one.
        Loaded game;
        game::Game &model = game.model;
        // Stops short of the warning by the given number of ticks. For the warning at 240 and 2
        // ticks before, 238 are made here and the remaining two after the answer.
        for (int tick = 1; tick <= warningAt - ticksBefore; ++tick)
            model.tick();
        game.pose(7);
        if (!typed.isEmpty())
            QVERIFY(model.answer(typed));
        game::Tick tick;
        for (int left = ticksBefore; left > 0; --left) {
            tick = model.tick();
            // The repeated text comes together with a warning and never without one; this is
            // checked on each tick on the way there, not just the last.
            QCOMPARE(tick.repeated.has_value(), tick.warning.has_value());
        }
        // The last tick must be the warning itself. Without this check, a warning at another tick
        // could leave the comparison below looking at the wrong one.
        QVERIFY(tick.warning);
        QCOMPARE(tick.repeated, repeated);
    }
}

// Needs no application object: the model uses no widgets, and the tests drive the clock by calling
// it directly.
QTEST_APPLESS_MAIN(TestGameModel)
#include "tst_gamemodel.moc"
