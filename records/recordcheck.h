#pragma once
// Whether a game's score beats the stored record.

#include <QStringView>

namespace records {

// The record is the leading number of its text as stored (an empty text, or
// one that does not begin with a number, is 0; a trailing line break is
// ignored); the score, as shown, must be a number
// (RuntimeError::TypeMismatch otherwise). Only a strictly higher score beats
// the record.
bool beatsRecord(QStringView storedScore, QStringView scoreText);

} // namespace records
