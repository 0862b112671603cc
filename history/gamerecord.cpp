/*
 * Converts between a game record's fields and the text the history keeps for them, and makes the
 * ids that tie a game to its machine. A stored start first goes through a strict fixed-position
 * parser, and whatever that declines goes to Qt. Endings are looked up in one table in both
 * directions. Game ids begin with the machine tag, which the store also uses to name its file and
 * to check ownership.
 */
#include "history/gamerecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

// These keys are written into the database. If one is changed, rows already holding the old key no
// longer match, and the store reads them as Exit.
constexpr std::array kEndingKeys{
    std::pair{Ending::TimeUp, u"time-up"},
    std::pair{Ending::Exit, u"exit"},
    std::pair{Ending::NewGame, u"new-game"},
    std::pair{Ending::WindowClosed, u"window-closed"},
};

// The number of the digits at [from, from + count), or -1 if any is not a digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int number = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        number = number * 10 + (c - u'0');
    }
    return number;
}

// "yyyy-MM-ddTHH:mm:ss.zzz" then "Z" or "+HH:mm" / "-HH:mm", and nothing
// that Qt reads in a way of its own (24:00, a leap second): else nothing.
std::optional<QDateTime> storedForm(QStringView text)
{
    constexpr qsizetype kLocalLength = 23;
    constexpr qsizetype kOffsetLength = 6;
    // Only 24 or 29 characters pass, which keeps every fixed index below inside the text, since
    // digitsAt checks no bounds.
    if (text.size() != kLocalLength + 1 && text.size() != kLocalLength + kOffsetLength)
        return std::nullopt;
    for (const auto &[at, separator] : {std::pair{4, u'-'}, {7, u'-'}, {10, u'T'}, {13, u':'}, {16, u':'}, {19, u'.'}}) {
        if (text[at] != separator)
            return std::nullopt;
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const int msec = digitsAt(text, 20, 3);
    // A -1 from digitsAt fails here too; QDate::isValid also turns down days such as 30 February.
    if (year < 1 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59 || msec < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (text.size() == kLocalLength + 1)
        return text[kLocalLength] == u'Z' ? std::optional(QDateTime(date, time, Qt::UTC)) : std::nullopt;
    const char16_t sign = text[kLocalLength].unicode();
    const int offsetHours = digitsAt(text, kLocalLength + 1, 2);
    const int offsetMinutes = digitsAt(text, kLocalLength + 4, 2);
    if ((sign != u'+' && sign != u'-') || text[kLocalLength + 3] != u':' || offsetHours < 0 || offsetHours > 14
        || offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    // The sign applies to hours and minutes together: "-05:30" gives (5 * 60 + 30) * 60 = 19800,
    // so -19800 seconds.
    const int offset = (offsetHours * 60 + offsetMinutes) * 60;
    return QDateTime(date, time, Qt::OffsetFromUTC, sign == u'+' ? offset : -offset);
}

} // namespace

QDateTime startFromStored(QStringView text)
{
    if (std::optional<QDateTime> stored = storedForm(text))
        return *stored;
    // An empty result above means only "not the usual form"; text Qt cannot read either gives an
    // invalid QDateTime.
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}

QString endingKey(Ending ending)
{
    for (const auto &[value, key] : kEndingKeys) {
        if (value == ending)
            return QString::fromUtf16(key);
    }
    return {};
}

std::optional<Ending> endingFromKey(const QString &key)
{
    for (const auto &[value, name] : kEndingKeys) {
        if (key == QStringView(name))
            return value;
    }
    return std::nullopt;
}

QString machineTag()
{
    QByteArray machine;
    QFile file(u"/etc/machine-id"_s);
    // Trimming keeps a trailing newline out of the hash; an unreadable or blank file leaves
    // machine empty for the host name to fill.
    if (file.open(QIODevice::ReadOnly))
        machine = file.read(256).trimmed();
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    // Changing this prefix or the length kept changes the tag, and with it the history's file name
    // and the id prefix the store demands.
    const QByteArray hash = QCryptographicHash::hash("quorvella-history:" + machine, QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.left(8).toHex());
}

QString newGameId()
{
    // Four 32-bit words are 16 bytes, hence 32 hex digits.
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char *>(random.data()), sizeof random);
    return machineTag() + u'-' + QString::fromLatin1(bytes.toHex());
}

} // namespace history
