#pragma once
// The five-minute countdown as a value: its start, its display text and one
// tick. The clock counts ticks and never reads the wall clock.

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace countdown {

// The display that ends the game on the tick that finds it.
inline constexpr char16_t kTimeUpText[] = u"00:00:00";

class Clock {
public:
    // 0 hours, 5 minutes, 0 seconds; a budget of 300 seconds, which Load
    // then raises to 900.
    static Clock atStart() { return Clock(0, 5, 0, 300); }

    Clock() = default;

    Clock(qint16 hours, qint16 minutes, qint16 seconds, qint16 budget)
        : m_hours(hours), m_minutes(minutes), m_seconds(seconds), m_budget(budget)
    {
    }

    qint16 seconds() const { return m_seconds; }
    // The budget in seconds, which each tick takes one from as it does from
    // the display but which no rule reads: 600 when the display reads
    // "00:00:00" after a load, shown in the goodbye message.
    qint16 budget() const { return m_budget; }

    // The same display with another budget.
    Clock withBudget(qint16 budget) const { return Clock(m_hours, m_minutes, m_seconds, budget); }

    // One second off the display and the budget. Seconds found at 0 borrow a
    // minute (or, at 0 minutes, an hour). A clock at zero has nothing to
    // borrow: it goes on to "00:00:-01", which no game reaches, since the
    // tick that finds "00:00:00" ends it. 16-bit overflow is a RuntimeError.
    Clock advanced() const;

    // Hours, minutes and seconds, two digits each, joined by ":" (00:04:59).
    QString text() const;

    // The game ends at the display "00:00:00" itself, decided on the text shown.
    bool isUp() const { return text() == QStringView(kTimeUpText); }

    // The time left in words, for the ear: "Tempo restante: 4 minuti e 32 secondi."
    QString spokenTimeLeft() const;

private:
    qint16 m_hours = 0;
    qint16 m_minutes = 0;
    qint16 m_seconds = 0;
    qint16 m_budget = 0;
};

// The warning due when the display has just come to one minute or to ten
// seconds left; none at any other display.
std::optional<QString> warningFor(QStringView display);

} // namespace countdown
