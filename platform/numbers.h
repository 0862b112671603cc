#pragma once
// Conversions, number formats and checked 16-bit arithmetic, done the same
// way everywhere in the game. A failure is a RuntimeError: the event boundary
// (EventGuard, programend.h) reports it and ends the program.

#include <QString>
#include <QStringView>

#include <stdexcept>

namespace platform {

class RuntimeError : public std::runtime_error {
public:
    enum class Kind {
        Overflow,       // a 16-bit result out of range
        TypeMismatch,   // a text that is not a number where one is required
        File,           // a file that could not be opened, read or written
        Internal,       // anything else that escaped a handler
    };

    RuntimeError(Kind kind, QString subject, QString reason = {});

    Kind kind() const { return m_kind; }
    // The text that failed to convert, or the file's path.
    const QString &subject() const { return m_subject; }
    // For a file: the system's reason. Empty otherwise.
    const QString &reason() const { return m_reason; }

private:
    Kind m_kind;
    QString m_subject;
    QString m_reason;
};

// Nearest 16-bit integer, halves to the even neighbour (36.5 -> 36, 37.5 -> 38).
// Out of range or not a number: RuntimeError::Overflow.
qint16 toInt16(double value);

// Largest integer not above value, as a 16-bit integer; out of range: Overflow.
qint16 integerPart16(double value);

// Checked 16-bit arithmetic: a result out of range is RuntimeError::Overflow.
qint16 add16(qint16 a, qint16 b);
qint16 subtract16(qint16 a, qint16 b);
qint16 multiply16(qint16 a, qint16 b);

// Formats a whole number with a pattern of '#' and '0' ("00", "#0", "###0",
// "####0"): plain decimal digits, at least as many as the pattern has zeros,
// no group separators, a leading minus when negative. A fractional value is
// rounded to the nearest whole number first.
QString formatNumber(double value, QStringView pattern);

// Digits of the number, a leading minus when negative, no blank.
QString decimalText(qint16 value);

// The number at the start of the text: optional sign, digits, a decimal point
// ".", an exponent. Blanks, tabs and line feeds are skipped wherever they stand;
// reading stops at any other character; 0 when no digit comes ("12\r\n" -> 12,
// "" -> 0, "abc" -> 0). A magnitude too large for a double gives an infinity.
double leadingNumericValue(QStringView text);

// The whole text must be one number (blanks around it allowed), else
// RuntimeError::TypeMismatch.
double strictNumericValue(QStringView text);

} // namespace platform
