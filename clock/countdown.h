#pragma once
// The five-minute countdown: its start values, its display text and one tick.
// The clock counts ticks and never reads the wall clock.

#include <QString>
#include <QStringView>

#include <optional>

struct GameState;

namespace countdown {

// The display that ends the game on the tick that finds it.
inline constexpr char16_t kTimeUpText[] = u"00:00:00";

// 0 hours, 5 minutes, 0 seconds; a budget of 300 seconds.
void resetFields(GameState &state);

// Hours, minutes and seconds, two digits each, joined by ":" (00:04:59).
QString clockText(const GameState &state);

// True when the display read back from the clock label is "00:00:00".
bool isTimeUp(QStringView display);

// One second off the clock and the budget. Seconds found at 0 borrow a minute
// (or, at 0 minutes, an hour); a clock already at zero stays there.
void advance(GameState &state);

// The time left in words, for the ear: "Tempo restante: 4 minuti e 32 secondi."
QString spokenTimeLeft(const GameState &state);

// The warning due when the display read back from the clock label has just
// come to one minute or to ten seconds left; none at any other display.
std::optional<QString> warningFor(QStringView display);

} // namespace countdown
