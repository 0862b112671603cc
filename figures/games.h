#pragma once
// One game as the figures count it: whether it is a game at all, a full game
// or a short one, whether its date can be trusted, how long it lasted; and
// the child a typed name stands for.

#include "history/gamerecord.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace figures {

// A game of fewer answers, or ended within its first minute, says little of
// a child: it is shown as short ("breve") and kept out of the best, the last
// and the trends. A game with no answer is no game at all: never counted,
// never drawn.
inline constexpr int kFullGameAnswers = 10;
inline constexpr qint64 kFullGameMs = 60'000;

enum class GameKind { NotAGame, Short, Full };
GameKind kindOf(const history::GameRecord &game);
// "completa", "breve", "senza risposte".
QString gameKindText(GameKind kind);

// How long a game lasted, as far as it is known: a game whose time ran out
// lasted its play time; any other the time its questions took, from each
// question to its answer (the pauses between a verdict and the next
// question are not kept). A game of the previous version that did not run
// out of time has no known length.
std::optional<qint64> durationMs(const history::GameRecord &game);

// A date no game of this program can have (before 2020, or after tomorrow)
// or one the reader doubts (the machine's clock far off): such a game is
// marked, and kept out of "this week", of "the last game" and of the order
// of the latest tries.
enum class DateMark { Trusted, TooEarly, TooLate, ClockDoubtful };
inline constexpr int kFirstTrustedYear = 2020;
DateMark dateMarkOf(const history::GameRecord &game, const QDate &today);
// Empty for a trusted date, else a few words: "data prima del 2020",
// "data nel futuro", "orologio della macchina sbagliato".
QString dateMarkText(DateMark mark);

// The games oldest first as the figures take them: those of a doubtful
// date before all the others (each part by start, then as read), so that a
// wrong clock never makes the latest game; games with no answer left out.
QList<history::GameRecord> inFiguresOrder(const QList<history::GameRecord> &games, const QDate &today);

// Names that differ only in case or spaces ("anna", "Anna ", "ANNA",
// "An na"), or in how a letter was composed, are one child. The key compares them; the name shown is the one
// typed most often, a tie going to the spelling that sorts first.
QString childKey(const QString &typed);

// A name as the figures show it: one left empty is named so, one longer
// than any child's cut short with an ellipsis (a page or a sentence of a
// name thousands of characters long would say nothing else).
inline constexpr qsizetype kLongestShownName = 60;
QString shownName(const QString &typed);

// The accuracy of some answers in whole percent, rounded half up, within
// 0 and 100 whatever a damaged or forged file says; none of no answer.
std::optional<int> accuracyPercent(int right, int answers);

// A count of answers as a file gave it, within what a game can hold (the
// counters are 16-bit), so that no sum of them overflows.
inline constexpr int kMostAnswers = 32767;
int answersCount(int stored);
// An answer's time as a file gave it, within the play time: no answer takes
// longer, and no sum of them overflows.
qint64 answerTimeMs(qint64 stored);

} // namespace figures
