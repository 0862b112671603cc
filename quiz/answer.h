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

// Whether a text may stand in the answer box however it came there, typed or
// pasted: digits only, as the filter lets in.
bool isAcceptableEntry(QStringView text);

// The typed text read as its leading number, rounded to a 16-bit integer (an
// empty box reads 0, "036" reads 36, "36.5" reads 36). A value outside the
// 16-bit range is a wrong answer. The box holds digits only, but the reading
// is defined for any text.
bool isRightAnswer(QStringView typed, qint16 expectedProduct);

} // namespace quiz
