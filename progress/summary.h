#pragma once
// What the table of games and the CSV say of one game: its order among the
// others and its words. What the games say of each child is in figures/.

#include "history/gamerecord.h"

#include <QList>
#include <QString>

namespace progress {

// The games in the order they were played: by start, those of the same
// moment in the order they were read.
QList<history::GameRecord> inPlayOrder(const QList<history::GameRecord> &games);

// A start as a key that orders as the starts do, but compared as two numbers.
struct StartKey {
    bool valid = false;
    qint64 msecs = 0;
    friend auto operator<=>(const StartKey &, const StartKey &) = default;
};
StartKey startKey(const QDateTime &startedAt);

QString endingText(history::Ending ending);
// "6 × 7: 41, 6 × 3: (vuota)"; spoken: "6 per 7: 41, 6 per 3: nessuna risposta".
QString wrongAnswersText(const QList<history::WrongAnswer> &wrong, bool spoken = false);
// "22/12/2026 16:05"
QString dateTimeText(const QDateTime &when);

} // namespace progress
