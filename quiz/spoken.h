#pragma once
// What a screen reader says for the ear alone: the question, the verdict with
// the right product, the counters and the record. What the screen shows is
// unchanged. A question and its verdict are kept short, since a child races
// the clock by ear; the details are on demand (see status()).

#include <QString>
#include <QStringList>

namespace spoken {

// "6 per 7", from the two factors as the window shows them.
QString question(const QString &firstFactor, const QString &secondFactor);

// "Esatto!"; the name and the praise are on screen and in flat review.
QString rightVerdict();

// "No, fa 42."
QString wrongVerdict(const QString &product);

// "Esatte 3, errate 1, totali 4.", from the three counters as shown.
QString counters(const QString &right, const QString &wrong, const QString &total);

// "Il record è di Marco con 2 punti.", from the record as stored (a line
// break of the file included); "Non c'è ancora un record." for an empty one.
QString record(const QString &storedScore, const QString &storedHolder);

// Sentences read one after the other: a full stop closes a sentence that
// lacks its mark before the next one; empty parts are left out.
QString sentences(const QStringList &parts);

} // namespace spoken
