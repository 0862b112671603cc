#pragma once
// The steps a save takes in the record directory, each on the one
// descriptor of the directory opened for the whole operation, and each on a
// fixed name: nothing lists the directory.
//
// Calling sequence, to put new bytes in place of a file:
//
//   const Directory dir(path);                       // opened once, never through a link
//   const int fd = createFixed(dir, temporary, mode); // whatever stood there removed, made exclusively
//   const struct stat written = writeSynced(Descriptor(fd), bytes, subject);
//   if (dir.names(temporary, written))                // still the file written here
//       dir.rename(temporary, name, subject);
//   dir.sync();
//
// replaceFile() is that sequence, asking before the rename whether the save
// still may go on. A step that fails throws a RuntimeError::File naming the
// file; clearFixed() says instead why a name could not be freed.

#include "platform/posixfiles.h"
#include "platform/numbers.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <sys/stat.h>

namespace records::detail {

// The record directory, opened once for every step of an operation.
class Directory {
public:
    explicit Directory(const QByteArray &path);

    int fd() const { return m_fd.get(); }
    QString show() const;
    QString show(const QByteArray &name) const;

    // A file system that cannot sync a directory (EINVAL) counts as synced.
    void sync() const;
    // The file a name of the directory stands for (a link itself, never what it points to).
    bool statName(const QByteArray &name, struct stat &info) const;
    // Whether name still stands for the file open as openFd.
    bool names(const QByteArray &name, int openFd) const;
    // Whether name still stands for that file.
    bool names(const QByteArray &name, const struct stat &file) const;
    // Whether something stands at name; one that cannot be looked at counts as there.
    bool has(const QByteArray &name) const;
    // Removes name; 0 when it is gone (or was never there), else the reason.
    int remove(const QByteArray &name) const;
    void rename(const QByteArray &from, const QByteArray &to, const QString &subject) const;

private:
    QByteArray m_path;
    platform::Descriptor m_fd;
};

bool sameInode(const struct stat &a, const struct stat &b);

// What a directory that takes no new files answers to a create or remove.
bool deniesNewFiles(int error);

// Whether a file at a fixed name was made by this player's game (or by the
// referee's service, for the service's own directory): owned by the
// effective user. On FAT and exFAT the mount gives every file its owner, so
// a file there is ours when the mount gives it to this user.
bool madeByUs(const struct stat &file);

// Removes what stands at a fixed name; 0 when it is gone, else the reason.
// Another user's file that this player may not remove (a sticky directory)
// is an error naming it: nothing this player does can free the name.
int clearFixed(const Directory &dir, const QByteArray &name);
// The same, a failure thrown as an error naming the file.
void requireCleared(const Directory &dir, const QByteArray &name);

// A fixed name made anew: whatever stands there (a leftover, or a link or
// file planted by someone) is removed, never followed or truncated, and a
// file of its own is created exclusively. -1 with errno on failure.
int createFixed(const Directory &dir, const QByteArray &name, mode_t mode);

// The bytes written and synced through the file, closed; the file's
// identity, to know it again by its name.
struct stat writeSynced(platform::Descriptor file, const QByteArray &bytes, const QString &subject);

// Puts bytes in place of name, whole or not at all: written and synced as
// its fixed temporary, then renamed over it. The temporary is renamed only
// while it is still the file written here, and only while mayGoOn() says
// so; false, and the temporary gone, when it no longer does.
bool replaceFile(const Directory &dir, const QByteArray &name, const QByteArray &bytes,
                 const std::function<bool()> &mayGoOn);

// A step that failed where the save stands all the same: one line on stderr.
void warn(const QString &subject, const QString &reason);
void warn(const platform::RuntimeError &error);

} // namespace records::detail
