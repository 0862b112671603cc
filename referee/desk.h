#pragma once
// The referee's desk: the rules of a watched game with the record store and
// the history writer they need. The referee in the game's own process
// (localreferee.h) holds one desk and one game; the referee's service holds
// one desk and a game per connection. Either way the same code draws, judges,
// checks the record and keeps the history.
//
// Calling sequence, per game: begin(), then next() and answer() in turn
// (with pause()/resume() around a box), then end() once; or abandon() when
// the window went away without an end.

#include "history/historywriter.h"
#include "platform/randomsource.h"
#include "records/recordstore.h"
#include "referee/match.h"
#include "referee/referee.h"

#include <QDateTime>

#include <functional>

namespace referee {

// The referee's own time: monotonic, never the caller's.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual Instant now() const = 0;
};

class SteadyClock final : public MonotonicClock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }
};

// When a game starts, for the history: the local time with its offset.
using WallClock = std::function<QDateTime()>;

class Desk {
public:
    // All four must outlive the desk. wallClock defaults to the system's.
    Desk(records::RecordStore &store, history::HistoryWriter &history, platform::RandomSource &random,
         const MonotonicClock &clock, WallClock wallClock = {});

    // A game begun for the player of the account (a user id): the record as
    // stored now. A name the box would not give is refused (BadName).
    Match begin(const QString &player, qint64 account);
    // Draws the next question (the draw and the zero replacement of the
    // game) and poses it.
    quiz::Question next(Match &match);
    Judgement answer(Match &match, QStringView typed);
    void pause(Match &match);
    void resume(Match &match);
    // Ends the game: the time's end and Exit check the record with the
    // referee's own count and save a record beaten; the game is kept in the
    // history (a new game or a closed window only after an answer), after
    // the save and marked with its result, or before a failed save's
    // RuntimeError goes on up.
    Outcome end(Match &match, history::Ending how);
    // The window went away: kept as closed when it had answers; no record check.
    void abandon(Match &match) noexcept;

private:
    void keep(Match &match, history::Ending how, bool newRecord);

    records::RecordStore &m_store;
    history::HistoryWriter &m_history;
    platform::RandomSource &m_random;
    const MonotonicClock &m_clock;
    WallClock m_wallClock;
};

} // namespace referee
