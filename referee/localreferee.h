#pragma once
// The referee in the game's own process, where no service keeps the record
// (a build tree, the tests, a record directory of the player's own): the
// same desk the service runs, for one window's games in turn, as the
// account that runs the game.

#include "referee/desk.h"
#include "referee/referee.h"

#include <optional>

namespace referee {

class LocalReferee final : public Referee {
public:
    // The desk's services; all must outlive the referee.
    LocalReferee(records::RecordStore &store, history::HistoryWriter &history, platform::RandomSource &random,
                 const MonotonicClock &clock, WallClock wallClock = {});
    // A game begun and never ended is kept as the service keeps one whose
    // window went away.
    ~LocalReferee() override;

    records::StoredRecord begin(const QString &player) override;
    quiz::Question nextQuestion() override;
    Judgement answer(QStringView typed) override;
    void pause() override;
    void resume() override;
    Outcome end(history::Ending how) override;

private:
    Match &game();

    Desk m_desk;
    std::optional<Match> m_match;
};

} // namespace referee
