// What the games say of each child: the facts' states from their last
// tries, short games and no-games, names that are one child, dates that
// cannot be trusted, who needs help first and what to practise.

#include "figures/children.h"

#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// One try of 6 x factor: right or not, and how long it took.
struct Ask {
    // The defaults make a right answer well within the 3 s that count as fast, so a test spells
    // out just what differs: {7, false} is a miss after 1 s.
    int factor = 7;
    bool right = true;
    qint64 ms = 1000;
};

// A fixed day, handed to the figures as today, keeps the results the same whenever the tests run.
const QDate kToday(2026, 12, 22); // a Tuesday

QDateTime daysAgo(int days, int hour = 10)
{
    // The offset is a fixed hour ahead of UTC, so neither the machine's own zone nor a change to
    // summer time can move a game to another day. The hour puts two games of one day in order.
    return QDateTime(kToday.addDays(-days), QTime(hour, 0), QTimeZone(3600));
}

// Builds a record whose counts, questions and wrong answers agree with one another. Unless told
// otherwise the game ends with the time up, which makes ten answers a full game however fast they
// came.
history::GameRecord game(const QString &player, const QDateTime &when, const QList<Ask> &asks,
                         history::Ending ending = history::Ending::TimeUp)
{
    history::GameRecord g;
    // The id is made of player, start and number of answers. Two games alike in all three would
    // share an id, so tests give games of one player different times.
    g.id = player + when.toString(Qt::ISODate) + QString::number(asks.size());
    g.player = player;
    g.startedAt = when;
    g.ending = ending;
    for (const Ask &ask : asks) {
        // A wrong answer is the product plus one: 43 for 6 x 7.
        const QString typed = QString::number(6 * ask.factor + (ask.right ? 0 : 1));
        g.questions.append({ask.factor, typed, ask.right, ask.ms});
        if (!ask.right)
            g.wrongAnswers.append({ask.factor, typed});
        ++(ask.right ? g.right : g.wrong);
    }
    g.total = g.right + g.wrong;
    return g;
}

// A game of the previous version: its misses, no times, no questions.
history::GameRecord untimed(const QString &player, const QDateTime &when, int right, const QList<int> &missed)
{
    // The questions stay empty, and that is what marks the record as one without times: its right
    // answers are known as a number but not by fact.
    history::GameRecord g;
    g.id = player + when.toString(Qt::ISODate) + u"v1"_s;
    g.player = player;
    g.startedAt = when;
    g.ending = history::Ending::TimeUp;
    // A factor listed twice is two misses: {7, 7} gives two wrong answers of 6 x 7.
    for (int factor : missed)
        g.wrongAnswers.append({factor, u"1"_s});
    g.right = right;
    g.wrong = int(missed.size());
    g.total = g.right + g.wrong;
    return g;
}

// A full game of right and wrong answers, none of them of 6 x 9.
history::GameRecord scored(const QString &player, const QDateTime &when, int right, int wrong)
{
    QList<Ask> asks;
    // The right answers come first and the factors go round from 0 to 8. At 5 s each they are too
    // slow to make a fact fluent, so these games move the accuracy without adding a learnt fact.
    for (int i = 0; i < right + wrong; ++i)
        asks.append({i % 9, i < right, 5000});
    return game(player, when, asks);
}

QList<Ask> fastRuns(int factor, int times)
{
    return QList<Ask>(times, Ask{factor, true, 1000});
}

} // namespace

using Games = QList<history::GameRecord>;
// QFETCH and addColumn need the type known to Qt's meta-type system.
Q_DECLARE_METATYPE(history::GameRecord)

class TestFigures : public QObject {
    Q_OBJECT

private slots:
    void aFactsStateIsItsLastThreeTries_data();
    void aFactsStateIsItsLastThreeTries();
    void aFactsCountsAreSaidInWords();
    void shortGamesAndNoGames_data();
    void shortGamesAndNoGames();
    void shortGamesStayOutOfBestLastAndTrend();
    void accuracyHasATrendOfItsOwn();
    void namesDifferingInCaseOrSpacesAreOneChild();
    void datesOutsideTheProgramsLifeAreMarked_data();
    void datesOutsideTheProgramsLifeAreMarked();
    void aWrongClockMakesNeitherTheLastGameNorThisWeek();
    void whoNeedsHelpIsListedFirstWithTheReason_data();
    void whoNeedsHelpIsListedFirstWithTheReason();
    void practiseNamesTheWrongFactsThenTheSlowOnes();
    void theClassCountsChildrenPerFactState();
    void forgedCountsStayWithinBounds();
};

