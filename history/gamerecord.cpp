/*
 * Turns a game's ending into its stored key and back through one shared table, and builds game ids
 * from a hashed machine tag and fresh random bits.
 */
#include "history/gamerecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

// Both directions read this table, so a new ending needs just one row here. Files already written
// hold these keys.
constexpr std::array kEndingKeys{
    std::pair{Ending::TimeUp, u"time-up"},
    std::pair{Ending::Exit, u"exit"},
    std::pair{Ending::NewGame, u"new-game"},
    std::pair{Ending::WindowClosed, u"window-closed"},
};

} // namespace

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
    if (file.open(QIODevice::ReadOnly))
        machine = file.read(256).trimmed();
    // Reached when the file cannot be opened as well as when it holds only white space.
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    const QByteArray hash = QCryptographicHash::hash("quorvella-history:" + machine, QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.left(8).toHex());
}

QString newGameId()
{
    // Four 32-bit words are 16 bytes, hence the 32 hex digits that checkGame() expects after the
    // dash.
    std::array<quint32, 4> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray bytes(reinterpret_cast<const char *>(random.data()), sizeof random);
    return machineTag() + u'-' + QString::fromLatin1(bytes.toHex());
}

} // namespace history
