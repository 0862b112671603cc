#include "records/journal.h"

#include "records/recordnames.h"

#include "platform/posixfiles.h"
#include "platform/numbers.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace records::detail {

namespace {

using platform::Descriptor;
using platform::throwFileError;

constexpr char kJournalMagic[] = "quorvella journal 1\n";

QByteArray checksumOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether the mode bits let someone write the file who may not write the
// score file already: that one could have chosen its bytes. The score
// file is the measure, not "nobody at all", because where the mount gives
// every file the same mode (exFAT, FAT) a journal is as writable as the
// record itself, and a journal left by the previous version has the
// record files' own group-writable mode.
bool writableByOthers(const Directory &dir, const struct stat &file)
{
    struct stat score {};
    const bool scoreShown = dir.statName(scoreName(), score) && S_ISREG(score.st_mode);
    const bool everyone = scoreShown && (score.st_mode & S_IWOTH);
    const bool group = scoreShown && (score.st_mode & S_IWGRP) && score.st_gid == file.st_gid;
    return ((file.st_mode & S_IWOTH) && !everyone) || ((file.st_mode & S_IWGRP) && !everyone && !group);
}

// Rolls the committed pair forward into the two files while the hold
// holds; false where it stopped for that. Throws where a step fails.
bool rollForward(const Directory &dir, const Pair &pair, const Hold &hold)
{
    const auto holds = [&hold] { return hold.holds(); };
    if (!replaceFile(dir, scoreName(), pair.score, holds) || !replaceFile(dir, nameName(), pair.name, holds))
        return false;
    dir.sync();
    return true;
}

} // namespace

QByteArray serialiseJournal(const Pair &pair)
{
    const QByteArray body = kJournalMagic + QByteArray::number(pair.score.size()) + '\n' + pair.score
                            + QByteArray::number(pair.name.size()) + '\n' + pair.name;
    return body + checksumOf(body) + '\n';
}

std::optional<QByteArray> Cursor::line()
{
    const qsizetype end = m_bytes.indexOf('\n', m_at);
    if (end < 0)
        return std::nullopt;
    QByteArray text = m_bytes.mid(m_at, end - m_at);
    m_at = end + 1;
    return text;
}

std::optional<QByteArray> Cursor::block()
{
    const std::optional<QByteArray> length = line();
    bool ok = false;
    const qsizetype size = length ? qsizetype(length->toLongLong(&ok)) : -1;
    if (!ok || size < 0 || size > m_bytes.size() - m_at)
        return std::nullopt;
    QByteArray data = m_bytes.mid(m_at, size);
    m_at += size;
    return data;
}

std::optional<Pair> parseJournal(const QByteArray &bytes)
{
    constexpr qsizetype kChecksumLine = 64 + 1;
    const qsizetype bodySize = bytes.size() - kChecksumLine;
    if (bodySize < 0 || !bytes.startsWith(kJournalMagic) || !bytes.endsWith('\n')
        || bytes.mid(bodySize, kChecksumLine - 1) != checksumOf(bytes.left(bodySize)))
        return std::nullopt;
    const QByteArray body = bytes.left(bodySize);
    Cursor cursor(body, qsizetype(std::strlen(kJournalMagic)));
    const std::optional<QByteArray> score = cursor.block();
    const std::optional<QByteArray> name = score ? cursor.block() : std::nullopt;
    if (!name || !cursor.atEnd())
        return std::nullopt;
    return Pair{*score, *name};
}

Journal readJournalAt(const Directory &dir, const QByteArray &name, const ParseJournal &parse)
{
    using State = Journal::State;
    struct stat named {};
    if (!dir.statName(name, named))
        return errno == ENOENT ? Journal{} : Journal::unreadable(reasonOf(errno));
    if (!madeByUs(named))
        return Journal::judged(State::NotOurs, named);
    const Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    if (!file.isValid()) {
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP)
            return Journal::judged(State::Garbled, named);
        return Journal::unreadable(reasonOf(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return Journal::unreadable(reasonOf(errno));
    if (!madeByUs(info))
        return Journal::judged(State::NotOurs, info);
    if (!S_ISREG(info.st_mode) || info.st_size > kJournalLimit)
        return Journal::judged(State::Garbled, info);
    // A second name could be another's way to the file; a writer it lets
    // in could have chosen its bytes.
    if (info.st_nlink != 1 || writableByOthers(dir, info))
        return Journal::judged(State::NotOurs, info);
    QByteArray bytes;
    try {
        bytes = platform::readUpTo(file.get(), kJournalLimit + 1, dir.show(name));
    } catch (const platform::RuntimeError &error) {
        return Journal::unreadable(error.reason());
    }
    const std::optional<JournalContent> content = parse(bytes);
    if (!content)
        return Journal::judged(State::Garbled, info);
    return {State::Committed, *content, {}, info};
}

Journal readJournal(const Directory &dir)
{
    return readJournalAt(dir, journalName(), [](const QByteArray &bytes) -> std::optional<JournalContent> {
        if (const std::optional<Pair> pair = parseJournal(bytes))
            return JournalContent{*pair, {}};
        return std::nullopt;
    });
}

bool settle(const Directory &dir, const Lock &lock, const QByteArray &name, const Journal &journal,
            Settler settler)
{
    using State = Journal::State;
    const Hold hold(dir, lock, name, journal.identity);
    switch (journal.state) {
    case State::Absent:
        return true;
    case State::Unreadable:
        throwFileError(dir.show(name), journal.reason);
    case State::NotOurs:
        if (settler == Settler::StartUp) {
            warn(dir.show(name), QStringLiteral("not made by this player's game; left as it is"));
            return true;
        }
        warn(dir.show(name), QStringLiteral("not made by this player's game; removed"));
        break;
    case State::Garbled:
        warn(dir.show(name), QStringLiteral("not a whole journal of this game; removed"));
        break;
    case State::Committed:
        if (!rollForward(dir, journal.content.pair, hold))
            return false;
        break;
    }
    if (!hold.holds())
        return false;
    requireCleared(dir, name);
    if (!journal.content.backup.isEmpty())
        dir.remove(journal.content.backup);
    return true;
}

} // namespace records::detail
