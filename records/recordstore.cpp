#include "records/recordstore.h"

#include "platform/codepage.h"
#include "platform/posixfiles.h"
#include "platform/runtime.h"
#include "platform/system.h"
#include "records/recordcheck.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

using platform::Descriptor;
using platform::throwFileError;

constexpr std::chrono::milliseconds kLockRetry{50};
// Only a player who may write the record can open its lock, so nobody else can hold it.
constexpr mode_t kLockFileMode = 0660;
constexpr qint64 kCommitFileLimit = 1 << 20;
constexpr char kCommitMagic[] = "quorvella commit 1\n";
// New files are ".<file>.new-<random>" and the kept old score is
// ".tavrec6.txt.old-<random>": hidden, and known again after a crash.
constexpr char kTemporaryMark[] = ".new-";
constexpr char kBackupMark[] = ".old-";
constexpr int kConsistentReadTries = 5;

QByteArray nativeName(const char16_t *name)
{
    return QFile::encodeName(QString::fromUtf16(name));
}

QByteArray scoreName() { return nativeName(kScoreFileName); }
QByteArray nameName() { return nativeName(kNameFileName); }
QByteArray commitName() { return nativeName(kCommitFileName); }
QByteArray temporaryPrefix(const QByteArray &name) { return '.' + name + kTemporaryMark; }
QByteArray backupPrefix() { return '.' + scoreName() + kBackupMark; }

QByteArray randomName(const QByteArray &prefix)
{
    return prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

QByteArray lineOf(const QString &text)
{
    return platform::encodeStoredText(text) + "\r\n";
}

void warn(const QString &subject, const QString &reason)
{
    std::fprintf(stderr, "quorvella: %s: %s\n", qPrintable(subject), qPrintable(reason));
}

void warn(const QString &subject, int error)
{
    warn(subject, QString::fromLocal8Bit(std::strerror(error)));
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

    // 0 or the reason; a file system that cannot sync a directory (EINVAL) counts as synced.
    int sync() const { return ::fsync(fd()) == 0 || errno == EINVAL ? 0 : errno; }

    // The file a name of the directory stands for (a link itself, never what it points to).
    bool statName(const QByteArray &name, struct stat &info) const
    {
        return ::fstatat(fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    }

    bool sameFile(const QByteArray &a, const QByteArray &b) const
    {
        struct stat first {};
        struct stat second {};
        return statName(a, first) && statName(b, second) && sameInode(first, second);
    }

    void rename(const QByteArray &from, const QByteArray &to, const QString &subject) const
    {
        if (::renameat(fd(), from.constData(), fd(), to.constData()) != 0)
            throwFileError(subject, errno);
    }

    void removeQuietly(const QByteArray &name) const
    {
        if (!name.isEmpty())
            ::unlinkat(fd(), name.constData(), 0);
    }

private:
    QByteArray m_path;
    Descriptor m_fd;
};

// Writes bytes as a new file named prefix and a random part, synced; returns its name.
QByteArray writeNewFile(const Directory &dir, const QByteArray &prefix, const QByteArray &bytes,
                        const QString &subject)
{
    QByteArray name;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        name = randomName(prefix);
        fd = platform::createExclusive(dir.fd(), name.constData(), O_WRONLY, platform::kSharedFileMode);
        if (fd < 0 && !(errno == EEXIST && attempt < 16))
            throwFileError(subject, errno);
    }
    Descriptor file(fd);
    try {
        platform::writeAll(fd, bytes, subject);
        if (::fsync(fd) != 0)
            throwFileError(subject, errno);
        if (::close(file.release()) != 0 && errno != EINTR)
            throwFileError(subject, errno);
    } catch (...) {
        dir.removeQuietly(name);
        throw;
    }
    return name;
}

// The exclusive lock on the record, tried without blocking again and again
// until patience runs out; an invalid descriptor when it stayed taken.
// Opening the lock file read-write is the test that the player may write the record.
Descriptor takeLock(const Directory &dir, const LockPause &pause, std::chrono::milliseconds patience)
{
    const QByteArray name = nativeName(kLockFileName);
    const QString path = dir.show(name);
    int fd = platform::createExclusive(dir.fd(), name.constData(), O_RDWR, kLockFileMode);
    if (fd < 0 && errno == EEXIST)
        fd = platform::openNoFollow(dir.fd(), name.constData(), O_RDWR);
    if (fd < 0)
        throwFileError(path, errno);
    Descriptor lock(fd);
    platform::requireRegularFile(fd, path);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return lock;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            throwFileError(path, errno);
        if (waited.elapsed() >= patience.count())
            return {};
        pause(kLockRetry);
    }
}