void TestFigures::aFactsStateIsItsLastThreeTries_data()
{
    QTest::addColumn<Games>("games");
    QTest::addColumn<int>("state");
    const QString a = u"Anna"_s;
    // The record holds tries of 6 x 3, while the test looks at 6 x 7.
    QTest::newRow("never asked") << Games{game(a, daysAgo(1), fastRuns(3, 3))} << int(figures::FactState::NotAsked);
    // The limit itself counts as fast: 3000 ms is fluent, and in the next row a single 3001 ms
    // among three is enough to make the fact slow.
    QTest::newRow("three right in exactly 3 s")
        << Games{game(a, daysAgo(1), {{7, true, 3000}, {7, true, 3000}, {7, true, 3000}})}
        << int(figures::FactState::Fluent);
    QTest::newRow("one of three a millisecond over")
        << Games{game(a, daysAgo(1), {{7, true, 3000}, {7, true, 3001}, {7, true, 1000}})}
        << int(figures::FactState::RightButSlow);
    // Speed is not enough for fluent: with fewer than three tries the fact stays at right but
    // slow.
    QTest::newRow("right and fast, but only two tries")
        << Games{game(a, daysAgo(1), fastRuns(7, 2))} << int(figures::FactState::RightButSlow);
    QTest::newRow("a wrong among the last three")
        << Games{game(a, daysAgo(1), {{7, false, 1000}, {7, true, 1000}, {7, true, 1000}})}
        << int(figures::FactState::StillWrong);
    // The miss is the fourth try from the end, so it has dropped out of the three that decide.
    QTest::newRow("a wrong before the last three")
        << Games{game(a, daysAgo(1), {{7, false, 1000}, {7, true, 1000}, {7, true, 1000}, {7, true, 1000}})}
        << int(figures::FactState::Fluent);
    // In order of play the tries are wrong, right, right, right, and the last three are fast.
    // Taken in the order handed over, the miss would be among the last three and the state would
    // be still wrong.
    QTest::newRow("the last three across games, handed newest first")
        << Games{game(a, daysAgo(1), fastRuns(7, 2)), game(a, daysAgo(2), {{7, false, 900}, {7, true, 900}})}
        << int(figures::FactState::Fluent);
    // One miss outweighs five fast answers before it, because it is now among the last three.
    QTest::newRow("fluent, then wrong") << Games{game(a, daysAgo(2), fastRuns(7, 5)), game(a, daysAgo(1), {{7, false}})}
                                        << int(figures::FactState::StillWrong);
    QTest::newRow("missed in a game without times") << Games{untimed(a, daysAgo(1), 20, {7})}
                                                    << int(figures::FactState::StillWrong);
    // The 20 right answers cannot be put down to any fact, so they leave 6 x 7 as never asked and
    // are not taken as a success.
    QTest::newRow("right in a game without times is unknown") << Games{untimed(a, daysAgo(1), 20, {3})}
                                                              << int(figures::FactState::NotAsked);
    // An untimed miss takes its place in the order of tries like a timed one: three later fast
    // answers push it out, and in the next row, coming last, it decides the state.
    QTest::newRow("a miss without times, then three fast")
        << Games{untimed(a, daysAgo(2), 20, {7}), game(a, daysAgo(1), fastRuns(7, 3))}
        << int(figures::FactState::Fluent);
    QTest::newRow("three fast, then a miss without times")
        << Games{game(a, daysAgo(2), fastRuns(7, 3)), untimed(a, daysAgo(1), 20, {7})}
        << int(figures::FactState::StillWrong);
}

void TestFigures::aFactsStateIsItsLastThreeTries()
{
    QFETCH(Games, games);
    QFETCH(int, state);
    const figures::FactGrid grid = figures::factGrid(games, kToday);
    QCOMPARE(int(grid.facts[7].state), state);
}

