#pragma once
// The record of the game: the best score and its holder's name, in two
// one-line text files of the record directory, shared by every player of
// the machine.
//
// "tavrec6.txt" holds the score, "ntavrec6.txt" the holder's name; each is
// one line ending in CR LF, in Windows-1252 (UTF-8 for a name Windows-1252
// cannot hold). A file created and never written since is empty: no record yet.
// Every failure is a platform::RuntimeError::File naming the file and the
// system's reason; no failure ever leaves a record file empty or half written.

#include <QByteArray>
#include <QString>

#include <array>

namespace platform {
class TextFiles;
}

namespace records {

inline constexpr char16_t kScoreFileName[] = u"tavrec6.txt";
inline constexpr char16_t kNameFileName[] = u"ntavrec6.txt";
inline constexpr char16_t kLockFileName[] = u".tavrec6.lock";

// Where the record lives: a directory path ending with exactly one "/".
class RecordDirectory {
public:
    virtual ~RecordDirectory() = default;
    virtual QString path() = 0;
};

// In this order: $QUORVELLA_RECORD_DIR when set and not empty; the machine-wide
// directory given at build time when it exists and the player may create and
// write files in it; the player's own $XDG_STATE_HOME/quorvella (by default
// ~/.local/state/quorvella). The first and the last are created when absent,
// since administrators point the override at new places.
class SystemRecordDirectory final : public RecordDirectory {
public:
    QString path() override;
};

// The resolution above with its inputs spelled out. stateHome is
// $XDG_STATE_HOME, or empty for the default below home.
QString resolveRecordDirectory(const QString &overrideDir, const QString &machineDir,
                               const QString &stateHome, const QString &home);

// Creates either file, empty, when it is absent; never changes an existing one.
// fileNum receives the file number used. A symbolic link in place of either
// file is an error, never followed (so is it for readWholeFile).
void ensureRecordFiles(platform::TextFiles &files, const QString &recordDir, qint16 &fileNum);

// The whole content of the file, line break included; an empty file gives "".
QString readWholeFile(platform::TextFiles &files, const QString &path);

// Stores a new record: under an exclusive lock on the record directory (so two
// copies of the game ending at once take turns) it reads the stored score again
// and, only when scoreText is strictly higher, replaces the score file and then
// the name file. Both are first written in full to temporary files and synced,
// then renamed over the old ones: a crash or a full disk leaves the old record
// or the new one. Returns false, writing nothing, when the stored record is
// not lower (another copy stored a higher one meanwhile).
// A record file made read-only is kept as it is (EACCES), although the rename
// could replace it: whoever made it so meant to keep the record. A symbolic
// link in place of a record file holds no record: the link itself is
// replaced, and what it points to is never read or written.
bool saveRecord(platform::TextFiles &files, const QString &recordDir, const QString &scoreText,
                const QString &holderName, qint16 &fileNum);

// The writing half of saveRecord, in its two steps, so that a save stopped
// between them can be tried. prepare() checks that both record files may be
// replaced, then writes and syncs the new texts under temporary names in the
// record directory; commit() renames them over the score file, then the name
// file. Destroyed without commit(), it removes its temporary files and the old
// record stays as it was. It takes no lock: saveRecord holds one around it.
// fileNum receives, before each file's work, the file number of that file.
class RecordWriter {
public:
    explicit RecordWriter(const QString &recordDir);
    ~RecordWriter();
    RecordWriter(const RecordWriter &) = delete;
    RecordWriter &operator=(const RecordWriter &) = delete;

    void prepare(platform::TextFiles &files, const QString &scoreText, const QString &holderName,
                 qint16 &fileNum);
    void commit();

private:
    struct Replacement {
        QString target;       // the record file's path, for errors
        QByteArray name;      // its name in the directory
        QByteArray temporary; // the temporary file's name; empty when none is made
    };

    QString m_dir;
    int m_dirFd = -1;
    std::array<Replacement, 2> m_files{};
    bool m_prepared = false;
};

} // namespace records
