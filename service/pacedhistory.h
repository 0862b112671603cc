#pragma once
// The service's history, written at most once in each quiet period. A
// reader of the history (the progress view of a teacher or a parent) reads
// its file without a lock and keeps what it read only if nothing changed
// meanwhile; a pupil's program that ends games as fast as the service
// answers would otherwise change the file every few milliseconds and leave
// no reader the time to read it. Games that end within the quiet period
// after a write wait and are then kept together, in one write.
//
// The calling sequence, from the service's one loop:
//   keep(game)       from the desk, as any history writer;
//   hasWaiting()     after an answer: whether it must wait for the write;
//   due()            the moment the waiting games are written, for the poll;
//   flush()          once due() has passed, and once more at the end.
// An answer that announces a game is written only once the game is kept,
// so what a client was told is never lost.

#include "history/historywriter.h"
#include "referee/desk.h"

#include <QList>

#include <chrono>
#include <optional>

namespace service {

// Long enough for a reader to copy the largest history a machine keeps
// (25 accounts of 2,000 games), short enough that an answer waiting on it
// is not felt.
inline constexpr std::chrono::milliseconds kHistoryQuiet{250};

class PacedHistoryWriter final : public history::HistoryWriter {
public:
    // Games are written to history; clock and history outlive the writer.
    PacedHistoryWriter(history::HistoryWriter &history, const referee::MonotonicClock &clock,
                       std::chrono::milliseconds quiet);
    ~PacedHistoryWriter() override;
    PacedHistoryWriter(const PacedHistoryWriter &) = delete;
    PacedHistoryWriter &operator=(const PacedHistoryWriter &) = delete;

    // Written at once after a quiet period, else kept waiting.
    void keep(const history::GameRecord &game) noexcept override;
    void keepAll(const QList<history::GameRecord> &games) noexcept override;

    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    std::optional<referee::Instant> due() const;
    // Writes the waiting games, if any, in one write.
    void flush() noexcept;

private:
    history::HistoryWriter &m_history;
    const referee::MonotonicClock &m_clock;
    std::chrono::milliseconds m_quiet;
    std::optional<referee::Instant> m_lastWrite;
    QList<history::GameRecord> m_waiting;
};

} // namespace service
