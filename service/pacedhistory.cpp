/*
 * Gathers finished games in a list and passes them to the wrapped history in batches: a game kept
 * after a quiet spell is written at once, one kept sooner waits for a flush by the caller.
 */
#include "service/pacedhistory.h"

namespace service {

PacedHistoryWriter::PacedHistoryWriter(history::HistoryWriter &history, const referee::MonotonicClock &clock,
                                       std::chrono::milliseconds quiet)
    : m_history(history), m_clock(clock), m_quiet(quiet)
{
}

PacedHistoryWriter::~PacedHistoryWriter()
{
    flush();
}

void PacedHistoryWriter::keep(const history::GameRecord &game) noexcept
{
    keepAll({game});
}

void PacedHistoryWriter::keepAll(const QList<history::GameRecord> &games) noexcept
{
    try {
        m_waiting.append(games);
    } catch (...) {
        // No room to wait: written now rather than lost.
        m_history.keepAll(games);
        m_lastWrite = m_clock.now();
        return;
    }
    if (!m_lastWrite || m_clock.now() - *m_lastWrite >= m_quiet)
        flush();
}

std::optional<referee::Instant> PacedHistoryWriter::due() const
{
    if (m_waiting.isEmpty())
        return std::nullopt;
    // After a write at 1000 ms with a quiet of 250 ms, waiting games are due at 1250 ms; with no
    // write yet, at once.
    return m_lastWrite ? *m_lastWrite + m_quiet : m_clock.now();
}

void PacedHistoryWriter::flush() noexcept
{
    if (m_waiting.isEmpty())
        return;
    const QList<history::GameRecord> games = std::move(m_waiting);
    m_waiting = {};
    m_history.keepAll(games);
    // The quiet period counts from the write's end, when the file rests.
    m_lastWrite = m_clock.now();
}

} // namespace service
