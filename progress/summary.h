#pragma once
// What the progress view says of the games: per player, per week, per fact.
// Pure functions of the games, with no widget, so that the tests and the
// text for the ear read the same figures the charts draw.

#include "history/gamerecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace progress {

enum class Trend { Unknown, Up, Steady, Down };

struct PlayerSummary {
    QString player;
    int games = 0;
    int best = 0;        // most right answers in one game
    int last = 0;        // right answers in the latest game
    QDateTime lastAt;
    Trend trend = Trend::Unknown;
};

// The games in the order they were played: by start, those of the same
// moment in the order they were read.
QList<history::GameRecord> inPlayOrder(QList<history::GameRecord> games);

// The players by name, each once, in alphabetical order (an empty name is
// a player too).
QStringList playersOf(const QList<history::GameRecord> &games);

// One line per player, alphabetical. The trend compares the mean right
// answers of the last three games with the three before (of fewer games,
// the halves): a rise or fall of at least one answer counts.
QList<PlayerSummary> classSummary(const QList<history::GameRecord> &games);

// How often each fact 6 x 0 ... 6 x 9 was answered wrong.
std::array<int, 10> missesByFact(const QList<history::GameRecord> &games);

// The best right answers of each week (from Monday) in which games were
// played, oldest first.
struct WeekBest {
    QDate monday;
    int best = 0;
};
QList<WeekBest> weeksBest(const QList<history::GameRecord> &games);

// The words for the ear and the labels.
// A player's name as the view shows it: one left empty is named so.
QString playerName(const QString &player);
QString trendText(Trend trend);
QString endingText(history::Ending ending);
// "6 × 7: 41, 6 × 3: (vuota)"; spoken: "6 per 7: 41, 6 per 3: nessuna risposta".
QString wrongAnswersText(const QList<history::WrongAnswer> &wrong, bool spoken = false);
// "22/12/2026 16:05"
QString dateTimeText(const QDateTime &when);

// A sentence per player of the chart (or the one player chosen): games,
// last, best and this week's best.
QString chartText(const QList<history::GameRecord> &games, const QDate &today);
// One fact for the ear: "6 per 7: sbagliata 3 volte".
QString factText(int factor, int misses);
// The facts row in words: the most missed first.
QString factsText(const std::array<int, 10> &misses);

} // namespace progress
