#pragma once
// What a screen reader says for the ear alone: the question, the verdict with
// the right product, and the counters. What the screen shows is unchanged.

#include <QString>
#include <QStringList>

namespace spoken {

// "Quanto fa 6 per 7?", from the two factors as the window shows them.
QString question(const QString &firstFactor, const QString &secondFactor);

// "Esatto! Luca sei forte!"; without a name, "Esatto! Sei forte!".
QString rightVerdict(const QString &playerName);

// "Sbagliato! 6 per 7 fa 42."
QString wrongVerdict(const QString &firstFactor, const QString &secondFactor, const QString &product);

// "Esatte 3, errate 1, totali 4.", from the three counters as shown.
QString counters(const QString &right, const QString &wrong, const QString &total);

// Sentences read one after the other: a full stop closes a sentence that
// lacks its mark before the next one; empty parts are left out.
QString sentences(const QStringList &parts);

} // namespace spoken
