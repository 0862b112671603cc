#pragma once
// What the answer box does with a typed character, and the verdict on an answer.

#include <QStringView>
#include <QtGlobal>

namespace quiz {

inline constexpr int kBackspaceCode = 8;
inline constexpr int kEnterCode = 13;

enum class KeyAction {
    Pass,     // digits and Backspace go into the box
    Evaluate, // Enter: the answer is checked
    Cancel,   // every other character is refused
};

KeyAction filterKey(int characterCode);

// The typed text read as its leading number, rounded to a 16-bit integer (an
// empty box reads 0, "036" reads 36, "36.5" reads 36). A value outside the
// 16-bit range is a wrong answer. Typed text is digits only; a paste passes
// no key filter, so "12a" reads 12 and "1e10" is beyond 16 bits.
bool isRightAnswer(QStringView typed, qint16 expectedProduct);

} // namespace quiz
