/*
 * Draws one question from a random source: tint, second factor and percentile, with a drawn zero
 * passed through a weighted table before the product is computed.
 */
#include "quiz/question.h"

#include "platform/randomsource.h"
#include "platform/numbers.h"

namespace quiz {

qint16 zeroReplacement(qint16 percentile)
{
    struct Row {
        qint16 last;
        qint16 factor;
    };
    // Rows are tested from the top; the first whose upper bound holds the percentile decides.
    static constexpr Row kRows[] = {
        {10, 1}, {20, 2}, {30, 3}, {40, 4}, {50, 5}, {60, 6},
        {70, 7}, {77, 5}, {83, 8}, {89, 9}, {101, 0},
    };
    // Percentile 75 passes the row ending at 70 and stops at 77, giving 5; 95 reaches the last row
    // and stays 0.
    for (const Row &row : kRows)
        if (percentile <= row.last)
            return row.factor;
    return 0;
}

qint16 productOf(qint16 secondFactor)
{
    return platform::multiply16(secondFactor, kFirstFactor);
}

Question drawQuestion(platform::RandomSource &random)
{
    Question question;
    question.stripeTint = platform::integerPart16(random.next() * 15.0);
    random.reseed();
    question.secondFactor = platform::integerPart16(random.next() * 10.0);
    // Drawn even when the factor is not zero, so each question takes the same count of numbers
    // from the generator.
    question.percentile = platform::integerPart16(random.next() * 100.0);
    if (question.secondFactor == 0)
        question.secondFactor = zeroReplacement(question.percentile);
    question.expectedProduct = productOf(question.secondFactor);
    return question;
}

} // namespace quiz
