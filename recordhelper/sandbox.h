#pragma once
// How the record helper makes itself safe to run with the record group's
// privilege on behalf of any user: everything it inherits from its caller
// (descriptors, environment, signals, limits, ids) is put in a known state
// before it reads a byte, and the privilege is held only for the record's work.

#include <QByteArray>

namespace recordhelper {

struct Start {
    // Started setgid (the effective group is not the real one).
    bool privileged = false;
    // $QUORVELLA_RECORD_DIR as the caller set it, kept from before the
    // environment is cleared; empty when unset or empty.
    QByteArray callerRecordDir;
};

// Call first in main. Gives descriptors 0, 1 and 2 /dev/null where they are
// closed and closes every other; sets the privilege aside (it can be taken
// back; nobody can trace the process meanwhile); clears the environment down
// to a fixed PATH; the C locale; umask 007; SIGPIPE and SIGXFSZ ignored,
// every other signal at its default and none blocked; the soft limits on
// file size and open files raised to the hard ones. Returns false when one
// of these could not be done.
bool secureStart(Start &start);

// The record group's privilege, taken back for the record's work.
bool takePrivilege();
// Gives it up for good: afterwards no id of the process is the record group.
bool dropPrivilegeForGood();

enum class ReadResult { Whole, TooLong, Failed };

// Reads standard input to its end, at most limit bytes.
ReadResult readInput(qsizetype limit, QByteArray &bytes);

// Writes the bytes to standard output; a caller who does not read loses them.
void writeOutput(const QByteArray &bytes);

// The error number whose text (in the C locale) is reason; 0 for none.
int errorNumberOf(const QString &reason);

} // namespace recordhelper
