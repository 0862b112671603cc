// The game without a window: a load, answers, the new-game bound, the clock
// to the end of the time, and the record check.

#include "fakes.h"
#include "game/game.h"
#include "quiz/answer.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

game::Game loadedGame(const QString &name = u"Luca"_s, const records::StoredRecord &stored = {u"12\r\n"_s, u"Leo\r\n"_s})
{
    game::Game model;
    model.resetCounters();
    model.setPlayerName(name);
    model.load(stored);
    return model;
}

// Poses 6 x secondFactor; 6 x 0 needs a drawn 0 that the percentile keeps.
void pose(game::Game &model, int secondFactor)
{
    ScriptedRandom random(questionDraws(3, secondFactor, secondFactor == 0 ? 95 : 50));
    model.nextQuestion(random);
}

} // namespace

class TestGameModel : public QObject {
    Q_OBJECT

private slots:
    void aLoadStartsTheClockAndKeepsTheRecordAsStored();
    void aLoadResetsTheCountersButNotTheName();
    void answersDecideVerdictCueAndCounters_data();
    void answersDecideVerdictCueAndCounters();
    void theDetailsOnDemandAreCurrent();
    void theNewGameBound_data();
    void theNewGameBound();
    void theClockRunsDownToTheEndWithItsWarnings();
    void theRecordIsBeatenOnlyByMoreRightAnswers_data();
    void theRecordIsBeatenOnlyByMoreRightAnswers();
    void theEndingFollowsWhatTheStoreDid_data();
    void theEndingFollowsWhatTheStoreDid();
};

void TestGameModel::aLoadStartsTheClockAndKeepsTheRecordAsStored()
{
    const game::Game model = loadedGame();
    QCOMPARE(model.clock().text(), u"00:05:00"_s);
    QCOMPARE(model.clock().secondsLeft(), qint16(900));
    QVERIFY(!model.isTimeUp());
    QCOMPARE(model.tableLimit(), qint16(6));
    QCOMPARE(model.tableLimitText(), u"6"_s);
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
    game::Game model = loadedGame();
    pose(model, 7);
    model.answer(u"42");
    model.answer(u"41");
    model.tick();
    QCOMPARE(model.clock().text(), u"00:04:59"_s);
    model.resetCounters();
    model.load({});
    QCOMPARE(model.rightCount(), qint16(0));
    QCOMPARE(model.wrongCount(), qint16(0));
    QCOMPARE(model.clock().text(), u"00:05:00"_s);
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
    game::Game model = loadedGame(name);
    pose(model, factor);
    QCOMPARE(model.spokenQuestion(), u"6 per %1"_s.arg(factor));
    const game::Verdict verdict = model.answer(typed);
    QCOMPARE(verdict.right, right);
    QCOMPARE(verdict.message, message);
    QCOMPARE(verdict.cue, QString::fromUtf16(right ? quiz::kRightCue : quiz::kWrongCue));
    QCOMPARE(verdict.turnsBlack, !right);
    QCOMPARE(verdict.spoken, spoken);
    QCOMPARE(model.rightText(), right ? u"1"_s : u"0"_s);
    QCOMPARE(model.wrongText(), right ? u"0"_s : u"1"_s);
    QCOMPARE(model.totalText(), u"1"_s);
    // The counters and the record are told on demand, not with each verdict.
    QCOMPARE(model.spokenScore(), right ? u"Esatte 1, errate 0, totali 1."_s : u"Esatte 0, errate 1, totali 1."_s);
}

void TestGameModel::theDetailsOnDemandAreCurrent()
{
    game::Game model = loadedGame();
    QCOMPARE(model.spokenDetails(),
             u"Il record è di Leo con 12 punti. Esatte 0, errate 0, totali 0. Tempo restante: 5 minuti."_s);
    pose(model, 7);
    model.answer(u"42"_s);
    model.tick();
    QCOMPARE(model.spokenDetails(),
             u"Il record è di Leo con 12 punti. Esatte 1, errate 0, totali 1. Tempo restante: 4 minuti e 59 secondi."_s);
}

