#pragma once
// One game as the referee watches it: its questions, its answers, its time
// and its log. A value with no I/O: every call is given the moment it
// happens on the referee's monotonic clock, so the rules are tested without
// waiting. The desk (desk.h) conducts it with the record store and the
// history writer.
//
// Calling sequence: pose() a drawn question, answer() it once; pose() again
// (a question may go unanswered: the window poses one when it is shown
// again); hold() and release() around a box; close() once.

#include "history/gamerecord.h"
#include "quiz/question.h"
#include "records/recordstore.h"
#include "referee/referee.h"

#include <QString>

#include <chrono>
#include <optional>

namespace referee {

using Instant = std::chrono::steady_clock::time_point;

class Match {
public:
    // A game begun: nothing asked yet. record is the record as stored at the
    // start, which the right answers must beat.
    Match(history::GameRecord start, records::StoredRecord record);

    // The question drawn becomes the one that waits for an answer; the first
    // starts the game's time. Refused once the game is closed or its time is
    // over, and while the clock is held.
    void pose(const quiz::Question &question, Instant now);
    // The answer to the question posed, judged by the game's rule.
    Judgement answer(QStringView typed, Instant now);
    // A box holds the window's clock: the game's time stops too, and no
    // answer counts meanwhile. Holding twice, or releasing a clock not held,
    // changes nothing.
    void hold(Instant now);
    void release(Instant now);
    // The game is over; what it was, for the history.
    history::GameRecord close(history::Ending how, bool newRecord);

    bool isClosed() const { return m_closed; }
    bool hasAnswers() const { return m_right + m_wrong > 0; }
    // The latest moment an answer counts; nothing before the first question.
    std::optional<Instant> deadline() const;
    const records::StoredRecord &record() const { return m_record; }
    const QString &player() const { return m_log.player; }
    qint16 rightCount() const { return m_right; }
    qint16 wrongCount() const { return m_wrong; }
    // The right answers as the window shows them, which the record check reads.
    QString scoreText() const;

private:
    bool timeIsOver(Instant now) const;

    history::GameRecord m_log;
    records::StoredRecord m_record;
    quiz::Question m_question;
    bool m_awaiting = false;
    bool m_closed = false;
    Instant m_posedAt{};
    std::optional<Instant> m_firstQuestionAt;
    std::optional<Instant> m_heldSince;
    std::chrono::steady_clock::duration m_held{};
    qint16 m_right = 0;
    qint16 m_wrong = 0;
};

} // namespace referee