void TestFigures::aFactsCountsAreSaidInWords()
{
    // Two untimed misses and three timed tries make 5 tries: 2 right, 1 + 2 = 3 wrong. The last
    // three are right, wrong, right, which gives the one miss of the text and a slowest time of
    // 4000 ms.
    const Games games{untimed(u"Anna"_s, daysAgo(3), 20, {7, 7}),
                      game(u"Anna"_s, daysAgo(1), {{7, true, 4000}, {7, false, 2000}, {7, true, 1200}})};
    const figures::FactGrid grid = figures::factGrid(games, kToday);
    const figures::FactFigure &fact = grid.facts[7];
    QCOMPARE(fact.tries, 5);
    QCOMPARE(fact.right, 2);
    QCOMPARE(fact.wrong, 3);
    QCOMPARE(fact.untimedWrong, 2);
    QCOMPARE(fact.recentSlowestMs, 4000);
    QVERIFY(grid.hasUntimedGames);
    QCOMPARE(figures::factFigureText(fact),
             u"6 per 7: ancora sbagliata; sbagliata 1 volta nelle ultime 3 prove; 5 prove, 2 giuste, 3 sbagliate "
             "(2 in partite senza tempi)."_s);
    QCOMPARE(figures::factFigureText(grid.facts[0]), u"6 per 0: mai chiesta."_s);
    QVERIFY(figures::factGridText(grid).contains(u"Ancora sbagliate: 6 per 7."_s));
    QVERIFY(figures::factGridText(grid).contains(u"non hanno i tempi"_s));
}

void TestFigures::shortGamesAndNoGames_data()
{
    QTest::addColumn<history::GameRecord>("played");
    QTest::addColumn<int>("kind");
    // Gives count right answers of equal length, so a row's play time is the product of the two
    // numbers.
    const auto answers = [](int count, qint64 ms) { return QList<Ask>(count, Ask{7, true, ms}); };
    const QString a = u"Anna"_s;
    const auto exit = history::Ending::Exit;
    QTest::newRow("no answer") << game(a, daysAgo(1), {}) << int(figures::GameKind::NotAGame);
    // Nine answers are too few even after 9 x 30 = 270 s: a full game needs ten, whatever its
    // length.
    QTest::newRow("9 answers, time up") << game(a, daysAgo(1), answers(9, 30000)) << int(figures::GameKind::Short);
    QTest::newRow("10 answers, time up") << game(a, daysAgo(1), answers(10, 1000)) << int(figures::GameKind::Full);
    // A game left with Exit also needs 60 s of answers: 10 x 5990 ms is 59.9 s and short, 10 x
    // 6000 ms is exactly 60 s and full.
    QTest::newRow("10 answers left in 59.9 s") << game(a, daysAgo(1), answers(10, 5990), exit)
                                              << int(figures::GameKind::Short);
    QTest::newRow("10 answers left at 60 s") << game(a, daysAgo(1), answers(10, 6000), exit)
                                            << int(figures::GameKind::Full);
    QTest::newRow("no times, 10 answers") << untimed(a, daysAgo(1), 10, {}) << int(figures::GameKind::Full);
    // Right and missed answers count together: 8 + 1 = 9, one below the limit.
    QTest::newRow("no times, 9 answers") << untimed(a, daysAgo(1), 8, {3}) << int(figures::GameKind::Short);
}

void TestFigures::shortGamesAndNoGames()
{
    QFETCH(history::GameRecord, played);
    QFETCH(int, kind);
    QCOMPARE(int(figures::kindOf(played)), kind);
    const QList<figures::ChildFigures> children = figures::classFigures({played}, kToday);
    // A record without answers does not even bring its player into the class list.
    if (kind == int(figures::GameKind::NotAGame)) {
        QVERIFY(children.isEmpty());
        return;
    }
    QCOMPARE(children.size(), 1);
    QCOMPARE(children[0].games.size(), 1);
    // A short game is still listed among the child's games; it is just not counted as a full one.
    QCOMPARE(children[0].fullGames, int(kind == int(figures::GameKind::Full)));
}

