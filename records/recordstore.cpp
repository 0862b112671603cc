#include "records/recordstore.h"

#include "platform/codepage.h"
#include "platform/posixfiles.h"
#include "platform/numbers.h"
#include "platform/system.h"
#include "records/recordcheck.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

using platform::Descriptor;
using platform::throwFileError;

constexpr std::chrono::milliseconds kLockRetry{50};
// Only a player who may write the record can open its lock, so nobody else can hold it.
constexpr mode_t kLockFileMode = 0660;
// Nobody but its maker may write a journal: whoever could would decide the record.
constexpr mode_t kJournalMode = 0644;
// A journal holds two record files, each shown up to kReadLimit; anything
// far beyond that is none of ours.
constexpr qint64 kJournalLimit = 4 << 20;
constexpr char kJournalMagic[] = "quorvella journal 1\n";
constexpr char kPreviousCommitMagic[] = "quorvella commit 1\n";
// The previous version kept the old score as ".tavrec6.txt.old-<random>".
constexpr char kPreviousBackupMark[] = ".old-";
// Each file a save writes is first "<hidden name>.new", a fixed name.
constexpr char kTemporaryMark[] = ".new";
// A save restarts when its lock file was replaced under it; after that many it is busy.
constexpr int kLockRestarts = 3;
constexpr int kConsistentReadTries = 5;

QByteArray nativeName(const char16_t *name)
{
    return QFile::encodeName(QString::fromUtf16(name));
}

QByteArray scoreName() { return nativeName(kScoreFileName); }
QByteArray nameName() { return nativeName(kNameFileName); }
QByteArray journalName() { return nativeName(kJournalFileName); }
QByteArray previousCommitName() { return nativeName(kCommitFileName); }
QByteArray lockName() { return nativeName(kLockFileName); }
QByteArray temporaryOf(const QByteArray &name)
{
    return (name.startsWith('.') ? name : '.' + name) + kTemporaryMark;
}

QByteArray lineOf(const QString &text)
{
    return platform::encodeStoredText(text) + "\r\n";
}

void warn(const QString &subject, const QString &reason)
{
    std::fprintf(stderr, "quorvella: %s: %s\n", qPrintable(subject), qPrintable(reason));
}

