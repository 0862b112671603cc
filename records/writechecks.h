#pragma once
// Whether a record file may be replaced, or written in place, by this
// player: everything that would stop a save for good is found before its
// decision point, so that nothing can stop its roll forward.
//
// Calling sequence:
//
//   requireWritable(dir, scoreName());    // start-up: made when absent, refused before the game
//   ...
//   requireReplaceable(dir, scoreName()); // a save, under the lock, before its journal
//   requireReplaceable(dir, nameName());
//
// and where the directory takes no new files (no journal can be made):
//
//   writeInPlace(dir, scoreName(), bytes);
//
// Each throws a RuntimeError::File naming the file that stops it. The mode
// bits decide, the same for root as for anyone.

#include "records/directorysteps.h"

#include <QByteArray>

namespace records::detail {

// Creates the file, empty, when it is absent; an existing one must open for
// appending, as it would to be written, and its mode bits must let this
// player write it: whether the record can be stored is known before the game.
void requireWritable(const Directory &dir, const QByteArray &name);

// Everything that would stop the rename of a record file for good. A record
// file made read-only is kept as it is (EACCES), although the rename could
// replace it: whoever made it so meant to keep the record. A symbolic link
// in place of a record file holds no record: the link itself is replaced.
void requireReplaceable(const Directory &dir, const QByteArray &name);

// The bytes written over the file itself, then the rest cut off, synced.
// Never through a second name of the file (a hard link planted here would
// carry the write elsewhere).
void writeInPlace(const Directory &dir, const QByteArray &name, const QByteArray &bytes);

} // namespace records::detail
