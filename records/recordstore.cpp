// The store conducts a load and a save through the record directory's
// parts: its steps (directorysteps.h), the lock (recordlock.h), the checks
// that a file may be written (writechecks.h), the journal (journal.h) and
// the previous version's commit (previouscommit.h).

#include "records/recordstore.h"

#include "platform/codepage.h"
#include "platform/posixfiles.h"
#include "platform/numbers.h"
#include "platform/system.h"
#include "records/directorysteps.h"
#include "records/journal.h"
#include "records/previouscommit.h"
#include "records/recordcheck.h"
#include "records/recordlock.h"
#include "records/recordnames.h"
#include "records/writechecks.h"

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace records {

namespace {

using namespace detail;
using platform::Descriptor;
using platform::throwFileError;

// A save restarts when its lock file was replaced under it; after that many it is busy.
constexpr int kLockRestarts = 3;
constexpr int kConsistentReadTries = 5;

QByteArray lineOf(const QString &text)
{
    return platform::encodeStoredText(text) + "\r\n";
}

// Finishes what an interrupted save left: the previous version's commit
// first (it is older than any journal), then the journal. False where it
// stopped because another copy took the lock meanwhile.
bool recover(const Directory &dir, const Lock &lock, Settler settler)
{
    return settle(dir, lock, previousCommitName(), readPreviousCommit(dir), settler)
           && settle(dir, lock, journalName(), readJournal(dir), settler);
}

// The stored score as a save reads it again; "" when there is none. A link
// in place of the score file is not our record, and reading through it could
// let any file decide.
QString readStoredScore(const Directory &dir)
{
    const QByteArray name = scoreName();
    const QString path = dir.show(name);
    const Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    if (!file.isValid()) {
        if (errno == ENOENT || errno == ELOOP)
            return {};
        throwFileError(path, errno);
    }
    platform::requireRegularFile(file.get(), path);
    return platform::decodeStoredText(platform::readUpTo(file.get(), FileRecordStore::kReadLimit, path));
}

// One record file as read, with the file it was read from still open.
struct ReadFile {
    QByteArray bytes;
    Descriptor fd;
};

ReadFile readRecordFile(const Directory &dir, const QByteArray &name)
{
    const QString path = dir.show(name);
    Descriptor file(platform::openNoFollow(dir.fd(), name.constData(), O_RDONLY));
    if (!file.isValid())
        throwFileError(path, errno);
    platform::requireRegularFile(file.get(), path);
    QByteArray bytes = platform::readUpTo(file.get(), FileRecordStore::kReadLimit, path);
    return {std::move(bytes), std::move(file)};
}

StoredRecord decoded(const Pair &pair)
{
    return {platform::decodeStoredText(pair.score), platform::decodeStoredText(pair.name)};
}

// The committed pair a journal (or a commit of the previous version) gives;
// none when there is no journal that checks out. While a journal stands the
// files may be half rolled forward, so one that cannot be read leaves
// nothing that can be shown: an error, and the journal stays.
std::optional<Pair> committedPair(const Directory &dir)
{
    // The previous version's commit is read only when no journal decides.
    for (const auto &[name, read] : {std::pair{journalName(), &readJournal},
                                     std::pair{previousCommitName(), &readPreviousCommit}}) {
        const Journal journal = read(dir);
        if (journal.state == Journal::State::Unreadable)
            throwFileError(dir.show(name), journal.reason);
        if (journal.state != Journal::State::Committed)
            continue;
        // A journal renamed into place and not yet synced could still vanish
        // in a power cut: the directory is synced before its pair is shown.
        try {
            dir.sync();
        } catch (const platform::RuntimeError &error) {
            warn(error);
        }
        return journal.content.pair;
    }
    return std::nullopt;
}

// Reads the pair without the lock: a committed journal's pair while there is
// one; otherwise both files, read again when a save replaced either
// meanwhile, so that the two belong together. A garbled journal counts for
// nothing until whoever takes the lock removes it.
StoredRecord readRecord(const Directory &dir)
{
    for (int attempt = 1;; ++attempt) {
        if (const std::optional<Pair> pair = committedPair(dir))
            return decoded(*pair);
        const ReadFile score = readRecordFile(dir, scoreName());
        const ReadFile name = readRecordFile(dir, nameName());
        const bool whole = !committedPair(dir) && dir.names(scoreName(), score.fd.get())
                           && dir.names(nameName(), name.fd.get());
        if (whole || attempt == kConsistentReadTries)
            return decoded({score.bytes, name.bytes});
    }
}

} // namespace

std::optional<StoredRecord> recordInJournal(const QByteArray &bytes)
{
    if (const std::optional<Pair> pair = parseJournal(bytes))
        return decoded(*pair);
    return std::nullopt;
}

FileRecordStore::FileRecordStore(RecordDirectory &directory, LockPause pause, AfterCommit afterCommit)
    : m_directory(directory),
      m_pause(pause ? std::move(pause) : LockPause(platform::pauseKeepingWindowsPainted)),
      m_afterCommit(std::move(afterCommit))
{
}

StoredRecord FileRecordStore::load()
{
    m_dir = m_directory.path();
    const Directory dir(m_dir);
    requireWritable(dir, scoreName());
    requireWritable(dir, nameName());
    if (dir.has(journalName()) || dir.has(previousCommitName())) {
        // One try: whoever holds the lock finishes the save itself, and
        // start-up must not wait. Readers show the committed pair anyway.
        try {
            const Lock lock = takeLock(dir, m_pause, std::chrono::milliseconds{0});
            if (lock.isHeld())
                recover(dir, lock, Settler::StartUp);
        } catch (const platform::RuntimeError &error) {
            warn(error);
        }
    }
    return readRecord(dir);
}

SaveResult FileRecordStore::save(const QString &scoreText, const QString &holderName)
{
    if (m_dir.isEmpty())
        m_dir = m_directory.path();
    const Directory dir(m_dir);
    const Pair pair{lineOf(scoreText), lineOf(holderName)};
    const QByteArray journal = serialiseJournal(pair);
    if (journal.size() > kJournalLimit)
        throwFileError(dir.show(nameName()), EFBIG);
    const QByteArray temporary = temporaryOf(journalName());

    for (int restart = 0; restart <= kLockRestarts; ++restart) {
        const Lock lock = takeLock(dir, m_pause, kLockPatience);
        if (!lock.isHeld())
            return SaveResult::Busy;
        if (!recover(dir, lock, Settler::Save))
            continue; // the lock was taken over while an earlier save was finished
        // Another copy of the game may have stored a higher score since ours read it.
        if (!beatsRecord(readStoredScore(dir), scoreText))
            return SaveResult::Kept;
        // Everything that would stop a rename for good is checked before the decision.
        requireReplaceable(dir, scoreName());
        requireReplaceable(dir, nameName());

        const int fd = createFixed(dir, temporary, kJournalMode);
        if (fd < 0 && deniesNewFiles(errno)) {
            const QByteArray oldScore = readRecordFile(dir, scoreName()).bytes;
            writeInPlace(dir, scoreName(), pair.score);
            try {
                writeInPlace(dir, nameName(), pair.name);
            } catch (const platform::RuntimeError &) {
                try {
                    writeInPlace(dir, scoreName(), oldScore); // the score goes back to its holder
                } catch (const platform::RuntimeError &again) {
                    warn(again);
                }
                throw;
            }
            return SaveResult::Saved;
        }
        if (fd < 0)
            throwFileError(dir.show(journalName()), errno);
        Descriptor journalFile(fd);
        struct stat written {};
        try {
            // So are the roll forward's names: a file there that cannot be removed would stop it.
            requireCleared(dir, temporaryOf(scoreName()));
            requireCleared(dir, temporaryOf(nameName()));
            written = writeSynced(std::move(journalFile), journal, dir.show(journalName()));
        } catch (const platform::RuntimeError &) {
            dir.remove(temporary);
            throw;
        }
        if (!lock.stillNamed(dir)) {
            dir.remove(temporary);
            continue;
        }
        // Only the journal written here is committed, never a file put in its place since.
        if (!dir.names(temporary, written))
            throwFileError(dir.show(journalName()), ESTALE);
        // The decision point: once the journal stands at its name, the new pair is the record.
        if (::renameat(dir.fd(), temporary.constData(), dir.fd(), journalName().constData()) != 0) {
            const int error = errno;
            if (dir.has(temporary)) {
                dir.remove(temporary);
                throwFileError(dir.show(journalName()), error);
            }
        }
        try {
            dir.sync();
        } catch (const platform::RuntimeError &error) {
            warn(error); // the syncs of the roll forward make it durable all the same
        }
        if (m_afterCommit)
            m_afterCommit();
        // Rolled forward only while this save holds the lock and its journal
        // stands: another copy that took the lock over finishes it instead.
        try {
            if (!settle(dir, lock, journalName(), Journal::committed(pair, written), Settler::Save))
                warn(dir.show(journalName()), QStringLiteral("the lock or the journal changed under this save; left to whoever holds the lock"));
        } catch (const platform::RuntimeError &error) {
            warn(error); // the journal stays, and whoever takes the lock next finishes it
        }
        return SaveResult::Saved;
    }
    return SaveResult::Busy;
}

} // namespace records
