/*
 * Tests ahead of a save whether a record file can be written or renamed over, and does the write
 * in place for directories that take no new file. Each function works on names relative to the
 * open directory and throws at the first obstacle, so a plain return means that none was found. No
 * answer is stored, so a caller has to ask again under the lock for each save.
 */
#include "records/writechecks.h"

#include "records/recordfiles.h"

#include "platform/posixfiles.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records::detail {

namespace {

using platform::Descriptor;
using platform::throwFileError;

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
    // In a sticky directory only root, the file's owner and the directory's owner may replace a
    // name: user 1001 is kept from a file of user 1002 in root's directory, but not from one of
    // their own.
    return ::fstat(dir.fd(), &directory) == 0 && (directory.st_mode & S_ISVTX) && user != 0
           && user != file.st_uid && user != directory.st_uid;
}

} // namespace

void requireWritable(const Directory &dir, const QByteArray &name)
{
    const QString path = dir.show(name);
    int fd = platform::createExclusive(dir.fd(), name.constData(), O_WRONLY, platform::kSharedFileMode);
    // The exclusive create comes first so that an existing file is never truncated. Only EEXIST
    // leads on to the second open; another failure keeps its errno for the report below.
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
    // Root's open succeeds whatever the mode bits say, so they are checked separately, on the
    // descriptor just opened rather than on the name.
    if (!modeLetsWrite(info.st_mode, writerClassOf(info.st_uid, info.st_gid)))
        throwFileError(path, EACCES);
}

void requireReplaceable(const Directory &dir, const QByteArray &name)
{
    const QString path = dir.show(name);
    struct stat info {};
    if (!dir.statName(name, info)) {
        // An absent file stops nothing: the rename will simply create the name.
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
    // A rename does not ask for write permission on the file it replaces, so these two obstacles
    // can remain even where the mode bits allow writing.
    if (stickyForbids(dir, info) || isPinned(dir, name))
        throwFileError(path, EPERM);
}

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
    // The open does not truncate, so a shorter text leaves a tail: "Ada" over "Bruno" reads
    // "Adano" until the file is cut to 3 bytes.
    if (::ftruncate(file.get(), bytes.size()) != 0 || ::fsync(file.get()) != 0)
        throwFileError(path, errno);
}

} // namespace records::detail
