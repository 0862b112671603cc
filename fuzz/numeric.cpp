// The leading-numeric and the strict readings of a text, on any text.

#include "check.h"
#include "platform/numbers.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // Any text has a leading number; a record file of any content is some record.
    const double leading = platform::leadingNumericValue(text);
    FUZZ_CHECK(!std::isnan(leading));

    double strict = 0;
    try {
        strict = platform::strictNumericValue(text);
    } catch (const platform::RuntimeError &error) {
        FUZZ_CHECK(error.kind() == platform::RuntimeError::Kind::TypeMismatch);
        return 0;
    }
    // A text the strict reading accepts is one plain decimal number between
    // blanks: the leading reading and the C library read the same value.
    FUZZ_CHECK(sameDouble(strict, leading));
    const QByteArray ascii = text.toLatin1();
    FUZZ_CHECK(sameDouble(strict, std::strtod(ascii.constData(), nullptr)));
    return 0;
}
