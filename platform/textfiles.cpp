/*
 * Maps file numbers to open descriptors, which m_open owns until close() or the destructor closes
 * them. open() enters a number only after the file has passed its checks. Writing, reading and
 * measuring find it through file(), which throws for an unknown number. Text is encoded on its way
 * out and decoded on its way in.
 */
#include "platform/textfiles.h"

#include "platform/codepage.h"
#include "platform/posixfiles.h"
#include "platform/runtime.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens for writing; a file this call creates gets the shared mode whatever the umask.
int openForWriting(const QByteArray &path, int flags)
{
    // Creation is tried first, and only EEXIST leads on to opening the file already there. Any
    // other error goes back with errno intact for open() to report.
    const int fd = createExclusive(AT_FDCWD, path.constData(), flags, kSharedFileMode);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    return openNoFollow(AT_FDCWD, path.constData(), flags);
}

} // namespace

TextFiles::~TextFiles()
{
    // Errors are ignored here because a destructor must not throw; close() reports them.
    for (auto &[number, open] : m_open)
        ::close(open.fd);
}

qint16 TextFiles::freeFile() const
{
    // Nothing is reserved: with 1 and 3 open this gives 2, and gives 2 again until open() takes
    // it.
    qint16 number = 1;
    while (m_open.count(number))
        ++number;
    return number;
}

void TextFiles::open(const QString &path, qint16 fileNumber, OpenMode mode)
{
    if (m_open.count(fileNumber))
        throw RuntimeError(RuntimeError::Kind::File, path, QStringLiteral("file number in use"));
    const QByteArray native = QFile::encodeName(path);
    int fd = -1;
    switch (mode) {
    case OpenMode::Input:
        fd = openNoFollow(AT_FDCWD, native.constData(), O_RDONLY);
        break;
    case OpenMode::Output:
        fd = openForWriting(native, O_WRONLY);
        break;
    case OpenMode::Append:
        fd = openForWriting(native, O_WRONLY | O_APPEND);
        break;
    }
    if (fd < 0)
        throwFileError(path, errno);
    // Holds the descriptor while the steps below may throw; release() then leaves it to m_open.
    Descriptor opened(fd);
    requireRegularFile(fd, path);
    // Emptying waits until the file has passed the check, so one that is refused keeps its
    // content.
    if (mode == OpenMode::Output && ::ftruncate(fd, 0) != 0)
        throwFileError(path, errno);
    opened.release();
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
    const QByteArray bytes = readUpTo(open.fd, byteCount, open.path);
    return decodeStoredText(bytes);
}

void TextFiles::close(qint16 fileNumber)
{
    const auto found = m_open.find(fileNumber);
    if (found == m_open.end())
        return;
    // Copied first, since erase() destroys the entry. The number is free again even when closing
    // fails. EINTR is no failure here: Linux has already released the descriptor.
    const int fd = found->second.fd;
    const QString path = found->second.path;
    m_open.erase(found);
    if (::close(fd) != 0 && errno != EINTR)
        throwFileError(path, errno);
}

} // namespace platform