// What a commit puts in place. Its file holds the new pair itself, so that
// whoever finds it can write the pair again from it.
struct Commit {
    QByteArray backup;     // the old score file's second name; empty when there was none
    QByteArray scoreBytes; // the new files' whole contents
    QByteArray nameBytes;
};

QByteArray serialise(const Commit &commit)
{
    return kCommitMagic + commit.backup + '\n' + QByteArray::number(commit.scoreBytes.size()) + '\n'
           + commit.scoreBytes + QByteArray::number(commit.nameBytes.size()) + '\n' + commit.nameBytes;
}

std::optional<Commit> parse(const QByteArray &bytes)
{
    if (!bytes.startsWith(kCommitMagic))
        return std::nullopt;
    qsizetype at = qsizetype(std::strlen(kCommitMagic));
    const auto line = [&]() -> std::optional<QByteArray> {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        QByteArray text = bytes.mid(at, end - at);
        at = end + 1;
        return text;
    };
    const auto block = [&]() -> std::optional<QByteArray> {
        const std::optional<QByteArray> length = line();
        bool ok = false;
        const qsizetype size = length ? qsizetype(length->toLongLong(&ok)) : -1;
        if (!ok || size < 0 || size > bytes.size() - at)
            return std::nullopt;
        QByteArray data = bytes.mid(at, size);
        at += size;
        return data;
    };
    Commit commit;
    const std::optional<QByteArray> backup = line();
    // Only a backup of ours, in the record directory, may ever go back in place.
    if (!backup || (!backup->isEmpty() && (!backup->startsWith(backupPrefix()) || backup->contains('/'))))
        return std::nullopt;
    commit.backup = *backup;
    const std::optional<QByteArray> score = block();
    const std::optional<QByteArray> name = score ? block() : std::nullopt;
    if (!name || at != bytes.size())
        return std::nullopt;
    commit.scoreBytes = *score;
    commit.nameBytes = *name;
    return commit;
}

struct PendingCommit {
    bool present = false;
    std::optional<Commit> commit; // empty for a commit file that is none of ours
};

PendingCommit findCommit(const Directory &dir)
{
    const QByteArray name = commitName();
    const Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    if (!file.isValid())
        return {errno != ENOENT, std::nullopt};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kCommitFileLimit)
        return {true, std::nullopt};
    return {true, parse(platform::readUpTo(file.get(), kCommitFileLimit, dir.show(name)))};
}

void writeCommitFile(const Directory &dir, const Commit &commit)
{
    const QByteArray name = commitName();
    const QByteArray temporary = writeNewFile(dir, temporaryPrefix(name), serialise(commit), dir.show(name));
    if (::renameat(dir.fd(), temporary.constData(), dir.fd(), name.constData()) != 0) {
        const int error = errno;
        dir.removeQuietly(temporary);
        throwFileError(dir.show(name), error);
    }
    if (const int error = dir.sync()) {
        dir.removeQuietly(name);
        throwFileError(dir.show(), error);
    }
}

// The commit is done or undone: its file goes first, then the backup.
void dropCommit(const Directory &dir, const Commit &commit)
{
    const QByteArray name = commitName();
    if (::unlinkat(dir.fd(), name.constData(), 0) != 0 && errno != ENOENT) {
        warn(dir.show(name), errno);
        return; // the next one finishes it again, and may need the backup for that
    }
    dir.removeQuietly(commit.backup);
    if (const int error = dir.sync())
        warn(dir.show(), error);
}

