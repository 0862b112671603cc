#pragma once
// The history on disk: one SQLite database per machine in the record
// directory, "storia-<machine tag>.sqlite", written only by that machine's
// referee, so that a lab's directories can be gathered on one machine.
//
// A write is one transaction in a rollback journal (not WAL, which needs a
// writable shared-memory file beside the database and fails on read-only
// copies): the game, its answers and the pruning of its account's oldest
// games commit together or not at all, so after a kill or a power cut a game
// is in the file whole or not at all; a game already there (by its id) is
// not added again.
//
// A read takes no lock at all (a reader stopped by its user must never hold
// up the writer) and treats every file as hostile: another machine's copy,
// or this machine's live file while it is written (see docs/history.md).
//
// Every failure is told as one Italian sentence naming the file, never thrown.

#include "history/gamerecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace history {

// The newest games kept of each account, bounded both in games and in
// answered questions of its games together: a write prunes only its own
// account's oldest games beyond either, so a pupil who floods the history
// evicts her own games and nobody else's. 2,000 games are ten a school day
// for a year; 200,000 questions (a few MB) bound an account whose games are
// long (one game holds at most 32,767). The newest game is always kept.
inline constexpr int kKeptGamesPerAccount = 2000;
inline constexpr int kKeptQuestionsPerAccount = 200000;
// Games whose account nobody knew (kept before the referee) are bounded
// together, by the bound of the whole machine they were kept by then, and
// pruned only by a game of unknown account.
inline constexpr int kKeptGamesOfUnknownAccount = 100000;

struct KeptBounds {
    int gamesPerAccount = kKeptGamesPerAccount;
    int questionsPerAccount = kKeptQuestionsPerAccount;
    int gamesOfUnknownAccount = kKeptGamesOfUnknownAccount;
};

// Marks a database as a history of ours ("QvSt") and its layout: version 1
// had no account and no answered questions; version 2 has both; version 3
// adds the host name of the machine that kept each game.
inline constexpr int kApplicationId = 0x51765374;
inline constexpr int kSchemaVersion = 3;

// A history file is written by its owner alone and read by everyone, so
// that the view needs no helper to read it.
inline constexpr int kHistoryFileMode = 0644;

// What a reader takes from one file of unknown origin at most: its size
// (an account at its bounds is about 4 MB, so some sixty of them), and its
// time, retries included, before the file is told as too slow and the next
// one read (ten accounts at their bounds, 40 MB, read in well under two
// seconds on a developer's machine: a slow school machine has room).
inline constexpr qint64 kLargestHistoryFile = 256 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kReadDeadline{10000};

struct ReadBounds {
    qint64 largestFile = kLargestHistoryFile;
    std::chrono::milliseconds deadline = kReadDeadline;
};

// This machine's history file, and whether a name is any machine's.
QString historyFileName(const QString &machine = machineTag());
// The files' names in general, for messages.
inline constexpr char16_t kHistoryFilePattern[] = u"storia-*.sqlite";
bool isHistoryFileName(const QString &name);
// The lock file beside a history file on which its writers take turns
// (".storia-<tag>.sqlite.lock", only its owner's): readers take no lock.
QString writersTurnFileName(const QString &historyFileName);

// Adds a finished game to this machine's history in the directory dirFd,
// creating the file (kHistoryFileMode) when absent, and prunes the oldest
// games of the game's account beyond bounds. A file of version 1 becomes
// version 2 in the same transaction, its games kept. Returns the failure, if
// any; the file is then as it was. A file that is not ours, or of a newer
// version, is never changed, and a game whose id is not of this machine's
// tag is refused (no reader would take it from this machine's file). Never waits on a reader; waits at most a second
// on another writer.
std::optional<QString> appendGame(int dirFd, const GameRecord &game, const KeptBounds &bounds = {});
// The same for several games in one transaction (an import, a test's fill).
std::optional<QString> appendGames(int dirFd, const QList<GameRecord> &games, const KeptBounds &bounds = {});
// The same into the history of the machine named machine (this machine's tag,
// or the name it took in a lab folder where a clone holds its tag): the
// file "storia-<machine>.sqlite", taking only games whose id begins with it.
std::optional<QString> appendGamesAs(int dirFd, const QString &machine, const QList<GameRecord> &games,
                                     const KeptBounds &bounds = {});

// Whether the time a machine gave a game deserves no trust: before 2020, or
// more than a day after fileTime, the time the file holding it was last
// written as its file system (a lab's server) gave it.
bool isClockDoubtful(const QDateTime &startedAt, const QDateTime &fileTime);

// What one or several reads found.
struct History {
    QList<GameRecord> games; // each game once, by id, in the order first read
    QStringList problems;    // one sentence for each file that could not be read
};

// Adds the games of from that into does not hold yet, and from's problems
// that into does not hold yet; from's games are moved, not copied.
void merge(History &into, History &&from);

// Every history file of the directory dirFd; shownPath names it in problems.
// A file "storia-<tag>.sqlite" gives only the games whose id begins with its
// tag: a game of another machine's id is skipped (one problem for the file),
// so that no file can replace another machine's game in the merge.
History readDirectory(int dirFd, const QString &shownPath, const ReadBounds &bounds = {});

// Every history file of each path, merged: a path may be a record directory
// or a single history file (a copy from another machine), which must have
// the name it has on its machine: a file of another name is refused, since
// its name is what says whose games it may hold.
History readPaths(const QStringList &paths, const ReadBounds &bounds = {});

} // namespace history
