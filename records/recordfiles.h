#pragma once
// Where the record lives and what its files are called.
//
// "tavrec6.txt" holds the score, "ntavrec6.txt" the holder's name; each is
// one line ending in CR LF, in Windows-1252 (UTF-8 for a name Windows-1252
// cannot hold). A file created and never written since is empty: no record yet.
// Beside them lie the lock that saves take turns on and, while a save is
// being committed, its journal (see recordstore.h).
//
// Paths are kept as the bytes the system gave: a directory whose name is not
// valid UTF-8 is still the same directory.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

#include <sys/types.h>

namespace records {

inline constexpr char16_t kScoreFileName[] = u"tavrec6.txt";
inline constexpr char16_t kNameFileName[] = u"ntavrec6.txt";
inline constexpr char16_t kLockFileName[] = u".tavrec6.lock";
inline constexpr char16_t kJournalFileName[] = u".tavrec6.journal";
// What a save of the previous version left pending; finished like a journal.
inline constexpr char16_t kCommitFileName[] = u".tavrec6.commit";

// Where the record lives: a directory path, in the system's bytes, ending
// with exactly one "/".
class RecordDirectory {
public:
    virtual ~RecordDirectory() = default;
    virtual QByteArray path() = 0;
};

// A directory given outright: the referee's service's, a test's or a fuzz
// run's own.
class FixedRecordDirectory final : public RecordDirectory {
public:
    explicit FixedRecordDirectory(QByteArray path) : m_path(std::move(path)) {}
    explicit FixedRecordDirectory(const QString &path) : m_path(QFile::encodeName(path)) {}
    QByteArray path() override { return m_path; }

private:
    QByteArray m_path;
};

// In this order: $QUORVELLA_RECORD_DIR when set and not empty; the machine-wide
// directory given at build time when it exists and the player may create and
// write files in it; the player's own $XDG_STATE_HOME/quorvella (by default
// ~/.local/state/quorvella). The first and the last are created when absent,
// since administrators point the override at new places.
class SystemRecordDirectory final : public RecordDirectory {
public:
    QByteArray path() override;
};

// The resolution above with its inputs spelled out. stateHome is
// $XDG_STATE_HOME, or empty for the default below home.
QByteArray resolveRecordDirectory(const QByteArray &overrideDir, const QByteArray &machineDir,
                                  const QByteArray &stateHome, const QByteArray &home);

// A path for messages; its bytes stay what they are wherever it is used.
inline QString displayPath(const QByteArray &path)
{
    return QString::fromLocal8Bit(path);
}

// Whose write bits of a file's mode apply to the player.
enum class WriterClass { Owner, Group, Other, Root };

// Whether the mode lets that player replace the record file. Root may write
// anything, so for root a file that grants write to nobody is one made
// read-only on purpose, and is kept as it is.
bool modeLetsWrite(mode_t mode, WriterClass writer);

// Whether the group is one of this process's supplementary groups.
bool inSupplementaryGroups(gid_t group);

// The class that applies to this process for a file of that owner and group.
WriterClass writerClassOf(uid_t owner, gid_t group);

} // namespace records