void TestFigures::shortGamesStayOutOfBestLastAndTrend()
{
    // Steady at 20 right; an Exit after 6 answers, a game left at once and a
    // short game of 9 right answers after them change neither the last game
    // nor the trend, and a short game's 9 answers in a minute are no best.
    const QString a = u"Anna"_s;
    // Each of these games has 20 right of 21, which is 95%, the accuracy expected below.
    Games games{scored(a, daysAgo(6), 20, 1), scored(a, daysAgo(5), 20, 1), scored(a, daysAgo(4), 20, 1),
                scored(a, daysAgo(3), 20, 1), scored(a, daysAgo(2), 20, 1), scored(a, daysAgo(1), 20, 1)};
    // Thirty right answers in 30 s, left with Exit: under 60 s, so short. If it counted, it would
    // beat the best of 20, and starting at 11 it would also be the last game with right answers.
    history::GameRecord burst = game(a, daysAgo(1, 11), QList<Ask>(30, Ask{7, true, 1000}), history::Ending::Exit);
    games << game(a, daysAgo(0), QList<Ask>(6, Ask{7, false, 1000}), history::Ending::Exit)
          << game(a, daysAgo(0, 11), {}, history::Ending::Exit) << burst;
    // The child is looked up by the name in small letters, though the records say Anna.
    const figures::ChildFigures child = figures::childFigures(games, u"anna"_s, kToday);
    // Six full games and two short ones. The ninth record, left without an answer, is dropped.
    QCOMPARE(child.games.size(), 8);
    QCOMPARE(child.shortGames, 2);
    QCOMPARE(child.lastRight, 20);
    QCOMPARE(child.best, 20);
    QCOMPARE(child.rightTrend, figures::Trend::Steady);
    QCOMPARE(child.accuracyTrend, figures::Trend::Steady);
    QCOMPARE(child.recentAccuracy, 95);
}

void TestFigures::accuracyHasATrendOfItsOwn()
{
    // Right answers about the same, wrong ones falling from 13 to 0.
    const QString a = u"Anna"_s;
    // The accuracy climbs from 18 of 31 (58%) to 18 of 18 (100%) while the right answers stay at
    // 18 or 19, so a trend taken from right answers alone would miss the progress.
    const Games games{scored(a, daysAgo(6), 18, 13), scored(a, daysAgo(5), 19, 10), scored(a, daysAgo(4), 18, 8),
                      scored(a, daysAgo(3), 18, 2),  scored(a, daysAgo(2), 19, 1),  scored(a, daysAgo(1), 18, 0)};
    const figures::ChildFigures child = figures::childFigures(games, u"anna"_s, kToday);
    QCOMPARE(child.rightTrend, figures::Trend::Steady);
    QCOMPARE(child.accuracyTrend, figures::Trend::Up);
    QVERIFY(figures::childText(child).contains(u"precisione ↑ in crescita"_s));
}

void TestFigures::namesDifferingInCaseOrSpacesAreOneChild()
{
    // Eleven games of four children. Spaces are ignored inside a name too, so Anna Maria and
    // AnnaMaria are one child, apart from Anna. The last two names write the same letter as one
    // character and as a letter with a combining mark, in different case.
    const Games games{scored(u"anna"_s, daysAgo(4), 10, 0), scored(u"Anna "_s, daysAgo(3), 10, 0),
                      scored(u"ANNA"_s, daysAgo(2), 10, 0), scored(u"Anna"_s, daysAgo(1), 10, 0),
                      scored(u"Anna"_s, daysAgo(1, 11), 10, 0), scored(u"Bruno"_s, daysAgo(1), 10, 0),
                      scored(u"bruno"_s, daysAgo(2), 10, 0), scored(u"Anna Maria"_s, daysAgo(1), 10, 0),
                      scored(u"AnnaMaria"_s, daysAgo(2), 10, 0), scored(u"Zo\u00EB"_s, daysAgo(2), 10, 0),
                      scored(u"ZOE\u0308"_s, daysAgo(1), 10, 0)};
    // Ties go the same way whatever the order read.
    Games reversed = games;
    std::reverse(reversed.begin(), reversed.end());
    for (const Games &read : {games, reversed}) {
        const QList<figures::ChildFigures> children = figures::classFigures(read, kToday);
        QCOMPARE(children.size(), 4);
        QCOMPARE(children[0].name, u"Anna"_s);
        QCOMPARE(children[0].games.size(), 5);
        // The spellings are kept as typed, the trailing space included, each once and in character
        // order, capitals before small letters. Five games give four of them, as Anna was typed
        // twice.
        QCOMPARE(children[0].spellings, (QStringList{u"ANNA"_s, u"Anna"_s, u"Anna "_s, u"anna"_s}));
        QCOMPARE(children[1].name, u"Anna Maria"_s);
        QCOMPARE(children[2].name, u"Bruno"_s);
        QCOMPARE(children[3].spellings.size(), 2);
    }
    QCOMPARE(figures::shownName(u"  "_s), u"(senza nome)"_s);
    // A long name is cut to 60 characters, 59 of its own and the ellipsis, so a huge name in a
    // file cannot swamp a page.
    QCOMPARE(figures::shownName(QString(5000, u'a')), QString(59, u'a') + u'…');
}

