/*
 * Picks the directory the record lives in and works out which write bits of a file's mode apply to
 * this process. The resolver tries its candidates in turn, and makePath creates a chosen one that
 * is absent. The permission half stands apart: writerClassOf compares the effective ids with a
 * file's owner and group, and modeLetsWrite tests the bits for such a class. Nothing is cached
 * between calls.
 */
#include "records/recordfiles.h"

#include "platform/posixfiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

QByteArray withTrailingSlash(const QByteArray &path)
{
    return path.endsWith('/') ? path : path + '/';
}

QByteArray joinPath(QByteArray base, const QByteArray &relative)
{
    // A base of "/" is chopped to nothing and still gives "/.local/state", without a doubled
    // slash.
    while (base.endsWith('/'))
        base.chop(1);
    return base + '/' + relative;
}

bool isDirectory(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Like mkdir -p, but failing with the system's reason (QDir::mkpath gives none).
void makePath(const QByteArray &dir)
{
    if (isDirectory(dir))
        return;
    // Makes one prefix per slash, searching from the second byte to skip the root: "/a/b/" tries
    // "/a", then "/a/b", and stops because nothing follows the last slash.
    for (qsizetype end = dir.indexOf('/', 1); ; end = dir.indexOf('/', end + 1)) {
        const QByteArray prefix = end < 0 ? dir : dir.left(end);
        if (!prefix.isEmpty() && !prefix.endsWith('/') && ::mkdir(prefix.constData(), 0777) != 0) {
            const int error = errno;
            if (error != EEXIST)
                platform::throwFileError(displayPath(dir), error);
            // EEXIST also comes when another process has just made the directory, which is fine; a
            // plain file in the way is not.
            if (!isDirectory(prefix))
                platform::throwFileError(displayPath(dir), ENOTDIR);
        }
        if (end < 0 || end + 1 >= dir.size())
            return;
    }
}

// Effective ids decide: a game installed setgid to the group of a shared
// directory may write there although the player alone could not.
bool isWritableDirectory(const QByteArray &dir)
{
    return isDirectory(dir) && ::faccessat(AT_FDCWD, dir.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

} // namespace

QByteArray resolveRecordDirectory(const QByteArray &overrideDir, const QByteArray &machineDir,
                                  const QByteArray &stateHome, const QByteArray &home)
{
    if (!overrideDir.isEmpty()) {
        const QByteArray dir = withTrailingSlash(overrideDir);
        makePath(dir);
        return dir;
    }
    // An unusable machine directory is passed over silently, whereas an override that cannot be
    // made throws above instead of sending the record elsewhere.
    if (!machineDir.isEmpty() && isWritableDirectory(machineDir))
        return withTrailingSlash(machineDir);
    // A relative $XDG_STATE_HOME is invalid and ignored.
    const QByteArray base = stateHome.startsWith('/') ? stateHome : joinPath(home, ".local/state");
    const QByteArray dir = withTrailingSlash(joinPath(base, "quorvella"));
    makePath(dir);
    return dir;
}

QByteArray SystemRecordDirectory::path()
{
    const QByteArray home = qgetenv("HOME");
    return resolveRecordDirectory(qgetenv("QUORVELLA_RECORD_DIR"), QByteArray(QUORVELLA_MACHINE_RECORD_DIR),
                                  qgetenv("XDG_STATE_HOME"),
                                  home.isEmpty() ? QFile::encodeName(QDir::homePath()) : home);
}

bool modeLetsWrite(mode_t mode, WriterClass writer)
{
    switch (writer) {
    case WriterClass::Owner:
        return mode & S_IWUSR;
    case WriterClass::Group:
        return mode & S_IWGRP;
    case WriterClass::Other:
        return mode & S_IWOTH;
    case WriterClass::Root:
        break;
    }
    return mode & (S_IWUSR | S_IWGRP | S_IWOTH);
}

bool inSupplementaryGroups(gid_t group)
{
    // A size of 0 only asks for the count. Should the second call fail, got is -1 and the loop
    // finds no group.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == group)
            return true;
    return false;
}

WriterClass writerClassOf(uid_t owner, gid_t group)
{
    const uid_t user = ::geteuid();
    if (user == 0)
        return WriterClass::Root;
    // The order matters: the system judges an owner by the owner's bits alone, even where the
    // group's would grant more.
    if (user == owner)
        return WriterClass::Owner;
    if (::getegid() == group || inSupplementaryGroups(group))
        return WriterClass::Group;
    return WriterClass::Other;
}

} // namespace records
