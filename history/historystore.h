#pragma once
// The history on disk: one SQLite database per machine in the record
// directory, "storia-<machine tag>.sqlite", written only by that machine's
// games, so that a lab's directories can be gathered on one machine and read
// with no lock on another's file.
//
// A write is one transaction in a rollback journal (not WAL, which needs a
// writable shared-memory file beside the database and fails on read-only
// copies): the game, its wrong answers and the pruning of the oldest games
// commit together or not at all, so after a kill or a power cut a game is
// in the file whole or not at all; a game already there (by its id) is not
// added again.
//
// Every failure is told as one Italian sentence naming the file, never thrown.

#include "history/gamerecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace history {

// The newest games kept of one machine; a write prunes the oldest beyond it.
inline constexpr int kKeptGames = 100000;

// Marks a database as a history of ours ("QvSt") and its layout.
inline constexpr int kApplicationId = 0x51765374;
inline constexpr int kSchemaVersion = 1;

// This machine's history file, and whether a name is any machine's.
QString historyFileName(const QString &machine = machineTag());
// The files' names in general, for messages.
inline constexpr char16_t kHistoryFilePattern[] = u"storia-*.sqlite";
bool isHistoryFileName(const QString &name);

// Adds a finished game to this machine's history in the directory dirFd,
// creating the file (group-writable, as the record files) when absent. keep
// bounds the games kept. Returns the failure, if any; the file is then as it
// was. A file that is not ours, or of a newer version, is never changed.
std::optional<QString> appendGame(int dirFd, const GameRecord &game, int keep = kKeptGames);
// The same for several games in one transaction (an import, a test's fill).
std::optional<QString> appendGames(int dirFd, const QList<GameRecord> &games, int keep = kKeptGames);

// What one or several reads found.
struct History {
    QList<GameRecord> games; // each game once, by id, in the order first read
    QStringList problems;    // one sentence for each file that could not be read
};

// Adds the games of from that into does not hold yet, and from's problems.
void merge(History &into, const History &from);

// Every history file of the directory dirFd; shownPath names it in problems.
History readDirectory(int dirFd, const QString &shownPath);

// Every history file of each path, merged: a path may be a record directory
// or a single history file (a copy from another machine).
History readPaths(const QStringList &paths);

// Every history file of the directory dirFd, merged, as the bytes of one
// SQLite database (problems included), for a program that may read the
// directory to hand to one that may not.
QByteArray snapshot(int dirFd);

// The same bytes for a history in hand: the game hands a finished game to a
// program that may write the directory as snapshotOf({{game}, {}}).
QByteArray snapshotOf(const History &history);

// The history such bytes hold; a problem where they are not a history.
History openSnapshot(const QByteArray &bytes);

// What a game handed by another program must be before it is written: an id
// of a machine tag and 32 hex digits, a name of at most kLongestName
// characters, counts from 0 to 32767 with the total their sum, as many wrong
// answers as wrong ones, each a factor from 0 to 9 and at most four
// printable characters typed (the box holds four; a paste passes the key
// filter), a valid start. The failure, if any.
inline constexpr int kLongestName = 256;
std::optional<QString> checkGame(const GameRecord &game);

} // namespace history
