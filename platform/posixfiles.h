#pragma once
// The few POSIX file operations that the record directory and the record
// store build on: opening without following a link, creating with a fixed mode,
// checking for a regular file, reading a bounded prefix and writing in full.
// Every failure is a RuntimeError::File naming the path and the reason.

#include <QByteArray>
#include <QString>

#include <utility>

#include <sys/types.h>

namespace platform {

// Group-writable, so that every player of a shared directory can replace the record.
inline constexpr mode_t kSharedFileMode = 0664;

// The reason given for anything but a regular file in place of a file of ours.
inline constexpr char16_t kNotARegularFile[] = u"non è un file normale";

[[noreturn]] void throwFileError(const QString &path, int errorNumber);
[[noreturn]] void throwFileError(const QString &path, const QString &reason);

// A file descriptor closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset();

private:
    int m_fd = -1;
};

// openat() of name below dirFd (AT_FDCWD for a path), never following a link in
// place of its last component, never blocking on a FIFO, retried on EINTR.
// Returns -1 with errno set on failure.
int openNoFollow(int dirFd, const char *name, int flags, mode_t mode = 0);

// Creates name exclusively and gives it mode whatever the umask. Returns -1
// with errno set on failure (EEXIST when it is there already); a file it could
// not give the mode is removed again.
int createExclusive(int dirFd, const char *name, int flags, mode_t mode);

// Refuses anything but a regular file: a FIFO or socket would block the game,
// a device is nobody's record. A directory gets EISDIR.
void requireRegularFile(int fd, const QString &path);

// Reads from the current place until the end of the file or limit bytes.
QByteArray readUpTo(int fd, qint64 limit, const QString &path);

// Writes all bytes, retrying short writes; a write that writes nothing is an
// error, since retrying it could go on for ever.
void writeAll(int fd, const QByteArray &bytes, const QString &path);

} // namespace platform
