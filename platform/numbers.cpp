#include "platform/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <locale.h>
#include <stdlib.h>

namespace platform {

// The base class reads subject before m_subject takes it by move, since bases are initialised
// first; what() therefore gives the subject, not the reason.
RuntimeError::RuntimeError(Kind kind, QString subject, QString reason)
    : std::runtime_error(subject.toStdString())
    , m_kind(kind)
    , m_subject(std::move(subject))
    , m_reason(std::move(reason))
{
}

namespace {

constexpr int kMin16 = std::numeric_limits<qint16>::min();
constexpr int kMax16 = std::numeric_limits<qint16>::max();

qint16 checked16(double value)
{
    // The range is tested before the cast, because converting a double outside qint16 is undefined
    // behaviour.
    if (!(value >= kMin16 && value <= kMax16)) // also catches NaN
        throw RuntimeError(RuntimeError::Kind::Overflow, QString::number(value));
    return static_cast<qint16>(value);
}

qint16 checked16(int value)
{
    if (value < kMin16 || value > kMax16)
        throw RuntimeError(RuntimeError::Kind::Overflow, QString::number(value));
    return static_cast<qint16>(value);
}

double roundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff < 0.5)
        return floor;
    if (diff > 0.5)
        return floor + 1.0;
    // Exactly halfway, the even neighbour wins: -2.5 has floor -3, whose remainder is -1, so the
    // result is -2. NaN and the infinities also end here, as their diff is NaN and fails both
    // comparisons; they come out unchanged, and toInt16 has checked16 refuse them.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

bool isSkippedBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Scans a number of the form [sign] digits [. digits] [e [sign] digits] from
// the start of text into ASCII, skipping blanks when skipBlanks is set.
// Returns the position where reading stopped and whether any mantissa digit came.
struct Scan {
    std::string ascii;
    qsizetype stop = 0;
    bool hasDigits = false;
};

Scan scanNumber(QStringView text, bool skipBlanks)
{
    Scan scan;
    qsizetype i = 0;
    const auto skip = [&] {
        while (skipBlanks && i < text.size() && isSkippedBlank(text[i]))
            ++i;
    };
    const auto digits = [&](std::string &out) {
        bool any = false;
        // skip() runs before the first digit and after each one, so with skipBlanks "1 2" yields
        // "12"; without it the blank ends the run.
        for (skip(); i < text.size() && isDigit(text[i]); skip()) {
            out += char(text[i].unicode());
            ++i;
            any = true;
        }
        return any;
    };

    skip();
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            scan.ascii += '-';
        ++i;
    }
    scan.hasDigits = digits(scan.ascii);
    skip();
    if (i < text.size() && text[i] == u'.') {
        // The point is consumed even when no digit follows, so "5." is read to its end as 5.
        ++i;
        std::string fraction;
        if (digits(fraction)) {
            scan.ascii += '.';
            scan.ascii += fraction;
            scan.hasDigits = true;
        }
    }
    skip();
    if (scan.hasDigits && i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        // The exponent counts only when digits follow; otherwise reading stops before it.
        const qsizetype before = i;
        ++i;
        skip();
        std::string exponent = "e";
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            exponent += char(text[i].unicode());
            ++i;
        }
        // In "12e+" no digit follows the sign, so i goes back to the e: leadingNumericValue gives
        // 12, while strictNumericValue finds text left over and throws.
        if (digits(exponent))
            scan.ascii += exponent;
        else
            i = before;
    }
    scan.stop = i;
    return scan;
}

// The C library's reading in the C locale, whatever the program's: an
// overflow is an infinity, an underflow the nearest it can hold (a signed
// zero or a subnormal).
double toDouble(const std::string &ascii)
{
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (cLocale == locale_t(nullptr))
        throw RuntimeError(RuntimeError::Kind::Internal, QString::fromLatin1(ascii), QStringLiteral("no C locale"));
    const double value = strtod_l(ascii.c_str(), nullptr, cLocale);
    freelocale(cLocale);
    return value;
}

} // namespace

qint16 toInt16(double value)
{
    return checked16(roundHalfEven(value));
}

qint16 integerPart16(double value)
{
    return checked16(std::floor(value));
}

qint16 add16(qint16 a, qint16 b)
{
    return checked16(int(a) + int(b));
}

qint16 subtract16(qint16 a, qint16 b)
{
    return checked16(int(a) - int(b));
}

qint16 multiply16(qint16 a, qint16 b)
{
    // The largest product, -32768 times -32768, is 1073741824 and fits an int, so checked16 sees
    // the true result.
    return checked16(int(a) * int(b));
}

QString formatNumber(double value, QStringView pattern)
{
    int minimumDigits = 0;
    for (QChar c : pattern) {
        Q_ASSERT(c == u'0' || c == u'#');
        if (c == u'0')
            ++minimumDigits;
    }
    const double rounded = roundHalfEven(value);
    // The sign is taken after rounding, so -0.4 gives "0" and not "-0". It does not count towards
    // the padding: -7 with "00" becomes "-07".
    const bool negative = rounded < 0;
    QString digits = QString::number(std::fabs(rounded), 'f', 0);
    if (digits.size() < minimumDigits)
        digits.prepend(QString(minimumDigits - digits.size(), u'0'));
    return negative ? u'-' + digits : digits;
}

QString decimalText(qint16 value)
{
    return QString::number(value);
}

double leadingNumericValue(QStringView text)
{
    const Scan scan = scanNumber(text, true);
    if (!scan.hasDigits)
        return 0.0;
    return toDouble(scan.ascii);
}

double strictNumericValue(QStringView text)
{
    // Blanks may stand around the number; a line break may not.
    QStringView trimmed = text;
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed = trimmed.sliced(1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    const Scan scan = scanNumber(trimmed, false);
    // Reading must reach the end of the trimmed text, so "1 2" and "12x" are refused, although
    // leadingNumericValue makes 12 of both.
    if (!scan.hasDigits || scan.stop != trimmed.size())
        throw RuntimeError(RuntimeError::Kind::TypeMismatch, text.toString());
    return toDouble(scan.ascii);
}

} // namespace platform