void TestGameModel::theNewGameBound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("boundText");
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("noticed");
    QTest::newRow("a number") << u"8"_s << u"8"_s << 8 << false;
    QTest::newRow("nothing typed means 10") << QString() << u"10"_s << 10 << true;
    QTest::newRow("not a number") << u"abc"_s << u"abc"_s << 0 << false;
    QTest::newRow("a fraction") << u"7.9"_s << u"7.9"_s << 7 << false;
    QTest::newRow("beyond 16 bits") << u"99999"_s << u"99999"_s << 32767 << false;
    QTest::newRow("far below") << u"-99999"_s << u"-99999"_s << -32768 << false;
}

void TestGameModel::theNewGameBound()
{
    QFETCH(QString, typed);
    QFETCH(QString, boundText);
    QFETCH(int, bound);
    QFETCH(bool, noticed);
    game::Game model = loadedGame(u"Anna"_s);
    const std::optional<QString> notice = model.chooseTableLimit(typed);
    QCOMPARE(model.tableLimitText(), boundText);
    QCOMPARE(model.tableLimit(), qint16(bound));
    QCOMPARE(notice.value_or(QString()),
             noticed ? u" Anna siccome non hai scelto arriviamo fino al 10."_s : QString());
    // The next load brings the bound back to 6.
    model.load({});
    QCOMPARE(model.tableLimit(), qint16(6));
}

void TestGameModel::theClockRunsDownToTheEndWithItsWarnings()
{
    game::Game model = loadedGame();
    QStringList warnings;
    int ticks = 0;
    for (; !model.isTimeUp() && ticks < 1000; ++ticks) {
        if (const auto warning = model.tick())
            warnings << u"%1 %2"_s.arg(ticks + 1).arg(*warning);
    }
    QCOMPARE(ticks, 300);
    QCOMPARE(model.clock().text(), u"00:00:00"_s);
    QCOMPARE(warnings, QStringList({u"240 Attenzione, manca un minuto!"_s,
                                    u"290 Attenzione, mancano dieci secondi!"_s}));
    QCOMPARE(model.goodbyeText(), u"Ciao a presto. Ore 600"_s);
}

void TestGameModel::theRecordIsBeatenOnlyByMoreRightAnswers_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("rightAnswers");
    QTest::addColumn<bool>("beats");
    // Which score beats which record is records::beatsRecord's table; here,
    // that the score is the right answers, as shown.
    QTest::newRow("equal") << u"2\r\n"_s << 2 << false;
    QTest::newRow("higher") << u"2\r\n"_s << 3 << true;
}

void TestGameModel::theRecordIsBeatenOnlyByMoreRightAnswers()
{
    QFETCH(QString, stored);
    QFETCH(int, rightAnswers);
    QFETCH(bool, beats);
    game::Game model = loadedGame(u"Anna"_s, {stored, u"Leo\r\n"_s});
    pose(model, 4);
    for (int i = 0; i < rightAnswers; ++i)
        model.answer(u"24");
    model.answer(u"0"); // wrong answers do not count
    QCOMPARE(model.beatsRecord(), beats);
}

void TestGameModel::theEndingFollowsWhatTheStoreDid_data()
{
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("status");
    const QString busy = QString::fromUtf16(records::kRecordBusyMessage);
    QTest::newRow("stored: the announcement") << int(records::SaveResult::Saved) << u"Ok!"_s << 0;
    QTest::newRow("a higher one stored meanwhile: nothing") << int(records::SaveResult::Kept) << QString() << 0;
    QTest::newRow("lock taken too long: the busy box") << int(records::SaveResult::Busy) << busy << 1;
}

void TestGameModel::theEndingFollowsWhatTheStoreDid()
{
    QFETCH(int, saved);
    QFETCH(QString, box);
    QFETCH(int, status);
    const game::Ending ending = game::Game::endingAfter(records::SaveResult(saved), u"Ok!"_s);
    QCOMPARE(ending.box.value_or(QString()), box);
    QCOMPARE(ending.box.has_value(), !box.isEmpty());
    QCOMPARE(ending.status, status);
}

QTEST_APPLESS_MAIN(TestGameModel)
#include "tst_gamemodel.moc"
