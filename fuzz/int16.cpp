// Rounding to 16 bits, the integer part, the checked 16-bit arithmetic and the
// number formats, against the C library and plain int arithmetic.

#include "check.h"
#include "platform/numbers.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int kMin16 = std::numeric_limits<qint16>::min();
constexpr int kMax16 = std::numeric_limits<qint16>::max();

bool inRange(double value)
{
    return value >= kMin16 && value <= kMax16;
}

// Calls f and reports whether it raised RuntimeError::Overflow; any
// other exception breaks the property.
template <typename F>
bool overflows(F &&f)
{
    try {
        f();
    } catch (const platform::RuntimeError &error) {
        FUZZ_CHECK(error.kind() == platform::RuntimeError::Kind::Overflow);
        return true;
    }
    return false;
}

void checkArithmetic(qint16 a, qint16 b)
{
    const struct {
        qint16 (*checked)(qint16, qint16);
        int exact;
    } operations[] = {
        {platform::add16, int(a) + int(b)},
        {platform::subtract16, int(a) - int(b)},
        {platform::multiply16, int(a) * int(b)},
    };
    for (const auto &operation : operations) {
        qint16 result = 0;
        const bool failed = overflows([&] { result = operation.checked(a, b); });
        FUZZ_CHECK(failed == !inRange(operation.exact));
        FUZZ_CHECK(failed || result == operation.exact);
    }
    FUZZ_CHECK(platform::strictNumericValue(platform::decimalText(a)) == a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    double value = 0;
    if (size < sizeof value)
        return 0;
    std::memcpy(&value, data, sizeof value);

    // In the default rounding mode the C library takes halves to the even neighbour.
    const double nearest = std::nearbyint(value);
    qint16 rounded = 0;
    const bool roundingFailed = overflows([&] { rounded = platform::toInt16(value); });
    FUZZ_CHECK(roundingFailed == !inRange(nearest));
    FUZZ_CHECK(roundingFailed || rounded == nearest);

    qint16 floor = 0;
    const bool floorFailed = overflows([&] { floor = platform::integerPart16(value); });
    FUZZ_CHECK(floorFailed == !inRange(std::floor(value)));
    FUZZ_CHECK(floorFailed || floor == std::floor(value));

    // Exact in a double: the formats give the whole number, at least two digits for "00".
    if (std::fabs(value) < 0x1p53) {
        const QString plain = platform::formatNumber(value, u"####0");
        FUZZ_CHECK(platform::strictNumericValue(plain) == nearest);
        FUZZ_CHECK(!plain.contains(u'.') && !plain.contains(u'e') && !plain.startsWith(u'+'));
        const QString twoDigits = platform::formatNumber(value, u"00");
        FUZZ_CHECK(twoDigits.size() >= (nearest < 0 ? 3 : 2));
        FUZZ_CHECK(platform::strictNumericValue(twoDigits) == nearest);
    }

    if (size >= sizeof value + 4) {
        qint16 a = 0;
        qint16 b = 0;
        std::memcpy(&a, data + sizeof value, sizeof a);
        std::memcpy(&b, data + sizeof value + sizeof a, sizeof b);
        checkArithmetic(a, b);
    }
    return 0;
}
