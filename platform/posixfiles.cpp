/*
 * Wraps system calls on descriptors so that an interrupted open, read or write is retried inside.
 * The two functions that open return -1 and leave errno to the caller; checking, reading and
 * writing throw through throwFileError instead.
 */
#include "platform/posixfiles.h"

#include "platform/numbers.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

[[noreturn]] void throwFileError(const QString &path, int errorNumber)
{
    throwFileError(path, QString::fromLocal8Bit(std::strerror(errorNumber)));
}

[[noreturn]] void throwFileError(const QString &path, const QString &reason)
{
    throw RuntimeError(RuntimeError::Kind::File, path, reason);
}

void Descriptor::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 here, a second reset or the destructor closes nothing; the old number may by then
    // belong to another file.
    m_fd = -1;
}

int openNoFollow(int dirFd, const char *name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int createExclusive(int dirFd, const char *name, int flags, mode_t mode)
{
    const int fd = openNoFollow(dirFd, name, flags | O_CREAT | O_EXCL, mode);
    // The umask may have cut the mode given to openat, so fchmod sets it in full.
    if (fd < 0 || ::fchmod(fd, mode) == 0)
        return fd;
    // unlinkat and close may change errno, and the caller needs the reason fchmod gave.
    const int error = errno;
    ::unlinkat(dirFd, name, 0);
    ::close(fd);
    errno = error;
    return -1;
}

void requireRegularFile(int fd, const QString &path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throwFileError(path, errno);
    if (S_ISDIR(info.st_mode))
        throwFileError(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        throwFileError(path, QString::fromUtf16(kNotARegularFile));
}

QByteArray readUpTo(int fd, qint64 limit, const QString &path)
{
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        // Asking only for what is left keeps the result within limit; a longer file yields just
        // its first part.
        const auto wanted = std::min<qint64>(qint64(sizeof buffer), limit - bytes.size());
        const ssize_t n = ::read(fd, buffer, size_t(wanted));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(path, errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO is reported for it.
        if (n <= 0)
            throwFileError(path, n < 0 ? errno : EIO);
        done += n;
    }
}

} // namespace platform
