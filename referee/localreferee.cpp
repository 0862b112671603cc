/*
 * Gives one window's games to a desk, one at a time. The current match stays here after its end,
 * closed, until the next begin() replaces it, so late calls are answered by the match's own
 * refusals.
 */
#include "referee/localreferee.h"

#include <unistd.h>

namespace referee {

LocalReferee::LocalReferee(records::RecordStore &store, history::HistoryWriter &history,
                           platform::RandomSource &random, const MonotonicClock &clock, WallClock wallClock)
    : m_desk(store, history, random, clock, std::move(wallClock))
{
}

LocalReferee::~LocalReferee()
{
    if (m_match)
        m_desk.abandon(*m_match);
}

Match &LocalReferee::game()
{
    if (!m_match)
        throw Refused(Refusal::NoGame);
    return *m_match;
}

records::StoredRecord LocalReferee::begin(const QString &player)
{
    if (m_match)
        m_desk.abandon(*m_match);
    // Emptied before the new game is begun: if begin() throws, for a bad name say, later calls
    // find no game instead of the old one.
    m_match.reset();
    m_match.emplace(m_desk.begin(player, qint64(::getuid())));
    return m_match->record();
}

quiz::Question LocalReferee::nextQuestion()
{
    return m_desk.next(game());
}

Judgement LocalReferee::answer(QStringView typed)
{
    return m_desk.answer(game(), typed);
}

void LocalReferee::pause()
{
    m_desk.pause(game());
}

void LocalReferee::resume()
{
    m_desk.resume(game());
}

Outcome LocalReferee::end(history::Ending how)
{
    return m_desk.end(game(), how);
}

} // namespace referee
