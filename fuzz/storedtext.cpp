// The stored-text encoding: Windows-1252, or UTF-8 where Windows-1252 cannot
// hold a name. Every name a player can type comes back unchanged, and
// whatever a record file holds reads the same after the game writes it back.

#include "check.h"
#include "platform/codepage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The bytes as a record file's content.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString read = platform::decodeStoredText(bytes);
    FUZZ_CHECK(platform::decodeStoredText(platform::encodeStoredText(read)) == read);

    // The same bytes as a typed name, in UTF-16 code units. A lone surrogate
    // cannot be typed and has no UTF-8 form: it only must not break anything.
    QString name(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(name.data(), data, std::size_t(name.size()) * sizeof(QChar));
    const QByteArray stored = platform::encodeStoredText(name);
    if (name.isValidUtf16())
        FUZZ_CHECK(platform::decodeStoredText(stored) == name);

    QByteArray legacy;
    if (platform::encodeWindows1252(name, legacy)) {
        FUZZ_CHECK(legacy.size() == name.size());
        FUZZ_CHECK(platform::decodeWindows1252(legacy) == name);
    }
    return 0;
}
