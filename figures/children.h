#pragma once
// Each child's figures and the class's: games counted, the full games'
// accuracy and right answers and their trends, the fact grid, who needs
// help first and why, and what to practise this week.

#include "figures/facts.h"
#include "figures/games.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace figures {

// A child below this accuracy in the last three full games, or with no new
// fluent fact in two weeks, needs help first. The second only of a child
// whose answers have been timed for two weeks at least: games with no times
// never tell a fluent fact, and a newcomer has had no time to learn one.
inline constexpr int kHelpAccuracyPercent = 75;
inline constexpr int kHelpRecentGames = 3;
inline constexpr int kHelpFluentDays = 14;

enum class Trend { Unknown, Up, Steady, Down };

// One game of a child as the chart and the page draw it.
struct GamePoint {
    QDateTime at;
    int right = 0;
    int wrong = 0;
    int answers = 0;
    std::optional<int> accuracy; // percent
    std::optional<qint64> durationMs;
    GameKind kind = GameKind::Full; // never NotAGame
    DateMark dateMark = DateMark::Trusted;
    friend bool operator==(const GamePoint &, const GamePoint &) = default;
};

enum class HelpReason { LowAccuracy, NoNewFluentFact };

struct ChildFigures {
    QString key;           // childKey() of every spelling
    QString name;          // as typed most often; playerName-ready (may be empty)
    QStringList spellings; // every spelling typed, sorted
    // Its games, no-answer ones left out, oldest first as factGrid orders
    // them (doubtful dates first).
    QList<GamePoint> games;
    int fullGames = 0;
    int shortGames = 0;
    int doubtfulDates = 0; // games of a date marked (games.h)
    // Of the full games of trusted date: the most right answers, and the
    // last game's right answers, accuracy and start.
    int best = 0;
    std::optional<int> bestAccuracy;
    std::optional<int> lastRight;
    std::optional<int> lastAccuracy;
    std::optional<QDateTime> lastAt;
    // The mean of the last three full games against the three before (of
    // fewer, the halves), full games of trusted date only: a change of at
    // least one right answer, or of kAccuracyStep points.
    Trend rightTrend = Trend::Unknown;
    Trend accuracyTrend = Trend::Unknown;
    // The accuracy of the last kHelpRecentGames full games, all their
    // answers together; none without a full game.
    std::optional<int> recentAccuracy;
    FactGrid grid;
    // When a fact last became fluent (whether it still is or not); none if
    // none ever did.
    std::optional<QDateTime> lastNewFluent;
    // Its best right answers of this week (Monday to today), full games of
    // trusted date; none if it played no full game this week.
    std::optional<int> bestThisWeek;
    int gamesThisWeek = 0; // every game of trusted date this week, short ones too
    // Needs help first: why, in order; empty when it does not.
    QList<HelpReason> help;
    bool needsHelp() const { return !help.isEmpty(); }
};
inline constexpr int kAccuracyStep = 5;

// The class (or one family) from its games: one entry per child, those who
// need help first, then the others, each part by name (case-insensitive,
// then as typed).
QList<ChildFigures> classFigures(const QList<history::GameRecord> &games, const QDate &today);
// One child's figures, of the games whose name has that key.
ChildFigures childFigures(const QList<history::GameRecord> &games, const QString &key, const QDate &today);

// The class per fact: children in each state; in words, the states no
// child is in left out: "6 per 7: fluente per 3 bambini, ancora sbagliata
// per 1 bambino."
std::array<ClassFact, kFactCount> classFacts(const QList<ChildFigures> &children);
QString classFactText(const ClassFact &fact);

// The words, Italian.
// "↑ in crescita", "= stabile", "↓ in calo", "— poche partite complete".
QString trendText(Trend trend);
// "precisione 62% nelle ultime 3 partite complete (sotto il 75%)",
// "nessuna nuova tabellina fluente da 2 settimane".
QString helpReasonText(HelpReason reason, const ChildFigures &child);
// "Da aiutare: " and the reasons joined, or empty.
QString helpText(const ChildFigures &child);
// One sentence of what to practise this week: the facts still wrong first,
// then the slow ones, then those never asked; "6 per 7" when spoken, else
// "6 × 7". E.g. "Questa settimana Anna esercita 6 × 7 e 6 × 4, ancora
// sbagliate, poi 6 × 8, giusta ma lenta."
QString practiseText(const ChildFigures &child, bool spoken = false);
// The child's line for the ear and the page: games (short ones and those of
// a doubtful date said), the accuracy of the last three full games, the
// last full game's right answers and accuracy, the best, the trends, the
// fluent facts, and the help if any (unless told not to, where the help is
// shown on its own).
QString childText(const ChildFigures &child, bool withHelp = true);

} // namespace figures