void TestFigures::datesOutsideTheProgramsLifeAreMarked_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("doubtful");
    QTest::addColumn<int>("mark");
    QTest::newRow("1970") << QDate(1970, 1, 1) << false << int(figures::DateMark::TooEarly);
    QTest::newRow("the last day of 2019") << QDate(2019, 12, 31) << false << int(figures::DateMark::TooEarly);
    QTest::newRow("the first day of 2020") << QDate(2020, 1, 1) << false << int(figures::DateMark::Trusted);
    // One day ahead is still accepted, two days are not.
    QTest::newRow("tomorrow") << kToday.addDays(1) << false << int(figures::DateMark::Trusted);
    QTest::newRow("after tomorrow") << kToday.addDays(2) << false << int(figures::DateMark::TooLate);
    // The day itself is fine here: the record's own flag is enough to mark it.
    QTest::newRow("today, a clock the reader doubts") << kToday << true << int(figures::DateMark::ClockDoubtful);
}

void TestFigures::datesOutsideTheProgramsLifeAreMarked()
{
    QFETCH(QDate, day);
    QFETCH(bool, doubtful);
    QFETCH(int, mark);
    history::GameRecord played = scored(u"Anna"_s, QDateTime(day, QTime(10, 0), QTimeZone(3600)), 10, 0);
    played.clockDoubtful = doubtful;
    QCOMPARE(int(figures::dateMarkOf(played, kToday)), mark);
    // A trusted date has no text, and each of the other marks has one.
    QCOMPARE(figures::dateMarkText(figures::DateMark(mark)).isEmpty(), mark == int(figures::DateMark::Trusted));
}

void TestFigures::aWrongClockMakesNeitherTheLastGameNorThisWeek()
{
    const QString a = u"Anna"_s;
    history::GameRecord doubted = game(a, daysAgo(0), fastRuns(7, 12));
    doubted.clockDoubtful = true;
    const QDateTime in2035(QDate(2035, 1, 1), QTime(9, 0), QTimeZone(3600));
    // The four games have 15, 14, 12 and 8 right answers, all different, so the numbers below tell
    // which game each figure came from.
    const Games games{game(a, QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone(0)), fastRuns(7, 15)),
                      game(a, in2035, fastRuns(7, 14)), doubted,
                      game(a, daysAgo(8), {{7, false, 1000}, {7, false, 1000}, {7, true, 1000}, {3, true, 1000},
                                           {3, true, 1000}, {3, true, 1000}, {3, true, 1000}, {3, true, 1000},
                                           {3, true, 1000}, {3, true, 1000}})};
    const figures::ChildFigures child = figures::childFigures(games, u"anna"_s, kToday);
    QCOMPARE(child.lastAt, daysAgo(8));
    // From the game eight days ago, the one with a trusted date: one right 6 x 7 and seven right 6
    // x 3.
    QCOMPARE(child.lastRight, 8);
    // A doubtful date does not cost a child the best result: the 15 comes from the game dated
    // 1970. The best of this week does depend on the date, and stays empty.
    QCOMPARE(child.best, 15);
    QCOMPARE(child.bestThisWeek, std::nullopt);
    QCOMPARE(child.gamesThisWeek, 0);
    QCOMPARE(child.doubtfulDates, 3);
    QVERIFY(figures::childText(child).startsWith(u"Anna: 4 partite (3 con la data dubbia"_s));
    // The doubtful games' tries come first: the latest are those of the
    // trusted game.
    QCOMPARE(child.grid.facts[7].state, figures::FactState::StillWrong);
}

