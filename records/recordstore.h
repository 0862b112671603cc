#pragma once
// The record's one home: the record directory, its two files, the lock that
// saves take turns on and the commit that replaces both files together.
//
// A save replaces the pair as one: under the lock it writes and syncs both
// new files under temporary names, keeps the old score under a backup name,
// and then makes a commit file (by rename, the directory synced) that holds
// the new pair. Only then are the two files renamed into place, score first.
// Whoever next takes the lock, start-up as well as a save, first finishes a
// commit it finds, or undoes it where it cannot be finished (the backup goes
// back in place of the score); the commit file goes last. So after a crash,
// a kill or an error at any step, the next reader sees the whole old pair or
// the whole new one, and a save reported as failed has left the old one.

#include "records/recordfiles.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace records {

// Shown when another copy of the game holds the record for too long.
inline constexpr char16_t kRecordBusyMessage[] =
    u"Il record è in uso da un'altra partita: il tuo punteggio non è stato registrato.";

// The record as start-up shows it: each file's text verbatim, line break
// included, "" for an empty file.
struct StoredRecord {
    QString score;
    QString holder;
};

enum class SaveResult {
    Saved, // the new record is in place
    Kept,  // the stored record is not lower (another copy stored a higher one): nothing written
    Busy,  // the lock stayed taken: nothing written
};

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Finds the record directory, creates either file, empty, when it is
    // absent (never changing an existing one), finishes an interrupted save,
    // and reads the record. A link, FIFO, socket or directory in place of a
    // record file is refused with an error naming it.
    // (Start-up's GetSystemDir, EnsureRecordFiles and the two Leggifiletxt.)
    virtual StoredRecord load() = 0;

    // Stores a new record when scoreText is strictly higher than the record
    // stored now, read again under the lock. A failure that leaves the old
    // record standing is a RuntimeError::File; once the new record is in
    // place a later failure (a sync) is only written to stderr.
    // (SaveRecord, with the record check repeated under the lock.)
    virtual SaveResult save(const QString &scoreText, const QString &holderName) = 0;
};

// Waits a moment before the lock is tried again.
using LockPause = std::function<void(std::chrono::milliseconds)>;

class FileRecordStore final : public RecordStore {
public:
    // How long a save tries for the lock before it gives up.
    static constexpr std::chrono::milliseconds kLockPatience{5000};
    // How much of each file is read and shown: a record is a few bytes, and a
    // huge file planted in its place must neither stall start-up nor fill memory.
    static constexpr qint64 kReadLimit = 64 * 1024;

    // pause defaults to one that keeps the windows painting.
    explicit FileRecordStore(RecordDirectory &directory, LockPause pause = {});

    StoredRecord load() override;
    SaveResult save(const QString &scoreText, const QString &holderName) override;

    // The directory the last load found, in the system's bytes.
    const QByteArray &directory() const { return m_dir; }

private:
    RecordDirectory &m_directory;
    LockPause m_pause;
    QByteArray m_dir;
};

} // namespace records
