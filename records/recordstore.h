#pragma once
// The record's one home: the record directory, its two files, the lock that
// saves take turns on and the journal that replaces both files together.
//
// A save replaces the pair as one, under the lock, with one decision point:
// the journal, which holds both files' whole new bytes and a checksum, is
// written and synced under a fixed temporary name and renamed into place.
// From then on the new pair is the record: each file is written again from
// the journal (a fixed temporary name, synced, renamed over the file), the
// directory synced, and the journal removed. Every step after the decision
// can be done again from the disk, any number of times, by whoever next
// holds the lock, start-up as well as a save; nothing is ever undone. A
// journal that does not check out was never committed and is removed; one
// that cannot be read now is kept. Readers show the journal's pair while
// there is one, the files' otherwise. Only create, write, fsync, rename and
// unlink are used, no step lists the directory, and every name is fixed.
//
// A journal is obeyed only when it is this player's own: a regular file of
// one name, made by this user (or through the same setgid program), that
// nobody may write who may not write the score file already. Another's is
// never read as the record nor rolled forward; a save removes it to make
// its own, or fails naming it where it may not (a sticky directory). A roll
// forward goes on only while it holds the lock and its journal is still the
// file at the journal's name: a copy that lost its lock never puts its pair
// over a newer one.
//
// Where the directory takes no new files but the record files are writable,
// the files are written in place, score then name, each synced (a failure on
// the name puts the old score back): the one case a crash between the two
// can leave the new score with the old name.

#include "records/recordfiles.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace records {

// Why a save stops at a file of a fixed name that another user's game left
// (or planted) and this player may not remove.
inline constexpr char16_t kAnotherUsersFile[] = u"è di un altro utente e non si può togliere";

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
    Saved, // the new record is committed: readers show it, and it is in the files or finished by the next one
    Kept,  // the stored record is not lower (another copy stored a higher one): nothing written
    Busy,  // the lock stayed taken: nothing written
    Away,  // the lab's shared folder could not be reached: kept on this machine, delivered later
};

// Shown when the lab's shared folder could not be reached at a game's end.
inline constexpr char16_t kSharedRecordAwayMessage[] =
    u"Non riesco a raggiungere il record condiviso: la partita e il record restano su questo computer "
    u"e saranno inviati appena possibile.";

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Finds the record directory, creates either file, empty, when it is
    // absent (never changing an existing one), finishes an interrupted save
    // when the lock is free, and reads the record. A link, FIFO, socket or
    // directory in place of a record file is refused with an error naming
    // it, and so is a record file this player may not write (by its mode
    // bits, the same for root): a game whose record cannot be stored is
    // refused before it is played.
    virtual StoredRecord load() = 0;

    // Stores a new record when scoreText is strictly higher than the record
    // stored now, read again under the lock. A failure before the journal is
    // in place leaves the old record and is a RuntimeError::File; once it is
    // in place the result is Saved, and a failure to finish is one line on
    // stderr, finished by whoever takes the lock next (or by the one that
    // took it meanwhile). A file another user left at a fixed name that this
    // player may not remove is a RuntimeError::File naming it.
    virtual SaveResult save(const QString &scoreText, const QString &holderName) = 0;

    // Whether a save now could reach where the record is kept: asked at an
    // end that saves nothing, to tell a lab's folder gone away. A directory
    // of the machine's own is always there to be told about by save().
    virtual bool reachable() { return true; }
};

// Waits a moment before the lock is tried again.
using LockPause = std::function<void(std::chrono::milliseconds)>;

// Runs in a save once its journal stands at its name, before the roll
// forward: where a test puts what other copies do meanwhile.
using AfterCommit = std::function<void()>;

// The record a journal's bytes commit, when they are a whole journal that
// checks out: for a reader of another machine's record, which never obeys
// that machine's journal but must not show its pair half rolled forward.
std::optional<StoredRecord> recordInJournal(const QByteArray &bytes);

class FileRecordStore final : public RecordStore {
public:
    // How long a save tries for the lock before it gives up.
    static constexpr std::chrono::milliseconds kLockPatience{5000};
    // How much of each file is read and shown: a record is a few bytes, and a
    // huge file planted in its place must neither stall start-up nor fill memory.
    static constexpr qint64 kReadLimit = 64 * 1024;

    // pause defaults to one that keeps the windows painting; afterCommit to nothing.
    explicit FileRecordStore(RecordDirectory &directory, LockPause pause = {}, AfterCommit afterCommit = {});

    StoredRecord load() override;
    SaveResult save(const QString &scoreText, const QString &holderName) override;

private:
    RecordDirectory &m_directory;
    LockPause m_pause;
    AfterCommit m_afterCommit;
    QByteArray m_dir;
};

} // namespace records
