/*
 * Sorts typed characters into actions and compares typed text with the expected product, keeping
 * no state between calls.
 */
#include "quiz/answer.h"

#include "platform/numbers.h"

namespace quiz {

KeyAction filterKey(int characterCode)
{
    if ((characterCode >= '0' && characterCode <= '9') || characterCode == kBackspaceCode)
        return KeyAction::Pass;
    if (characterCode == kEnterCode)
        return KeyAction::Evaluate;
    return KeyAction::Cancel;
}

bool isRightAnswer(QStringView typed, qint16 expectedProduct)
{
    try {
        return platform::toInt16(platform::leadingNumericValue(typed)) == expectedProduct;
    } catch (const platform::RuntimeError &) {
        // A failed conversion counts as a wrong answer.
        return false;
    }
}

} // namespace quiz
