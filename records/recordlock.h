#pragma once
// The lock that saves take turns on, its patience, and the hold a roll
// forward goes on with only while it keeps it.
//
// Calling sequence:
//
//   const Lock lock = takeLock(dir, pause, patience); // tried again and again until patience runs out
//   if (!lock.isHeld())
//       return busy;                                  // another copy kept it all along
//   ... while lock.stillNamed(dir), this save's turn goes on ...
//   const Hold hold(dir, lock, journalName(), journalIdentity);
//   replaceFile(dir, name, bytes, [&] { return hold.holds(); });
//
// The lock goes with the Lock: closing the file releases it.

#include "records/directorysteps.h"
#include "records/recordstore.h"

#include "platform/posixfiles.h"

#include <QByteArray>

#include <chrono>
#include <utility>

#include <sys/stat.h>

namespace records::detail {

// The lock file, or, where the directory takes no new files and none was
// ever made, the score file itself.
class Lock {
public:
    Lock() = default;
    Lock(platform::Descriptor fd, QByteArray name) : m_fd(std::move(fd)), m_name(std::move(name)) {}

    bool isHeld() const { return m_fd.isValid(); }
    // Still the file that its name gives: a lock file removed or replaced
    // since would let another copy lock the new one.
    bool stillNamed(const Directory &dir) const { return dir.names(m_name, m_fd.get()); }

private:
    platform::Descriptor m_fd;
    QByteArray m_name;
};

// The exclusive lock, tried without blocking again and again until patience
// runs out; not held when it stayed taken. Opening the lock file read-write
// is the test that the player may write the record.
Lock takeLock(const Directory &dir, const LockPause &pause, std::chrono::milliseconds patience);

// What a roll forward goes on with only while it holds: the lock, still the
// file that its name gives, and the journal it rolls forward, still the file
// at the journal's name. A copy that took the lock since (its file removed
// and made anew) has finished this journal and may have committed a newer
// one, which this pair must not be put over.
class Hold {
public:
    Hold(const Directory &dir, const Lock &lock, QByteArray journal, const struct stat &committed)
        : m_dir(dir), m_lock(lock), m_journal(std::move(journal)), m_committed(committed)
    {
    }

    bool holds() const { return m_lock.stillNamed(m_dir) && m_dir.names(m_journal, m_committed); }

private:
    const Directory &m_dir;
    const Lock &m_lock;
    QByteArray m_journal;
    struct stat m_committed;
};

} // namespace records::detail