void TestFigures::whoNeedsHelpIsListedFirstWithTheReason_data()
{
    QTest::addColumn<Games>("games");
    QTest::addColumn<QString>("help");
    const QString c = u"Carla"_s;
    // Ten fast tries make the fact fluent on that day, and ten answers with the time up make the
    // game a full one.
    const auto learnt = [&](int days, int factor = 5) { return game(c, daysAgo(days), fastRuns(factor, 10)); };
    // Takes the number of answers and not of wrong ones, so a row reads as right out of all.
    const auto scoredOf = [&](int days, int right, int answers) {
        return scored(c, daysAgo(days), right, answers - right);
    };
    // (15 + 15 + 7) of (20 + 20 + 10) is 37 of 50, or 74%. The game with none right is too old to
    // count, and the fact learnt four days ago keeps the second reason out of the text.
    QTest::newRow("74% in the last three full games")
        << Games{scoredOf(30, 0, 20), learnt(4), scoredOf(3, 15, 20), scoredOf(2, 15, 20), scoredOf(1, 7, 10)}
        << u"Da aiutare: precisione 74% nelle ultime 3 partite complete (sotto il 75%)."_s;
    // 45 of 60 is exactly 75%, which is enough. The short game of nine misses would pull it down
    // if it counted.
    QTest::newRow("75% in the last three full games, a short one after")
        << Games{scoredOf(30, 0, 20), learnt(4), scoredOf(3, 15, 20), scoredOf(2, 15, 20), scoredOf(1, 15, 20),
                 scoredOf(0, 0, 9)}
        << QString();
    QTest::newRow("the last fact learnt fifteen days ago")
        << Games{learnt(15), scoredOf(1, 20, 20)}
        << u"Da aiutare: nessuna nuova tabellina fluente da 2 settimane."_s;
    // The date that matters is when a fact first became fluent: 6 x 5 was learnt 20 days ago, and
    // repeating it 13 days ago is no news. A different factor in the next row is.
    QTest::newRow("the same fact fluent again, nothing new")
        << Games{learnt(20), learnt(13)} << u"Da aiutare: nessuna nuova tabellina fluente da 2 settimane."_s;
    QTest::newRow("a new fact learnt thirteen days ago") << Games{learnt(20), learnt(13, 6)} << QString();
    // Games without times cannot show that a fact is fluent, so the missing progress is not held
    // against the child.
    QTest::newRow("three weeks of games without times")
        << Games{untimed(c, daysAgo(21), 20, {}), untimed(c, daysAgo(1), 20, {})} << QString();
    // Two weeks of play have to pass before the lack of a fluent fact becomes a reason.
    QTest::newRow("playing for ten days, nothing fluent yet") << Games{scored(c, daysAgo(10), 20, 0)} << QString();
    // 5 of 25 is 20%. With a single full game the text speaks of the last game and not of the last
    // three.
    QTest::newRow("both") << Games{scoredOf(20, 5, 25)}
                          << u"Da aiutare: precisione 20% nell'ultima partita completa (sotto il 75%); nessuna "
                             "nuova tabellina fluente da 2 settimane."_s;
}

void TestFigures::whoNeedsHelpIsListedFirstWithTheReason()
{
    QFETCH(Games, games);
    QFETCH(QString, help);
    // Aldo needs no help and comes before Carla in the alphabet, so Carla can be first in the list
    // just because she needs help.
    games << scored(u"Aldo"_s, daysAgo(1), 20, 0);
    const QList<figures::ChildFigures> children = figures::classFigures(games, kToday);
    QCOMPARE(children.size(), 2);
    const bool helped = !help.isEmpty();
    const figures::ChildFigures &carla = children[helped ? 0 : 1];
    QCOMPARE(carla.name, u"Carla"_s);
    QCOMPARE(figures::helpText(carla), help);
    QCOMPARE(carla.needsHelp(), helped);
    QVERIFY(!children[helped ? 1 : 0].needsHelp());
}