// Puts the old score back where a commit cannot be finished. The backup goes
// over the score file under a new name of its own, so that it stays until
// the commit file is gone.
void undoCommit(const Directory &dir, const Commit &commit)
{
    const QByteArray score = scoreName();
    if (commit.backup.isEmpty()) {
        if (::unlinkat(dir.fd(), score.constData(), 0) != 0 && errno != ENOENT)
            throwFileError(dir.show(score), errno);
    } else if (!dir.sameFile(commit.backup, score)) {
        const QByteArray restoring = randomName(temporaryPrefix(score));
        if (::linkat(dir.fd(), commit.backup.constData(), dir.fd(), restoring.constData(), 0) != 0)
            throwFileError(dir.show(score), errno);
        if (::renameat(dir.fd(), restoring.constData(), dir.fd(), score.constData()) != 0) {
            const int error = errno;
            dir.removeQuietly(restoring);
            throwFileError(dir.show(score), error);
        }
    }
    dropCommit(dir, commit);
}

// The two new files, when they are written already.
struct NewFiles {
    QByteArray score;
    QByteArray name;
};

// Renames both new files into place, score first, or undoes the commit and
// throws. Once it returns, the new pair is in place.
void finishCommit(const Directory &dir, const Commit &commit, NewFiles files)
{
    const QByteArray score = scoreName();
    const QByteArray name = nameName();
    try {
        if (files.score.isEmpty())
            files.score = writeNewFile(dir, temporaryPrefix(score), commit.scoreBytes, dir.show(score));
        if (files.name.isEmpty())
            files.name = writeNewFile(dir, temporaryPrefix(name), commit.nameBytes, dir.show(name));
        dir.rename(files.score, score, dir.show(score));
        files.score.clear();
        dir.rename(files.name, name, dir.show(name));
        files.name.clear();
    } catch (const platform::RuntimeError &) {
        dir.removeQuietly(files.score);
        dir.removeQuietly(files.name);
        try {
            undoCommit(dir, commit);
        } catch (const platform::RuntimeError &undo) {
            // The commit file stays, and the next one to take the lock finishes it.
            warn(undo.subject(), undo.reason());
        }
        throw;
    }
    // The new record is in place: from here a failure is only worth a line on stderr.
    if (const int error = dir.sync()) {
        warn(dir.show(), error); // the commit file stays, so the next one puts the pair in place again
        return;
    }
    dropCommit(dir, commit);
}

// Finishes (or undoes) what an interrupted save left; throws when neither worked.
void finishPending(const Directory &dir, const PendingCommit &pending)
{
    if (!pending.present)
        return;
    if (!pending.commit) {
        const QByteArray name = commitName();
        warn(dir.show(name), QStringLiteral("not a commit of this game; removed"));
        if (::unlinkat(dir.fd(), name.constData(), 0) != 0 && errno != ENOENT)
            throwFileError(dir.show(name), errno);
        return;
    }
    finishCommit(dir, *pending.commit, {});
}

// Files a crashed save left behind. Called under the lock with no commit
// pending, so none of them belongs to a save in progress; one we may not
// remove just stays.
void removeLeftovers(const Directory &dir)
{
    const int listFd = platform::openNoFollow(dir.fd(), ".", O_RDONLY | O_DIRECTORY);
    if (listFd < 0)
        return;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return;
    }
    const QByteArray prefixes[] = {temporaryPrefix(scoreName()), temporaryPrefix(nameName()),
                                   temporaryPrefix(commitName()), backupPrefix()};
    std::vector<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        for (const QByteArray &prefix : prefixes)
            if (name.startsWith(prefix))
                leftovers.push_back(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : leftovers)
        dir.removeQuietly(name);
}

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
}

// A second name for the old score file, kept until the commit is done; empty
// when there is no score file.
QByteArray keepOldScore(const Directory &dir)
{
    const QByteArray score = scoreName();
    const QByteArray backup = randomName(backupPrefix());
    if (::linkat(dir.fd(), score.constData(), dir.fd(), backup.constData(), 0) == 0)
        return backup;
    if (errno == ENOENT)
        return {};
    throwFileError(dir.show(score), errno);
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

// Creates the file, empty, when it is absent; an existing one must open for
// appending, as it would to be written.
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
}

