#pragma once
// The ten facts 6 × 0 … 6 × 9 as a child (or a class) knows them, from the
// referee's log of every question.
//
// A fact is fluent when each of its last three tries was right within three
// seconds; still wrong when one of its last three was wrong; right but slow
// when it was asked and is neither (a right answer over three seconds, or
// fewer than three tries); not yet asked when no game asked it.
//
// Games of the previous version kept their wrong answers but no times and
// no right answers per fact: their misses count as wrong tries, in the
// game's order, and nothing else of them does, so no fact is ever fluent
// from them alone.

#include "history/gamerecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace figures {

inline constexpr int kFactCount = 10;
inline constexpr qint64 kFluentMs = 3000; // exactly 3 s is still fluent
inline constexpr int kFluentTries = 3;

enum class FactState { NotAsked, StillWrong, RightButSlow, Fluent };

struct FactFigure {
    int factor = 0;
    FactState state = FactState::NotAsked;
    int tries = 0;        // every try counted, untimed ones included
    int right = 0;
    int wrong = 0;
    int untimedWrong = 0; // of the wrong, those of games with no times
    int fastRight = 0;    // right within kFluentMs
    // Of the last kFluentTries tries (fewer if it was asked less): how many
    // were right, how many right within kFluentMs.
    int recentTries = 0;
    int recentRight = 0;
    int recentFast = 0;
    // The slowest of the last tries' known times, if any.
    std::optional<qint64> recentSlowestMs;
    // When it last became fluent (the start of the game whose try made it
    // so; invalid if that game's date is doubtful); none while it is not
    // fluent.
    std::optional<QDateTime> fluentSince;
    // When it last became fluent, kept after it slowed down or went wrong
    // again: what "a new fluent fact" counts.
    std::optional<QDateTime> becameFluentAt;
    friend bool operator==(const FactFigure &, const FactFigure &) = default;
};

struct FactGrid {
    std::array<FactFigure, kFactCount> facts{};
    bool hasUntimedGames = false; // some of its games kept no times
    int fluentCount() const;
    friend bool operator==(const FactGrid &, const FactGrid &) = default;
};

// The games in any order: they are taken oldest first, those of a doubtful
// date before all others (see games.h), so that a wrong clock never makes
// the latest tries. Games with no answer are skipped.
FactGrid factGrid(const QList<history::GameRecord> &games, const QDate &today);

// "fluente", "giusta ma lenta", "ancora sbagliata", "mai chiesta".
QString factStateText(FactState state);
// The counts behind a fact, in words, for the ear, a tooltip and the page:
// "6 per 7: ancora sbagliata; sbagliata 1 volta nelle ultime 3 prove; 12
// prove, 9 giuste, 3 sbagliate."; misses in games with no times are said
// as such ("… 3 sbagliate (2 in partite senza tempi).").
QString factFigureText(const FactFigure &fact);
// The grid in words, state by state: "Fluenti: 6 per 1, 6 per 2. Ancora
// sbagliate: 6 per 7. …", with the note on games with no times if any.
QString factGridText(const FactGrid &grid);

// The class per fact: how many children are in each state.
struct ClassFact {
    int factor = 0;
    std::array<int, 4> children{}; // indexed by FactState
    friend bool operator==(const ClassFact &, const ClassFact &) = default;
};

} // namespace figures
