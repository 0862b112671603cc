/*
 * Obtains an exclusive flock in the record directory by polling. Each round opens the file afresh,
 * tries the lock without blocking, then checks that the name still leads to the locked file, since
 * a lock on a removed file keeps nobody out. A descriptor not returned closes with its round,
 * which drops its lock.
 */
#include "records/recordlock.h"

#include "records/recordnames.h"

#include <QElapsedTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace records::detail {

namespace {

using platform::Descriptor;
using platform::throwFileError;

constexpr std::chrono::milliseconds kLockRetry{50};
// Only a player who may write the record can open its lock, so nobody else can hold it.
constexpr mode_t kLockFileMode = 0660;

Descriptor openLockFile(const Directory &dir, QByteArray &name)
{
    name = lockName();
    const QString path = dir.show(name);
    int fd = platform::createExclusive(dir.fd(), name.constData(), O_RDWR, kLockFileMode);
    if (fd < 0 && errno == EEXIST)
        fd = platform::openNoFollow(dir.fd(), name.constData(), O_RDWR);
    // The score file stands in only while no lock file exists. If one exists but refuses to open,
    // falling back would let two copies lock different files.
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

} // namespace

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
        // Tested after the attempt, so a patience of 0 still gets one try.
        if (waited.elapsed() >= patience.count())
            return {};
        if (result != 0)
            pause(kLockRetry);
    }
}

} // namespace records::detail
