#pragma once
// The journal: the one decision point of a save. Its bytes hold both record
// files' whole new bytes and their checksum; a journal that stands at its
// name and checks out is the record, and is rolled forward into the files.
//
// Calling sequence of a save (the store conducts it, under the lock):
//
//   const QByteArray bytes = serialiseJournal(pair);
//   ... written and synced as temporaryOf(journalName()), renamed to journalName() ...
//   settle(dir, lock, journalName(), Journal::committed(pair, written), Settler::Save);
//
// and of whoever next takes the lock, to finish what a save left:
//
//   settle(dir, lock, journalName(), readJournal(dir), settler);
//
// settle() rolls a committed journal forward while the hold holds and
// removes one that is garbled or not ours; each of its steps can be done
// again from the disk, any number of times, and none is ever undone.

#include "records/directorysteps.h"
#include "records/recordlock.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace records::detail {

// Nobody but its maker may write a journal: whoever could would decide the record.
inline constexpr mode_t kJournalMode = 0644;
// A journal holds two record files, each shown up to the store's read
// limit; anything far beyond that is none of ours.
inline constexpr qint64 kJournalLimit = 4 << 20;

// The new pair, each file's whole bytes.
struct Pair {
    QByteArray score;
    QByteArray name;
};

// What a journal commits: its pair and, for a commit of the previous
// version, that version's backup of the old score, removed once it is done.
struct JournalContent {
    Pair pair;
    QByteArray backup;
};

// "quorvella journal 1\n", each file as "<length>\n<bytes>", then the
// SHA-256 of all that in hex on a line of its own.
QByteArray serialiseJournal(const Pair &pair);
// The pair of a whole journal that checks out; none for anything else.
std::optional<Pair> parseJournal(const QByteArray &bytes);

// Reads "<length>\n<bytes>" blocks and "<text>\n" lines from a byte string.
class Cursor {
public:
    Cursor(const QByteArray &bytes, qsizetype at) : m_bytes(bytes), m_at(at) {}

    std::optional<QByteArray> line();
    std::optional<QByteArray> block();
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    const QByteArray &m_bytes;
    qsizetype m_at;
};

// What stands at the name of a journal (or of the previous version's commit).
struct Journal {
    enum class State {
        Absent,
        Committed,  // ours, whole and checked: its pair is the record
        Garbled,    // ours, but torn or not a file: never committed
        NotOurs,    // another user's, or one that others may have written: never the record
        Unreadable, // it could not be read just now: it stays
    };
    State state = State::Absent;
    JournalContent content;
    QString reason;          // why it is Unreadable
    struct stat identity {}; // the file judged, to know it again by its name

    static Journal judged(State state, const struct stat &file) { return {state, {}, {}, file}; }
    static Journal unreadable(const QString &why) { return {State::Unreadable, {}, why, {}}; }
    // The journal a save has just written and renamed into place.
    static Journal committed(const Pair &pair, const struct stat &file) { return {State::Committed, {pair, {}}, {}, file}; }
};

using ParseJournal = std::function<std::optional<JournalContent>(const QByteArray &)>;

// Judges the file at name as a journal whose bytes parse reads. Its owner
// is looked at before it is opened: another's file that this player may not
// read is not ours, never a journal that cannot be read.
Journal readJournalAt(const Directory &dir, const QByteArray &name, const ParseJournal &parse);

// What stands at the journal's name.
Journal readJournal(const Directory &dir);

// Who settles: a start-up leaves another user's journal to its owner, a
// save needs the name for its own.
enum class Settler { StartUp, Save };

// Finishes or drops whatever stands at a journal's name, while holding the
// lock; false where it stopped because the hold no longer holds. Throws
// where the record cannot be known or finished, so that nothing is built on it.
bool settle(const Directory &dir, const Lock &lock, const QByteArray &name, const Journal &journal,
            Settler settler);

} // namespace records::detail
