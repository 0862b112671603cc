#pragma once
// The commit file the previous version's save left pending: an upgrade
// finds it after a crash of that version and finishes it like a journal.
//
// Calling sequence, under the lock, before any journal (it is older):
//
//   settle(dir, lock, previousCommitName(), readPreviousCommit(dir), settler);
//
// and, for a reader, readPreviousCommit(dir).content.pair while no journal decides.
//
// Its bytes: "quorvella commit 1\n", the old score's second name (the
// backup, "" for none) on a line, then each file as "<length>\n<bytes>".
// It was synced in place before either file was replaced; it carries no
// checksum, so only a backup of its own in the record directory is ever
// removed through it.

#include "records/directorysteps.h"
#include "records/journal.h"

#include <QByteArray>

#include <optional>

namespace records::detail {

std::optional<JournalContent> parsePreviousCommit(const QByteArray &bytes);

// What stands at the previous version's commit name.
Journal readPreviousCommit(const Directory &dir);

} // namespace records::detail
