#pragma once
// Texts of the record files. Windows-1252 is the format; a text that holds
// characters Windows-1252 lacks is stored in UTF-8 instead of losing them.

#include <QByteArray>
#include <QString>

namespace platform {

// Windows-1252 bytes of text, or UTF-8 where Windows-1252 cannot hold every
// character or where its bytes would read back as UTF-8 (so every text
// reads back unchanged through decodeStoredText).
QByteArray encodeStoredText(const QString &text);

// UTF-8 when the bytes are valid UTF-8 and hold a non-ASCII byte, otherwise
// Windows-1252 (its five unassigned bytes read as the C1 controls of the same value).
QString decodeStoredText(const QByteArray &bytes);

// Plain Windows-1252, both ways. encodeWindows1252 answers false, with out
// holding the bytes before it, at the first character that has no
// Windows-1252 byte.
QString decodeWindows1252(const QByteArray &bytes);
bool encodeWindows1252(const QString &text, QByteArray &out);

} // namespace platform
