/*
 * Applies the rules of a game to a Match that the caller owns, so one desk can conduct several
 * games; the desk itself holds only its services. Draws and answers are stamped with the desk's
 * clock and passed to the match. At the end the match's own count is compared with the record and
 * saved if higher, and only then is the match closed and handed to the history.
 */
#include "referee/desk.h"

#include "records/recordcheck.h"

namespace referee {

Desk::Desk(records::RecordStore &store, history::HistoryWriter &history, platform::RandomSource &random,
           const MonotonicClock &clock, WallClock wallClock)
    : m_store(store), m_history(history), m_random(random), m_clock(clock), m_wallClock(std::move(wallClock))
{
    if (!m_wallClock)
        m_wallClock = [] { return QDateTime::currentDateTime(); };
}

Match Desk::begin(const QString &player, qint64 account)
{
    if (!isNameTheBoxGives(player))
        throw Refused(Refusal::BadName);
    // Loaded after the name check, so a refused name never touches the store; if the load throws,
    // no game exists yet.
    records::StoredRecord record = m_store.load();
    history::GameRecord start;
    start.id = history::newGameId();
    start.startedAt = m_wallClock();
    start.player = player;
    start.account = account;
    return Match(std::move(start), std::move(record));
}

quiz::Question Desk::next(Match &match)
{
    if (match.isClosed())
        throw Refused(Refusal::NoGame);
    const quiz::Question question = quiz::drawQuestion(m_random);
    match.pose(question, m_clock.now());
    return question;
}

Judgement Desk::answer(Match &match, QStringView typed)
{
    return match.answer(typed, m_clock.now());
}

void Desk::pause(Match &match)
{
    match.hold(m_clock.now());
}

void Desk::resume(Match &match)
{
    match.release(m_clock.now());
}

void Desk::keep(Match &match, history::Ending how, bool newRecord)
{
    const bool endsWithoutCheck = how == history::Ending::NewGame || how == history::Ending::WindowClosed;
    const bool answered = match.hasAnswers();
    // Closed even when the game is then not kept, so that a later end() is refused and a later
    // abandon() does nothing.
    const history::GameRecord record = match.close(how, newRecord);
    if (endsWithoutCheck && !answered)
        return;
    m_history.keep(record);
}

Outcome Desk::end(Match &match, history::Ending how)
{
    if (match.isClosed())
        throw Refused(Refusal::NoGame);
    Outcome outcome{.rightCount = match.rightCount(), .wrongCount = match.wrongCount()};
    const bool checked = how == history::Ending::TimeUp || how == history::Ending::Exit;
    // This compares with the record read at the start, and save() compares again. With 10 at the
    // start, 12 here and 15 stored meanwhile by another copy, recordBeaten is true but the save
    // answers Kept.
    outcome.recordBeaten = checked && records::beatsRecord(match.record().score, match.scoreText());
    if (!outcome.recordBeaten) {
        // A lab's folder gone away is told at every end that checks the record.
        if (checked && !m_store.reachable())
            outcome.saved = records::SaveResult::Away;
        keep(match, how, false);
        return outcome;
    }
    try {
        outcome.saved = m_store.save(match.scoreText(), match.player());
    } catch (...) {
        // Keeping the game also closes it, so a caller that gets the error cannot retry the save
        // through end().
        keep(match, how, false);
        throw;
    }
    // Kept, Busy and Away all leave the game unmarked in the history, although recordBeaten stays
    // true in the outcome.
    keep(match, how, outcome.saved == records::SaveResult::Saved);
    return outcome;
}

void Desk::abandon(Match &match) noexcept
{
    if (!match.isClosed())
        keep(match, history::Ending::WindowClosed, false);
}

} // namespace referee
