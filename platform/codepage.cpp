/*
 * Converts texts to and from stored bytes whose encoding is told from the bytes alone.
 * encodeStoredText tries Windows-1252 first and checks the result with the same two tests,
 * hasNonAscii and isValidUtf8, by which decodeStoredText chooses, so the two must change together.
 */
#include "platform/codepage.h"

#include <QStringDecoder>

#include <array>

namespace platform {

namespace {

// 0x80..0x9F; the unassigned ones map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool hasNonAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

bool isValidUtf8(const QByteArray &bytes, QString &decoded)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is assigned to the QString, so hasError() must be
    // asked after this line.
    decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

QString decodeWindows1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Byte 0x80 gives U+20AC from the table; 0xE8 lies outside it and gives U+00E8.
        text += QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

bool encodeWindows1252(const QString &text, QByteArray &out)
{
    out.clear();
    out.reserve(text.size());
    // A character beyond U+FFFF comes as two surrogates, neither of them in the table, so it fails
    // at its first half.
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out += char(u);
            continue;
        }
        bool found = false;
        for (std::size_t i = 0; i < kHighControls.size(); ++i) {
            if (kHighControls[i] == u) {
                out += char(0x80 + i);
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

QByteArray encodeStoredText(const QString &text)
{
    QByteArray legacy;
    QString asUtf8;
    // The text U+00C3 U+00A8 becomes the bytes C3 A8, which would read back as U+00E8, so it is
    // stored in UTF-8. Pure ASCII is the same in both encodings and needs no such check.
    if (encodeWindows1252(text, legacy) && !(hasNonAscii(legacy) && isValidUtf8(legacy, asUtf8)))
        return legacy;
    // Reading skips one byte order mark, as a file saved by a text editor may
    // begin with one: a name that itself begins with U+FEFF gets one more.
    if (text.startsWith(QChar(0xFEFF)))
        return "\xEF\xBB\xBF" + text.toUtf8();
    return text.toUtf8();
}

QString decodeStoredText(const QByteArray &bytes)
{
    QString decoded;
    if (hasNonAscii(bytes) && isValidUtf8(bytes, decoded))
        return decoded;
    return decodeWindows1252(bytes);
}

} // namespace platform