void warn(const platform::RuntimeError &error)
{
    warn(error.subject(), error.reason());
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool deniesNewFiles(int error)
{
    return error == EACCES || error == EPERM;
}

// The record directory, opened once for every step of an operation.
class Directory {
public:
    explicit Directory(const QByteArray &path)
        : m_path(path), m_fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (!m_fd.isValid())
            throwFileError(displayPath(path), errno);
    }

    int fd() const { return m_fd.get(); }
    QString show() const { return displayPath(m_path); }
    QString show(const QByteArray &name) const { return displayPath(m_path + name); }

    // A file system that cannot sync a directory (EINVAL) counts as synced.
    void sync() const
    {
        if (::fsync(fd()) != 0 && errno != EINVAL)
            throwFileError(show(), errno);
    }

    // The file a name of the directory stands for (a link itself, never what it points to).
    bool statName(const QByteArray &name, struct stat &info) const
    {
        return ::fstatat(fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    // Whether name still stands for the file open as openFd.
    bool names(const QByteArray &name, int openFd) const
    {
        struct stat open {};
        return ::fstat(openFd, &open) == 0 && names(name, open);
    }

    // Whether name still stands for that file.
    bool names(const QByteArray &name, const struct stat &file) const
    {
        struct stat named {};
        return statName(name, named) && sameInode(file, named);
    }

    // Whether something stands at name; one that cannot be looked at counts as there.
    bool has(const QByteArray &name) const
    {
        struct stat info {};
        return statName(name, info) || errno != ENOENT;
    }

    // Removes name; it counts as removed when it is not there.
    int remove(const QByteArray &name) const
    {
        return ::unlinkat(fd(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
    }

    void rename(const QByteArray &from, const QByteArray &to, const QString &subject) const
    {
        if (::renameat(fd(), from.constData(), fd(), to.constData()) != 0)
            throwFileError(subject, errno);
    }

private:
    QByteArray m_path;
    Descriptor m_fd;
};

// Whether a file at a fixed name was made by this player's game (or by the
// referee's service, for the service's own directory): owned by the
// effective user. On FAT and exFAT the mount gives every file its owner, so
// a file there is ours when the mount gives it to this user.
bool madeByUs(const struct stat &file)
{
    return file.st_uid == ::geteuid();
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

// Removes what stands at a fixed name; 0 when it is gone, else the reason.
// Another user's file that this player may not remove (a sticky directory)
// is an error naming it: nothing this player does can free the name.
int clearFixed(const Directory &dir, const QByteArray &name)
{
    const int error = dir.remove(name);
    struct stat info {};
    if (error && deniesNewFiles(error) && dir.statName(name, info) && !madeByUs(info))
        throwFileError(dir.show(name), QString::fromUtf16(kAnotherUsersFile));
    return error;
}

void requireCleared(const Directory &dir, const QByteArray &name)
{
    if (const int error = clearFixed(dir, name))
        throwFileError(dir.show(name), error);
}

// A fixed name made anew: whatever stands there (a leftover, or a link or
// file planted by someone) is removed, never followed or truncated, and a
// file of its own is created exclusively. -1 with errno on failure.
int createFixed(const Directory &dir, const QByteArray &name, mode_t mode)
{
    if (const int error = clearFixed(dir, name)) {
        errno = error;
        return -1;
    }
    return platform::createExclusive(dir.fd(), name.constData(), O_WRONLY, mode);
}

// The bytes written and synced through fd, closed; the file's identity, to
// know it again by its name.
struct stat writeSynced(Descriptor file, const QByteArray &bytes, const QString &subject)
{
    platform::writeAll(file.get(), bytes, subject);
    struct stat info {};
    if (::fsync(file.get()) != 0 || ::fstat(file.get(), &info) != 0)
        throwFileError(subject, errno);
    if (::close(file.release()) != 0 && errno != EINTR)
        throwFileError(subject, errno);
    return info;
}

// The lock that saves take turns on: the lock file, or, where the directory
// takes no new files and none was ever made, the score file itself.
class Lock {
public:
    Lock() = default;
    Lock(Descriptor fd, QByteArray name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    bool isHeld() const { return m_fd.isValid(); }
    // Still the file that its name gives: a lock file removed or replaced
    // since would let another copy lock the new one.
    bool stillNamed(const Directory &dir) const { return dir.names(m_name, m_fd.get()); }

private:
    Descriptor m_fd;
    QByteArray m_name;
};

// What a roll forward goes on with only while it holds: the lock, still the
// file that its name gives, and the journal it rolls forward, still the file
// at the journal's name. A copy that took the lock since (its file removed
// and made anew) has finished this journal and may have committed a newer
// one, which this pair must not be put over.
class Hold {
public:
    Hold(const Directory &dir, const Lock &lock, QByteArray journal, const struct stat &committed)
        : m_dir(dir), m_lock(lock), m_journal(std::move(journal)), m_committed(committed)
    {
    }

    bool holds() const { return m_lock.stillNamed(m_dir) && m_dir.names(m_journal, m_committed); }

private:
    const Directory &m_dir;
    const Lock &m_lock;
    QByteArray m_journal;
    struct stat m_committed;
};

// Puts bytes in place of name, whole or not at all: written and synced as
// its fixed temporary, then renamed over it. The temporary is renamed only
// while it is still the file written here, and only while the hold holds;
// false, and the temporary gone, when it no longer does.
bool replaceFile(const Directory &dir, const QByteArray &name, const QByteArray &bytes, const Hold &hold)
{
    const QString subject = dir.show(name);
    const QByteArray temporary = temporaryOf(name);
    const int fd = createFixed(dir, temporary, platform::kSharedFileMode);
    if (fd < 0)
        throwFileError(subject, errno);
    const struct stat written = writeSynced(Descriptor(fd), bytes, subject);
    struct stat named {};
    if (!dir.statName(temporary, named))
        throwFileError(subject, errno);
    if (!sameInode(written, named))
        throwFileError(subject, ESTALE);
    if (!hold.holds()) {
        dir.remove(temporary);
        return false;
    }
    dir.rename(temporary, name, subject);
    return true;
}

// The new pair, each file's whole bytes.
struct Pair {
    QByteArray score;
    QByteArray name;
};

QByteArray checksumOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray serialise(const Pair &pair)
{
    const QByteArray body = kJournalMagic + QByteArray::number(pair.score.size()) + '\n' + pair.score
                            + QByteArray::number(pair.name.size()) + '\n' + pair.name;
    return body + checksumOf(body) + '\n';
}

// Reads "<length>\n<bytes>" blocks and "<text>\n" lines from a byte string.
class Cursor {
public:
    Cursor(const QByteArray &bytes, qsizetype at) : m_bytes(bytes), m_at(at) {}

    std::optional<QByteArray> line()
    {
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0)
            return std::nullopt;
        QByteArray text = m_bytes.mid(m_at, end - m_at);
        m_at = end + 1;
        return text;
    }

    std::optional<QByteArray> block()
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

    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    const QByteArray &m_bytes;
    qsizetype m_at;
};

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

// The previous version's commit file: its old score's second name, then the
// new pair. It was synced in place before either file was replaced.
struct PreviousCommit {
    QByteArray backup;
    Pair pair;
};

std::optional<PreviousCommit> parsePreviousCommit(const QByteArray &bytes)
{
    if (!bytes.startsWith(kPreviousCommitMagic))
        return std::nullopt;
    Cursor cursor(bytes, qsizetype(std::strlen(kPreviousCommitMagic)));
    const std::optional<QByteArray> backup = cursor.line();
    const QByteArray backupPrefix = '.' + scoreName() + kPreviousBackupMark;
    // Only a backup of its own, in the record directory, is ever removed.
    if (!backup || (!backup->isEmpty() && (!backup->startsWith(backupPrefix) || backup->contains('/'))))
        return std::nullopt;
    const std::optional<QByteArray> score = cursor.block();
    const std::optional<QByteArray> name = score ? cursor.block() : std::nullopt;
    if (!name || !cursor.atEnd())
        return std::nullopt;
    return PreviousCommit{*backup, {*score, *name}};
}

// What stands at the name of a journal (or of the previous version's commit).
struct Journal {
    enum class State {
        Absent,
        Committed,  // ours, whole and checked: its pair is the record
        Garbled,    // ours, but torn or not a file: never committed
        NotOurs,    // another user's, or one that others may have written: never the record
        Unreadable, // it could not be read just now: it stays
    };
    State state = State::Absent;
    PreviousCommit content;
    QString reason;          // why it is Unreadable
    struct stat identity {}; // the file judged, to know it again by its name

    static Journal judged(State state, const struct stat &file) { return {state, {}, {}, file}; }
    static Journal unreadable(const QString &why) { return {State::Unreadable, {}, why, {}}; }
};

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Its owner is looked at before it is opened: another's file that this
// player may not read is not ours, never a journal that cannot be read.
template <typename Parse>
Journal readJournalAt(const Directory &dir, const QByteArray &name, Parse parse)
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
    const std::optional<PreviousCommit> content = parse(bytes);
    if (!content)
        return Journal::judged(State::Garbled, info);
    return {State::Committed, *content, {}, info};
}

Journal readJournal(const Directory &dir)
{
    return readJournalAt(dir, journalName(), [](const QByteArray &bytes) -> std::optional<PreviousCommit> {
        if (const std::optional<Pair> pair = parseJournal(bytes))
            return PreviousCommit{{}, *pair};
        return std::nullopt;
    });
}

Journal readPreviousCommit(const Directory &dir)
{
    return readJournalAt(dir, previousCommitName(), parsePreviousCommit);
}

// Rolls the committed pair forward into the two files while the hold
// holds; false where it stopped for that. Throws where a step fails.
bool rollForward(const Directory &dir, const Pair &pair, const Hold &hold)
{
    if (!replaceFile(dir, scoreName(), pair.score, hold) || !replaceFile(dir, nameName(), pair.name, hold))
        return false;
    dir.sync();
    return true;
}

// Who settles: a start-up leaves another user's journal to its owner, a
// save needs the name for its own.
enum class Settler { StartUp, Save };

// Finishes or drops whatever stands at a journal's name, while holding the
// lock; false where it stopped because the hold no longer holds. Throws
// where the record cannot be known or finished, so that nothing is built on it.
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

// Finishes what an interrupted save left: the previous version's commit
// first (it is older than any journal), then the journal. False where it
// stopped because another copy took the lock meanwhile.
bool recover(const Directory &dir, const Lock &lock, Settler settler)
{
    return settle(dir, lock, previousCommitName(), readPreviousCommit(dir), settler)
           && settle(dir, lock, journalName(), readJournal(dir), settler);
}

Descriptor openLockFile(const Directory &dir, QByteArray &name)
{
    name = lockName();
    const QString path = dir.show(name);
    int fd = platform::createExclusive(dir.fd(), name.constData(), O_RDWR, kLockFileMode);
    if (fd < 0 && errno == EEXIST)
        fd = platform::openNoFollow(dir.fd(), name.constData(), O_RDWR);
    if (fd < 0 && deniesNewFiles(errno) && !dir.has(name)) {
        name = scoreName();
        fd = platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY);
        if (fd < 0)
            throwFileError(dir.show(name), errno);
    }
    if (fd < 0)
        throwFileError(path, errno);
    Descriptor lock(fd);
    platform::requireRegularFile(fd, dir.show(name));
    return lock;
}

// The exclusive lock, tried without blocking again and again until patience
// runs out; not held when it stayed taken. Opening the lock file read-write
// is the test that the player may write the record.
Lock takeLock(const Directory &dir, const LockPause &pause, std::chrono::milliseconds patience)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QByteArray name;
        Descriptor fd = openLockFile(dir, name);
        int result;
        while ((result = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (result == 0) {
            Lock lock(std::move(fd), name);
            if (lock.stillNamed(dir))
                return lock;
            // Removed or replaced while it was waited for: lock what the name gives now.
        } else if (errno != EWOULDBLOCK) {
            throwFileError(dir.show(name), errno);
        }
        if (waited.elapsed() >= patience.count())
            return {};
        if (result != 0)
            pause(kLockRetry);
    }
}

// Whether the file carries a flag that stops a rename over it (append-only,
// immutable). A file system that keeps no such flags has none set.
bool isPinned(const Directory &dir, const QByteArray &name)
{
    const Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    int flags = 0;
    return file.isValid() && ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0
           && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
}

// Whether a sticky directory keeps this player from replacing another's file.
bool stickyForbids(const Directory &dir, const struct stat &file)
{
    struct stat directory {};
    const uid_t user = ::geteuid();
    return ::fstat(dir.fd(), &directory) == 0 && (directory.st_mode & S_ISVTX) && user != 0
           && user != file.st_uid && user != directory.st_uid;
}

// Everything that would stop the rename of a record file for good, checked
// before the decision point so that the roll forward cannot be stopped by it.
// A record file made read-only is kept as it is (EACCES), although the rename
// could replace it: whoever made it so meant to keep the record. The mode
// bits decide, so that this holds for root too. A symbolic link in place of
// a record file holds no record: the link itself is replaced.
void requireReplaceable(const Directory &dir, const QByteArray &name)
{
    const QString path = dir.show(name);
    struct stat info {};
    if (!dir.statName(name, info)) {
        if (errno == ENOENT)
            return;
        throwFileError(path, errno);
    }
    if (S_ISLNK(info.st_mode))
        return;
    if (S_ISDIR(info.st_mode))
        throwFileError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throwFileError(path, QString::fromUtf16(platform::kNotARegularFile));
    if (!modeLetsWrite(info.st_mode, writerClassOf(info.st_uid, info.st_gid)))
        throwFileError(path, EACCES);
    if (stickyForbids(dir, info) || isPinned(dir, name))
        throwFileError(path, EPERM);
}

// The stored score as a save reads it again; "" when there is none. A link
// in place of the score file is not our record, and reading through it could
// let any file decide.
QString readStoredScore(const Directory &dir)
{
    const QByteArray name = scoreName();
    const QString path = dir.show(name);
    const Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    if (!file.isValid()) {
        if (errno == ENOENT || errno == ELOOP)
            return {};
        throwFileError(path, errno);
    }
    platform::requireRegularFile(file.get(), path);
    return platform::decodeStoredText(platform::readUpTo(file.get(), FileRecordStore::kReadLimit, path));
}

// Where the directory takes no new files: the bytes written over the file
// itself, then the rest cut off, synced. Never through a second name of the
// file (a hard link planted here would carry the write elsewhere).
void writeInPlace(const Directory &dir, const QByteArray &name, const QByteArray &bytes)
{
    const QString path = dir.show(name);
    const Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_WRONLY));
    if (!file.isValid())
        throwFileError(path, errno);
    platform::requireRegularFile(file.get(), path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throwFileError(path, errno);
    if (info.st_nlink != 1)
        throwFileError(path, EMLINK);
    platform::writeAll(file.get(), bytes, path);
    if (::ftruncate(file.get(), bytes.size()) != 0 || ::fsync(file.get()) != 0)
        throwFileError(path, errno);
}

// Creates the file, empty, when it is absent; an existing one must open for
// appending, as it would to be written, and its mode bits must let this
// player write it: whether the record can be stored is known before the game.
void ensureRecordFile(const Directory &dir, const QByteArray &name)
{
    const QString path = dir.show(name);
    int fd = platform::createExclusive(dir.fd(), name.constData(), O_WRONLY, platform::kSharedFileMode);
    if (fd < 0 && errno == EEXIST)
        fd = platform::openNoFollow(dir.fd(), name.constData(), O_WRONLY | O_APPEND);
    if (fd < 0) {
        // What a FIFO nobody reads, or a socket, answers to an open that may not block.
        if (errno == ENXIO)
            throwFileError(path, QString::fromUtf16(platform::kNotARegularFile));
        throwFileError(path, errno);
    }
    const Descriptor file(fd);
    platform::requireRegularFile(fd, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throwFileError(path, errno);
    if (!modeLetsWrite(info.st_mode, writerClassOf(info.st_uid, info.st_gid)))
        throwFileError(path, EACCES);
}

// One record file as read, with the file it was read from still open.
struct ReadFile {
    QByteArray bytes;
    Descriptor fd;
};

ReadFile readRecordFile(const Directory &dir, const QByteArray &name)
{
    const QString path = dir.show(name);
    Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    if (!file.isValid())
        throwFileError(path, errno);
    platform::requireRegularFile(file.get(), path);
    QByteArray bytes = platform::readUpTo(file.get(), FileRecordStore::kReadLimit, path);
    return {std::move(bytes), std::move(file)};
}

StoredRecord decoded(const Pair &pair)
{
    return {platform::decodeStoredText(pair.score), platform::decodeStoredText(pair.name)};
}

// The committed pair a journal (or a commit of the previous version) gives;
// none when there is no journal that checks out. While a journal stands the
// files may be half rolled forward, so one that cannot be read leaves
// nothing that can be shown: an error, and the journal stays.
std::optional<Pair> committedPair(const Directory &dir)
{
    // The previous version's commit is read only when no journal decides.
    for (const auto &[name, read] : {std::pair{journalName(), &readJournal},
                                     std::pair{previousCommitName(), &readPreviousCommit}}) {
        const Journal journal = read(dir);
        if (journal.state == Journal::State::Unreadable)
            throwFileError(dir.show(name), journal.reason);
        if (journal.state != Journal::State::Committed)
            continue;
        // A journal renamed into place and not yet synced could still vanish
        // in a power cut: the directory is synced before its pair is shown.
        try {
            dir.sync();
        } catch (const platform::RuntimeError &error) {
            warn(error);
        }
        return journal.content.pair;
    }
    return std::nullopt;
}

// Reads the pair without the lock: a committed journal's pair while there is
// one; otherwise both files, read again when a save replaced either
// meanwhile, so that the two belong together. A garbled journal counts for
// nothing until whoever takes the lock removes it.
StoredRecord readRecord(const Directory &dir)
{
    for (int attempt = 1;; ++attempt) {
        if (const std::optional<Pair> pair = committedPair(dir))
            return decoded(*pair);
        const ReadFile score = readRecordFile(dir, scoreName());
        const ReadFile name = readRecordFile(dir, nameName());
        const bool whole = !committedPair(dir) && dir.names(scoreName(), score.fd.get())
                           && dir.names(nameName(), name.fd.get());
        if (whole || attempt == kConsistentReadTries)
            return decoded({score.bytes, name.bytes});
    }
}

} // namespace

std::optional<StoredRecord> recordInJournal(const QByteArray &bytes)
{
    if (const std::optional<Pair> pair = parseJournal(bytes))
        return decoded(*pair);
    return std::nullopt;
}

FileRecordStore::FileRecordStore(RecordDirectory &directory, LockPause pause, AfterCommit afterCommit)
    : m_directory(directory),
      m_pause(pause ? std::move(pause) : LockPause(platform::pauseKeepingWindowsPainted)),
      m_afterCommit(std::move(afterCommit))
{
}

StoredRecord FileRecordStore::load()
{
    m_dir = m_directory.path();
    const Directory dir(m_dir);
    ensureRecordFile(dir, scoreName());
    ensureRecordFile(dir, nameName());
    if (dir.has(journalName()) || dir.has(previousCommitName())) {
        // One try: whoever holds the lock finishes the save itself, and
        // start-up must not wait. Readers show the committed pair anyway.
        try {
            const Lock lock = takeLock(dir, m_pause, std::chrono::milliseconds{0});
            if (lock.isHeld())
                recover(dir, lock, Settler::StartUp);
        } catch (const platform::RuntimeError &error) {
            warn(error);
        }
    }
    return readRecord(dir);
}

SaveResult FileRecordStore::save(const QString &scoreText, const QString &holderName)
{
    if (m_dir.isEmpty())
        m_dir = m_directory.path();
    const Directory dir(m_dir);
    const Pair pair{lineOf(scoreText), lineOf(holderName)};
    const QByteArray journal = serialise(pair);
    if (journal.size() > kJournalLimit)
        throwFileError(dir.show(nameName()), EFBIG);
    const QByteArray temporary = temporaryOf(journalName());

    for (int restart = 0; restart <= kLockRestarts; ++restart) {
        const Lock lock = takeLock(dir, m_pause, kLockPatience);
        if (!lock.isHeld())
            return SaveResult::Busy;
        if (!recover(dir, lock, Settler::Save))
            continue; // the lock was taken over while an earlier save was finished
        // Another copy of the game may have stored a higher score since ours read it.
        if (!beatsRecord(readStoredScore(dir), scoreText))
            return SaveResult::Kept;
        // Everything that would stop a rename for good is checked before the decision.
        requireReplaceable(dir, scoreName());
        requireReplaceable(dir, nameName());

        const int fd = createFixed(dir, temporary, kJournalMode);
        if (fd < 0 && deniesNewFiles(errno)) {
            const QByteArray oldScore = readRecordFile(dir, scoreName()).bytes;
            writeInPlace(dir, scoreName(), pair.score);
            try {
                writeInPlace(dir, nameName(), pair.name);
            } catch (const platform::RuntimeError &) {
                try {
                    writeInPlace(dir, scoreName(), oldScore); // the score goes back to its holder
                } catch (const platform::RuntimeError &again) {
                    warn(again);
                }
                throw;
            }
            return SaveResult::Saved;
        }
        if (fd < 0)
            throwFileError(dir.show(journalName()), errno);
        Descriptor journalFile(fd);
        struct stat written {};
        try {
            // So are the roll forward's names: a file there that cannot be removed would stop it.
            requireCleared(dir, temporaryOf(scoreName()));
            requireCleared(dir, temporaryOf(nameName()));
            written = writeSynced(std::move(journalFile), journal, dir.show(journalName()));
        } catch (const platform::RuntimeError &) {
            dir.remove(temporary);
            throw;
        }
        if (!lock.stillNamed(dir)) {
            dir.remove(temporary);
            continue;
        }
        // Only the journal written here is committed, never a file put in its place since.
        if (!dir.names(temporary, written))
            throwFileError(dir.show(journalName()), ESTALE);
        // The decision point: once the journal stands at its name, the new pair is the record.
        if (::renameat(dir.fd(), temporary.constData(), dir.fd(), journalName().constData()) != 0) {
            const int error = errno;
            if (dir.has(temporary)) {
                dir.remove(temporary);
                throwFileError(dir.show(journalName()), error);
            }
        }
        try {
            dir.sync();
        } catch (const platform::RuntimeError &error) {
            warn(error); // the syncs of the roll forward make it durable all the same
        }
        if (m_afterCommit)
            m_afterCommit();
        // Rolled forward only while this save holds the lock and its journal
        // stands: another copy that took the lock over finishes it instead.
        try {
            if (!settle(dir, lock, journalName(), {Journal::State::Committed, {{}, pair}, {}, written},
                        Settler::Save))
                warn(dir.show(journalName()), QStringLiteral("the lock or the journal changed under this save; left to whoever holds the lock"));
        } catch (const platform::RuntimeError &error) {
            warn(error); // the journal stays, and whoever takes the lock next finishes it
        }
        return SaveResult::Saved;
    }
    return SaveResult::Busy;
}

} // namespace records
