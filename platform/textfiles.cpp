#include "platform/textfiles.h"

#include "platform/codepage.h"
#include "platform/runtime.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kSharedFileMode = 0664;

int openNoFollow(const QByteArray &path, int flags)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_NOFOLLOW | O_CLOEXEC, kSharedFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens for writing; a file this call creates gets the shared mode whatever the umask.
int openForWriting(const QByteArray &path, int flags)
{
    int fd = openNoFollow(path, flags | O_CREAT | O_EXCL);
    if (fd >= 0) {
        ::fchmod(fd, kSharedFileMode);
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    return openNoFollow(path, flags);
}

} // namespace

[[noreturn]] void throwFileError(const QString &path, int errorNumber)
{
    throw RuntimeError(RuntimeError::Kind::File, path,
                       QString::fromLocal8Bit(std::strerror(errorNumber)));
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(path, errno);
        }
        done += n;
    }
}

TextFiles::~TextFiles()
{
    for (auto &[number, open] : m_open)
        ::close(open.fd);
}

qint16 TextFiles::freeFile() const
{
    qint16 number = 1;
    while (m_open.count(number))
        ++number;
    return number;
}

void TextFiles::open(const QString &path, qint16 fileNumber, OpenMode mode)
{
    if (m_open.count(fileNumber))
        throw RuntimeError(RuntimeError::Kind::File, path, QStringLiteral("file number in use"));
    const QByteArray native = path.toLocal8Bit();
    int fd = -1;
    switch (mode) {
    case OpenMode::Input:
        fd = openNoFollow(native, O_RDONLY);
        break;
    case OpenMode::Output:
        fd = openForWriting(native, O_WRONLY);
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
            const int error = errno;
            ::close(fd);
            throwFileError(path, error);
        }
        break;
    case OpenMode::Append:
        fd = openForWriting(native, O_WRONLY | O_APPEND);
        break;
    }
    if (fd < 0)
        throwFileError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : (errno ? errno : EINVAL);
        ::close(fd);
        throwFileError(path, error);
    }
    m_open[fileNumber] = OpenFile{fd, path};
}

const TextFiles::OpenFile &TextFiles::file(qint16 fileNumber) const
{
    const auto found = m_open.find(fileNumber);
    if (found == m_open.end())
        throw RuntimeError(RuntimeError::Kind::File, QString::number(fileNumber),
                           QStringLiteral("bad file number"));
    return found->second;
}

void TextFiles::printLine(qint16 fileNumber, const QString &text)
{
    const OpenFile &open = file(fileNumber);
    writeAll(open.fd, encodeStoredText(text) + "\r\n", open.path);
}

qint64 TextFiles::length(qint16 fileNumber) const
{
    const OpenFile &open = file(fileNumber);
    struct stat info {};
    if (::fstat(open.fd, &info) != 0)
        throwFileError(open.path, errno);
    return info.st_size;
}

QString TextFiles::read(qint64 byteCount, qint16 fileNumber)
{
    const OpenFile &open = file(fileNumber);
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < byteCount) {
        const auto wanted = std::min<qint64>(qint64(sizeof buffer), byteCount - bytes.size());
        const ssize_t n = ::read(open.fd, buffer, size_t(wanted));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwFileError(open.path, errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return decodeStoredText(bytes);
}

void TextFiles::close(qint16 fileNumber)
{
    const auto found = m_open.find(fileNumber);
    if (found == m_open.end())
        return;
    const int fd = found->second.fd;
    const QString path = found->second.path;
    m_open.erase(found);
    if (::close(fd) != 0 && errno != EINTR)
        throwFileError(path, errno);
}

} // namespace platform
