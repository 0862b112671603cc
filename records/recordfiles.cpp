#include "records/recordfiles.h"

#include "clock/recordcheck.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/textfiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace records {

namespace {

// Group-writable, so that every player of a shared directory can replace the record.
constexpr mode_t kSharedFileMode = 0664;

// Temporary files are ".<record file>.new-<random>": hidden, and known again
// after a crash so the next save can clear them away.
constexpr char kTemporaryMark[] = ".new-";

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

QString inDirectory(const QString &dir, const char16_t *name)
{
    QString path = dir;
    path += QStringView(name);
    return path;
}

QByteArray nativeName(const char16_t *name)
{
    return QFile::encodeName(QStringView(name).toString());
}

QByteArray temporaryPrefix(const QByteArray &name)
{
    return '.' + name + kTemporaryMark;
}

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QString joinPath(QString base, QStringView relative)
{
    while (base.endsWith(u'/'))
        base.chop(1);
    base += u'/';
    base += relative;
    return base;
}

bool isDirectory(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Like mkdir -p, but failing with the system's reason (QDir::mkpath gives none).
void makePath(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    if (isDirectory(native))
        return;
    for (qsizetype end = native.indexOf('/', 1); ; end = native.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? native : native.left(end);
        if (!prefix.isEmpty() && !prefix.endsWith('/') && ::mkdir(prefix.constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST)
                platform::throwFileError(dir, error);
            if (!isDirectory(prefix))
                platform::throwFileError(dir, ENOTDIR);
        }
        if (end < 0 || end + 1 >= native.size())
            return;
    }
}

// Effective ids decide: a game installed setgid to the group of a shared
// directory may write there although the player alone could not.
bool isWritableDirectory(const QString &dir)
{
    const QByteArray native = QFile::encodeName(dir);
    return isDirectory(native) && ::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A record directory path ends in "/", so a directory that is itself a link
// (an administrator's choice) is still followed; the names inside are not.
int openDirectory(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        platform::throwFileError(dir, errno);
    return fd;
}

int openAt(int dirFd, const QByteArray &name, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::openat(dirFd, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Anything but a regular file in place of ours is refused: a FIFO would
// block the game and a device is nobody's record.
void requireRegularFile(int fd, const QString &path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        platform::throwFileError(path, errno);
    if (!S_ISREG(info.st_mode))
        platform::throwFileError(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
}

// The exclusive lock on the record directory, held while it lives.
class RecordLock {
public:
    RecordLock(int dirFd, const QString &recordDir)
    {
        const QString path = inDirectory(recordDir, kLockFileName);
        m_fd = openLockFile(dirFd, nativeName(kLockFileName));
        if (m_fd < 0)
            platform::throwFileError(path, errno);
        Descriptor guard(m_fd);
        requireRegularFile(m_fd, path);
        int result;
        do {
            result = ::flock(m_fd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0)
            platform::throwFileError(path, errno);
        guard.release();
    }
    ~RecordLock() { ::close(m_fd); } // closing releases the lock
    RecordLock(const RecordLock &) = delete;
    RecordLock &operator=(const RecordLock &) = delete;

private:
    // Read-write where we may (an exclusive flock over NFS needs it), read-only
    // for a lock file another player made without group write. O_NONBLOCK keeps
    // a FIFO planted in its place from hanging the game.
    static int openLockFile(int dirFd, const QByteArray &name)
    {
        const int flags = O_RDWR | O_NONBLOCK;
        int fd = openAt(dirFd, name, flags | O_CREAT | O_EXCL, kSharedFileMode);
        if (fd >= 0) {
            ::fchmod(fd, kSharedFileMode);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = openAt(dirFd, name, flags);
        if (fd < 0 && errno == EACCES)
            fd = openAt(dirFd, name, O_RDONLY | O_NONBLOCK);
        return fd;
    }

    int m_fd = -1;
};

// The stored score; "" when there is none. A link in place of the score file
// is not our record, and reading through it could let any file decide.
QString readStoredScore(int dirFd, const QString &recordDir)
{
    const QString path = inDirectory(recordDir, kScoreFileName);
    const Descriptor file(openAt(dirFd, nativeName(kScoreFileName), O_RDONLY | O_NONBLOCK));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return {};
        platform::throwFileError(path, errno);
    }
    requireRegularFile(file.get(), path);
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            platform::throwFileError(path, errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return platform::decodeStoredText(bytes);
}

// Temporary files a crashed save left behind. Called under the lock, so none
// of them belongs to a save in progress; one we may not remove just stays.
void removeLeftoverTemporaries(int dirFd)
{
    const int listFd = openAt(dirFd, QByteArrayLiteral("."), O_RDONLY | O_DIRECTORY);
    if (listFd < 0)
        return;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return;
    }
    const QByteArray prefixes[] = {temporaryPrefix(nativeName(kScoreFileName)),
                                   temporaryPrefix(nativeName(kNameFileName))};
    std::vector<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        for (const QByteArray &prefix : prefixes)
            if (name.startsWith(prefix))
                leftovers.push_back(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : leftovers)
        ::unlinkat(dirFd, name.constData(), 0);
}

void closeQuietly(platform::TextFiles &files, qint16 fileNumber)
{
    try {
        files.close(fileNumber);
    } catch (const platform::RuntimeError &) {
        // The first failure is the one worth reporting.
    }
}

} // namespace

QString resolveRecordDirectory(const QString &overrideDir, const QString &machineDir,
                               const QString &stateHome, const QString &home)
{
    if (!overrideDir.isEmpty()) {
        const QString dir = withTrailingSlash(overrideDir);
        makePath(dir);
        return dir;
    }
    if (!machineDir.isEmpty() && isWritableDirectory(machineDir))
        return withTrailingSlash(machineDir);
    // A relative $XDG_STATE_HOME is invalid and ignored.
    const QString base = stateHome.startsWith(u'/') ? stateHome : joinPath(home, u".local/state");
    const QString dir = withTrailingSlash(joinPath(base, u"quorvella"));
    makePath(dir);
    return dir;
}

QString SystemRecordDirectory::path()
{
    return resolveRecordDirectory(qEnvironmentVariable("QUORVELLA_RECORD_DIR"),
                                  QString::fromUtf8(QUORVELLA_MACHINE_RECORD_DIR),
                                  qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

void ensureRecordFiles(platform::TextFiles &files, const QString &recordDir, qint16 &fileNum)
{
    fileNum = files.freeFile();
    files.open(inDirectory(recordDir, kScoreFileName), fileNum, platform::OpenMode::Append);
    files.close(fileNum);
    files.open(inDirectory(recordDir, kNameFileName), fileNum, platform::OpenMode::Append);
    files.close(fileNum);
}

QString readWholeFile(platform::TextFiles &files, const QString &path)
{
    const qint16 fileNumber = files.freeFile();
    files.open(path, fileNumber, platform::OpenMode::Input);
    QString text;
    try {
        text = files.read(files.length(fileNumber), fileNumber);
    } catch (...) {
        closeQuietly(files, fileNumber);
        throw;
    }
    files.close(fileNumber);
    return text;
}

bool saveRecord(platform::TextFiles &files, const QString &recordDir, const QString &scoreText,
                const QString &holderName, qint16 &fileNum)
{
    const Descriptor dir(openDirectory(recordDir));
    const RecordLock lock(dir.get(), recordDir);
    fileNum = files.freeFile();
    // Another copy of the game may have stored a higher score since ours read it.
    if (!recordcheck::beatsRecord(readStoredScore(dir.get(), recordDir), scoreText))
        return false;
    removeLeftoverTemporaries(dir.get());
    RecordWriter writer(recordDir);
    writer.prepare(files, scoreText, holderName, fileNum);
    writer.commit();
    return true;
}

RecordWriter::RecordWriter(const QString &recordDir)
    : m_dir(recordDir),
      m_dirFd(openDirectory(recordDir)),
      m_files{Replacement{inDirectory(recordDir, kScoreFileName), nativeName(kScoreFileName), {}},
              Replacement{inDirectory(recordDir, kNameFileName), nativeName(kNameFileName), {}}}
{
}

RecordWriter::~RecordWriter()
{
    for (const Replacement &file : m_files)
        if (!file.temporary.isEmpty())
            ::unlinkat(m_dirFd, file.temporary.constData(), 0);
    ::close(m_dirFd);
}

void RecordWriter::prepare(platform::TextFiles &files, const QString &scoreText,
                           const QString &holderName, qint16 &fileNum)
{
    Q_ASSERT(!m_prepared);
    // Everything that could stop a rename is checked before the first one, so
    // that the score is never replaced without its holder's name.
    for (const Replacement &file : m_files) {
        struct stat info {};
        if (::fstatat(m_dirFd, file.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            platform::throwFileError(file.target, errno);
        }
        if (S_ISDIR(info.st_mode))
            platform::throwFileError(file.target, EISDIR);
        if (S_ISREG(info.st_mode)
            && ::faccessat(m_dirFd, file.name.constData(), W_OK, AT_EACCESS) != 0)
            platform::throwFileError(file.target, errno);
    }

    const QString texts[] = {scoreText, holderName};
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        Replacement &file = m_files[i];
        fileNum = files.freeFile();
        const QByteArray bytes = platform::encodeStoredText(texts[i]) + "\r\n";
        int fd = -1;
        QByteArray temporary;
        for (int attempt = 0; fd < 0; ++attempt) {
            temporary = temporaryPrefix(file.name)
                        + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
            fd = openAt(m_dirFd, temporary, O_WRONLY | O_CREAT | O_EXCL, kSharedFileMode);
            if (fd < 0 && !(errno == EEXIST && attempt < 16))
                platform::throwFileError(file.target, errno);
        }
        file.temporary = temporary; // from here the destructor removes it
        Descriptor output(fd);
        if (::fchmod(fd, kSharedFileMode) != 0)
            platform::throwFileError(file.target, errno);
        platform::writeAll(fd, bytes, file.target);
        if (::fsync(fd) != 0)
            platform::throwFileError(file.target, errno);
        if (::close(output.release()) != 0 && errno != EINTR)
            platform::throwFileError(file.target, errno);
    }
    m_prepared = true;
}

void RecordWriter::commit()
{
    Q_ASSERT(m_prepared);
    for (Replacement &file : m_files) {
        if (::renameat(m_dirFd, file.temporary.constData(), m_dirFd, file.name.constData()) != 0)
            platform::throwFileError(file.target, errno);
        file.temporary.clear();
    }
    // EINVAL: a file system that cannot sync a directory; the renames stand.
    if (::fsync(m_dirFd) != 0 && errno != EINVAL)
        platform::throwFileError(m_dir, errno);
    m_prepared = false;
}

} // namespace records
