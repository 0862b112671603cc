#pragma once
// What every test of the record files shares: the files' paths and bytes,
// the record tool run as another copy of the game or as the unprivileged
// player, a lock held as another copy holds it, whole journals as the game
// writes them, and the fixture whose scratch directory each test starts in.

#include "fakes.h"
#include "platform/numbers.h"
#include "records/recordcheck.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recordtests {

using namespace Qt::Literals::StringLiterals;

// What readBytes gives for a file that is not there, and what a data row
// uses for "no such file".
inline constexpr char kAbsent[] = "<absent>";

// The account record_tool --as-player becomes when started by root.
inline constexpr uid_t kPlayerId = 65534;

inline QString toolPath()
{
    return QString::fromUtf8(RECORD_TOOL);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isSymLink() && !file.exists())
        return kAbsent;
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Writes the bytes as the whole file; kAbsent leaves the file out.
inline bool putFile(const QString &path, const QByteArray &bytes)
{
    if (bytes == kAbsent)
        return true;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

inline mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

inline bool isRegularFile(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

inline bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

inline bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

inline QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

inline QString scoreFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kScoreFileName);
}

inline QString nameFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kNameFileName);
}

inline QString lockFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kLockFileName);
}

inline QString journalFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kJournalFileName);
}

// Both record files' bytes, one after the other.
inline QByteArray filesOf(const QString &dir)
{
    return readBytes(scoreFile(dir)) + readBytes(nameFile(dir));
}

// The player of the unprivileged tests owns what it is given: as root the
// files go to the unprivileged account, otherwise they are ours already.
inline bool giveToPlayer(const QString &path)
{
    return ::geteuid() != 0
           || ::lchown(QFile::encodeName(path).constData(), kPlayerId, kPlayerId) == 0;
}

inline QStringList asPlayer(QStringList args)
{
    args.prepend(u"--as-player"_s);
    return args;
}

struct ToolRun {
    int exitCode = -1;
    QStringList lines;
};

inline ToolRun runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(toolPath(), args);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    ToolRun run;
    run.exitCode = tool.exitCode();
    run.lines = QString::fromLocal8Bit(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

inline bool waitForLine(QProcess &process, const QByteArray &line)
{
    while (!process.canReadLine())
        if (!process.waitForReadyRead(60000))
            return false;
    return process.readLine().trimmed() == line;
}

// An exclusive lock on the record, taken as another copy of the game would.
class HeldLock {
public:
    explicit HeldLock(const QString &dir)
        : m_fd(::open(QFile::encodeName(lockFile(dir)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664))
    {
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    bool take(int how = LOCK_EX) { return m_fd >= 0 && ::flock(m_fd, how) == 0; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The record store of a directory, as the game has it.
struct StoreAt {
    explicit StoreAt(const QString &dir) : directory(dir) {}
    FixedRecordDirectory directory;
    records::FileRecordStore store{directory};
};

inline records::SaveResult saveTo(const QString &dir, const QString &score, const QString &name)
{
    return StoreAt(dir).store.save(score, name);
}

inline records::StoredRecord loadFrom(const QString &dir)
{
    return StoreAt(dir).store.load();
}

} // namespace recordtests

// The fixture: a common umask, the record tool there, and a scratch
// directory made afresh before each test (and each of its rows): the record
// directory "records/" inside it, and beside it whatever the test plants.
// The unprivileged player can reach both.
class RecordTest : public QObject {
    Q_OBJECT

protected:
    QString scratchRoot() const { return m_scratch->path(); }
    QString beside(const QString &name) const { return scratchRoot() + u'/' + name; }
    QString recordDir() const { return beside(QStringLiteral("records/")); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

private:
    mode_t m_savedUmask = 0;
    std::optional<QTemporaryDir> m_scratch;
};
