#pragma once
// Drawing a question 6 x n, with most zeros replaced by a weighted draw.

#include <QtGlobal>

namespace platform {
class RandomSource;
}

namespace quiz {

inline constexpr qint16 kFirstFactor = 6;

struct Question {
    qint16 stripeTint = 0;   // 0..14
    qint16 secondFactor = 0; // 0..9, after the zero replacement
    qint16 percentile = 0;   // 0..99, drawn on every question
    qint16 expectedProduct = 0;
};

// The second factor that replaces a drawn 0, chosen by the percentile (0..99):
// 0-10 -> 1, 11-20 -> 2, ..., 61-70 -> 7, 71-77 -> 5, 78-83 -> 8, 84-89 -> 9,
// 90 and above -> 0 (the zero stays).
qint16 zeroReplacement(qint16 percentile);

// The product a question 6 x secondFactor expects.
qint16 productOf(qint16 secondFactor);

// Draws in this order: the stripe tint from the generator as the previous
// question left it, then a reseed, then the second factor and the percentile.
Question drawQuestion(platform::RandomSource &random);

} // namespace quiz