// One record file as read, with the file it was read from still open.
struct ReadFile {
    QByteArray bytes;
    Descriptor fd;

    bool stillNamed(const Directory &dir, const QByteArray &name) const
    {
        struct stat open {};
        struct stat named {};
        return ::fstat(fd.get(), &open) == 0 && dir.statName(name, named) && sameInode(open, named);
    }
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

StoredRecord decoded(const QByteArray &score, const QByteArray &holder)
{
    return {platform::decodeStoredText(score), platform::decodeStoredText(holder)};
}

// Reads the pair without the lock. A commit still pending (one nobody could
// finish) gives the pair it commits; otherwise both files are read, and read
// again when a save replaced either meanwhile, so that the two belong together.
StoredRecord readRecord(const Directory &dir)
{
    for (int attempt = 1;; ++attempt) {
        const PendingCommit pending = findCommit(dir);
        if (pending.commit)
            return decoded(pending.commit->scoreBytes, pending.commit->nameBytes);
        const ReadFile score = readRecordFile(dir, scoreName());
        const ReadFile name = readRecordFile(dir, nameName());
        const bool whole = !findCommit(dir).present && score.stillNamed(dir, scoreName())
                           && name.stillNamed(dir, nameName());
        if (whole || attempt == kConsistentReadTries)
            return decoded(score.bytes, name.bytes);
    }
}

} // namespace

FileRecordStore::FileRecordStore(RecordDirectory &directory, LockPause pause)
    : m_directory(directory),
      m_pause(pause ? std::move(pause) : LockPause(platform::pauseKeepingWindowsPainted))
{
}

StoredRecord FileRecordStore::load()
{
    m_dir = m_directory.path();
    const Directory dir(m_dir);
    ensureRecordFile(dir, scoreName());
    ensureRecordFile(dir, nameName());
    if (findCommit(dir).present) {
        // Only a player who may write the record can finish a save; anyone else
        // reads the pair the pending commit gives. One try: whoever holds the
        // lock finishes the commit itself, and start-up must not wait.
        try {
            const Descriptor lock = takeLock(dir, m_pause, std::chrono::milliseconds{0});
            if (lock.isValid())
                finishPending(dir, findCommit(dir));
        } catch (const platform::RuntimeError &error) {
            warn(error.subject(), error.reason());
        }
    }
    return readRecord(dir);
}

SaveResult FileRecordStore::save(const QString &scoreText, const QString &holderName)
{
    if (m_dir.isEmpty())
        m_dir = m_directory.path();
    const Directory dir(m_dir);
    const Descriptor lock = takeLock(dir, m_pause, kLockPatience);
    if (!lock.isValid())
        return SaveResult::Busy;
    finishPending(dir, findCommit(dir));
    // Another copy of the game may have stored a higher score since ours read it.
    if (!beatsRecord(readStoredScore(dir), scoreText))
        return SaveResult::Kept;
    removeLeftovers(dir);
    // Everything that would stop a rename for good is checked before the first one.
    requireReplaceable(dir, scoreName());
    requireReplaceable(dir, nameName());

    const Commit commit{keepOldScore(dir), lineOf(scoreText), lineOf(holderName)};
    NewFiles files;
    try {
        files.score = writeNewFile(dir, temporaryPrefix(scoreName()), commit.scoreBytes, dir.show(scoreName()));
        files.name = writeNewFile(dir, temporaryPrefix(nameName()), commit.nameBytes, dir.show(nameName()));
        writeCommitFile(dir, commit);
    } catch (const platform::RuntimeError &) {
        dir.removeQuietly(files.score);
        dir.removeQuietly(files.name);
        dir.removeQuietly(commit.backup);
        throw;
    }
    finishCommit(dir, commit, files);
    return SaveResult::Saved;
}

} // namespace records