void TestFigures::practiseNamesTheWrongFactsThenTheSlowOnes()
{
    const QString a = u"Anna"_s;
    QList<Ask> asks;
    // Three fast tries each make all the facts fluent, so the tries added next are the sole cause
    // of what is practised.
    for (int factor = 0; factor < figures::kFactCount; ++factor)
        asks << fastRuns(factor, 3);
    // Among their last three tries 6 x 7 has two misses and 6 x 4 has one, so 7 is named first. Of
    // the slow ones 6 x 8 took 5 s and 6 x 2 took 3.5 s: the slower is named, and the list stops
    // at three facts.
    asks << Ask{4, false, 1000} << Ask{7, false, 1000} << Ask{7, false, 1000} << Ask{8, true, 5000}
         << Ask{2, true, 3500};
    figures::ChildFigures child = figures::childFigures({game(a, daysAgo(1), asks)}, u"anna"_s, kToday);
    QCOMPARE(figures::practiseText(child),
             u"Da esercitare questa settimana: 6 × 7 e 6 × 4, ancora sbagliate; poi 6 × 8, giusta ma lenta: "
             "rispondere più in fretta."_s);
    // With true as second argument the sign × is written as the word per; the choice and the order
    // stay the same.
    QCOMPARE(figures::practiseText(child, true),
             u"Da esercitare questa settimana: 6 per 7 e 6 per 4, ancora sbagliate; poi 6 per 8, giusta ma lenta: "
             "rispondere più in fretta."_s);
    // With nothing wrong or slow, facts never asked fill the list, lowest factor first and again
    // three at most. Six answers are a short game, yet its tries count for the facts.
    child = figures::childFigures({game(a, daysAgo(1), fastRuns(3, 3) + fastRuns(5, 3))}, u"anna"_s, kToday);
    QCOMPARE(figures::practiseText(child),
             u"Da esercitare questa settimana: 6 × 0, 6 × 1 e 6 × 2, mai chieste."_s);
}

void TestFigures::theClassCountsChildrenPerFactState()
{
    const Games games{game(u"Anna"_s, daysAgo(1), fastRuns(7, 3)), game(u"Bruno"_s, daysAgo(1), {{7, false}}),
                      game(u"Carla"_s, daysAgo(1), fastRuns(7, 3))};
    const auto facts = figures::classFacts(figures::classFigures(games, kToday));
    // The counts are indexed by FactState: never asked, still wrong, right but slow, fluent. Bruno
    // is the 1, Anna and Carla are the 2.
    QCOMPARE(facts[7].children, (std::array<int, 4>{0, 1, 0, 2}));
    QCOMPARE(facts[0].children, (std::array<int, 4>{3, 0, 0, 0}));
    // The text goes from fluent downwards and leaves out the states without children.
    QCOMPARE(figures::classFactText(facts[7]), u"6 per 7: fluente per 2 bambini, ancora sbagliata per 1 bambino."_s);
    QCOMPARE(figures::classFactText(facts[0]), u"6 per 0: mai chiesta per 3 bambini."_s);
}

void TestFigures::forgedCountsStayWithinBounds()
{
    // A file of unknown origin may say anything: counts beyond a game's,
    // times beyond the play time. No sum overflows, no accuracy passes 100 %.
    Games games;
    for (int i = 0; i < 3; ++i) {
        history::GameRecord forged = game(u"Anna"_s, daysAgo(i), QList<Ask>(12, Ask{7, true, 1000}));
        // Added as they are, the two counts would give -1 answers, and the right ones of three
        // such games would overflow an int.
        forged.right = std::numeric_limits<int>::max();
        forged.wrong = std::numeric_limits<int>::min();
        forged.questions[0].answerMs = std::numeric_limits<qint64>::max();
        forged.questions[1].answerMs = std::numeric_limits<qint64>::max();
        forged.questions[2].answerMs = -1;
        forged.ending = history::Ending::Exit;
        games << forged;
    }
    // Each time is brought within 0 to 301 s before adding: two huge ones give 301,000 ms each,
    // the -1 gives 0 and the other nine give 1000 each, 611,000 ms in all.
    QCOMPARE(figures::durationMs(games[0]), 2 * 301'000 + 9 * 1000);
    const figures::ChildFigures child = figures::childFigures(games, u"anna"_s, kToday);
    QCOMPARE(child.recentAccuracy, 100);
    QCOMPARE(child.lastAccuracy, 100);
    QCOMPARE(child.best, figures::kMostAnswers);
    // A negative number of right answers gives 0% and not -50%.
    QCOMPARE(figures::accuracyPercent(-5, 10), 0);
}

QTEST_GUILESS_MAIN(TestFigures)
#include "tst_figures.moc"
