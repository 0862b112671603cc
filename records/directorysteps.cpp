/*
 * Puts new bytes in place of a file by writing them under a temporary name and renaming.
 * replaceFile drives the steps: createFixed frees and remakes the temporary, writeSynced fills it
 * and returns its identity, and the rename follows only if the name still has that identity. Work
 * on names goes through the one descriptor Directory holds, so it stays in the same directory even
 * if the path later leads elsewhere.
 */
#include "records/directorysteps.h"

#include "records/recordfiles.h"
#include "records/recordnames.h"
#include "records/recordstore.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace records::detail {

using platform::Descriptor;
using platform::throwFileError;

Directory::Directory(const QByteArray &path)
    : m_path(path), m_fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
{
    if (!m_fd.isValid())
        throwFileError(displayPath(path), errno);
}

QString Directory::show() const
{
    return displayPath(m_path);
}

// The name is joined without a separator, so the path is expected to end in a slash.
QString Directory::show(const QByteArray &name) const
{
    return displayPath(m_path + name);
}

void Directory::sync() const
{
    if (::fsync(fd()) != 0 && errno != EINVAL)
        throwFileError(show(), errno);
}

bool Directory::statName(const QByteArray &name, struct stat &info) const
{
    return ::fstatat(fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Directory::names(const QByteArray &name, int openFd) const
{
    struct stat open {};
    return ::fstat(openFd, &open) == 0 && names(name, open);
}

bool Directory::names(const QByteArray &name, const struct stat &file) const
{
    struct stat named {};
    return statName(name, named) && sameInode(file, named);
}

bool Directory::has(const QByteArray &name) const
{
    struct stat info {};
    // errno counts only when the look failed: ENOENT means absent, while EACCES, say, still
    // reports something there.
    return statName(name, info) || errno != ENOENT;
}

int Directory::remove(const QByteArray &name) const
{
    return ::unlinkat(fd(), name.constData(), 0) == 0 || errno == ENOENT ? 0 : errno;
}

void Directory::rename(const QByteArray &from, const QByteArray &to, const QString &subject) const
{
    if (::renameat(fd(), from.constData(), fd(), to.constData()) != 0)
        throwFileError(subject, errno);
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool deniesNewFiles(int error)
{
    return error == EACCES || error == EPERM;
}

bool madeByUs(const struct stat &file)
{
    return file.st_uid == ::geteuid();
}

int clearFixed(const Directory &dir, const QByteArray &name)
{
    // The reason is kept in a variable because statName below may overwrite errno.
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

int createFixed(const Directory &dir, const QByteArray &name, mode_t mode)
{
    if (const int error = clearFixed(dir, name)) {
        // clearFixed may have left a different errno behind, so the reason it returned is put back
        // for the caller.
        errno = error;
        return -1;
    }
    return platform::createExclusive(dir.fd(), name.constData(), O_WRONLY, mode);
}

struct stat writeSynced(Descriptor file, const QByteArray &bytes, const QString &subject)
{
    platform::writeAll(file.get(), bytes, subject);
    struct stat info {};
    if (::fsync(file.get()) != 0 || ::fstat(file.get(), &info) != 0)
        throwFileError(subject, errno);
    // release() gives up ownership before the close, so the destructor cannot close the same
    // number again. On Linux the descriptor is already freed when close reports EINTR, so that
    // counts as closed.
    if (::close(file.release()) != 0 && errno != EINTR)
        throwFileError(subject, errno);
    return info;
}

bool replaceFile(const Directory &dir, const QByteArray &name, const QByteArray &bytes,
                 const std::function<bool()> &mayGoOn)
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
    // A different file under the temporary name must not be renamed into place. ESTALE reports it,
    // and the file stays until a later createFixed clears the name.
    if (!sameInode(written, named))
        throwFileError(subject, ESTALE);
    // Asked after the write and sync, right before the rename, so that the answer is as fresh as
    // it can be.
    if (!mayGoOn()) {
        dir.remove(temporary);
        return false;
    }
    dir.rename(temporary, name, subject);
    return true;
}

void warn(const QString &subject, const QString &reason)
{
    std::fprintf(stderr, "quorvella: %s: %s\n", qPrintable(subject), qPrintable(reason));
}

void warn(const platform::RuntimeError &error)
{
    warn(error.subject(), error.reason());
}

} // namespace records::detail
