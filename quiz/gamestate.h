#pragma once
// The one record of the game's data, owned by the window for its lifetime.
// Every field starts zeroed; the window's handlers read and write them directly.

#include <QString>
#include <QtGlobal>

struct GameState {
    qint16 expectedProduct = 0; // product of the question on screen: 6 times a digit
    qint16 rightCount = 0;      // right answers since the last load
    qint16 wrongCount = 0;      // wrong answers since the last load
    qint16 clockHours = 0;      // the countdown display
    qint16 clockMinutes = 0;
    float clockSeconds = 0.0f;  // whole values only
    qint16 secondsLeft = 0;     // seconds budget, shown in the goodbye message
    qint16 stripeTint = 0;      // 0..14; the stripes' red and green are ten times it
    qint16 tableLimit = 0;      // upper bound of the table; nothing uses it yet
    QString playerName;
    QString tableLimitText;
};
