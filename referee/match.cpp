/*
 * Judges one game as a small state machine driven by the moments passed in. Posing opens a
 * question, a judged answer closes it and adds to both the counters and the log, and holds push
 * the deadline back. Refusals are thrown before any state changes, so a refused call leaves the
 * game as it was.
 */
#include "referee/match.h"

#include "platform/numbers.h"
#include "quiz/answer.h"

#include <limits>

namespace referee {

Match::Match(history::GameRecord start, records::StoredRecord record)
    : m_log(std::move(start)), m_record(std::move(record))
{
    m_log.questions.clear();
    m_log.wrongAnswers.clear();
}

std::optional<Instant> Match::deadline() const
{
    if (!m_firstQuestionAt)
        return std::nullopt;
    // Each finished hold moves the deadline by its own length: a hold from 40 s to 47 s adds 7 s.
    // An answer exactly at the deadline still counts.
    return *m_firstQuestionAt + kPlayTime + kGrace + m_held;
}

bool Match::timeIsOver(Instant now) const
{
    const std::optional<Instant> last = deadline();
    return last && now > *last;
}

void Match::pose(const quiz::Question &question, Instant now)
{
    if (m_closed)
        throw Refused(Refusal::NoGame);
    // Checked before the time, because a hold still running is not yet part of m_held and the
    // deadline would come out too early.
    if (m_heldSince)
        throw Refused(Refusal::Paused);
    if (timeIsOver(now))
        throw Refused(Refusal::TimeOver);
    if (!m_firstQuestionAt)
        m_firstQuestionAt = now;
    // Posing again replaces an unanswered question without counting or logging it; its answer time
    // starts afresh, but the game's does not.
    m_question = question;
    m_posedAt = now;
    m_awaiting = true;
}

Judgement Match::answer(QStringView typed, Instant now)
{
    if (m_closed)
        throw Refused(Refusal::NoGame);
    if (!m_awaiting)
        throw Refused(Refusal::NotAwaiting);
    if (m_heldSince)
        throw Refused(Refusal::Paused);
    if (timeIsOver(now))
        throw Refused(Refusal::TimeOver);
    if (!isAnswerTheBoxHolds(typed))
        throw Refused(Refusal::Malformed);
    // The window's counters are 16-bit and so is the total it shows.
    if (m_right + m_wrong >= std::numeric_limits<qint16>::max())
        throw Refused(Refusal::Full);
    // Cleared only after every refusal, so a malformed answer can be typed again, while a second
    // answer to a judged question is refused.
    m_awaiting = false;
    const bool right = quiz::isRightAnswer(typed, m_question.expectedProduct);
    if (right)
        ++m_right;
    else
        ++m_wrong;
    const int factor = m_question.secondFactor;
    if (!right)
        m_log.wrongAnswers.append({factor, typed.toString()});
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_posedAt).count();
    m_log.questions.append({factor, typed.toString(), right, qint64(ms)});
    return {.right = right, .rightCount = m_right, .wrongCount = m_wrong};
}

void Match::hold(Instant now)
{
    if (!m_heldSince)
        m_heldSince = now;
}

void Match::release(Instant now)
{
    if (!m_heldSince)
        return;
    // Time held before the first question is dropped, as no deadline runs yet. No hold can span
    // that question, since pose() refuses while held.
    if (m_firstQuestionAt)
        m_held += now - *m_heldSince;
    m_heldSince.reset();
}

QString Match::scoreText() const
{
    return platform::formatNumber(m_right, u"####0");
}

history::GameRecord Match::close(history::Ending how, bool newRecord)
{
    m_closed = true;
    m_awaiting = false;
    // A copy is handed out, so player() still answers after the close.
    history::GameRecord record = m_log;
    record.right = m_right;
    record.wrong = m_wrong;
    record.total = m_right + m_wrong;
    record.ending = how;
    record.newRecord = newRecord;
    return record;
}

} // namespace referee
