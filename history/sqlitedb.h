#pragma once
// The SQLite C library as the history store uses it: a failure thrown
// inside the store (never out of it), a database and a statement that close
// themselves, the wait for another writer, and the defences a connection
// takes before it reads a file of unknown origin (see docs/history.md).

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <chrono>
#include <memory>

namespace history::sqlite {

// What went wrong with one database.
struct Failure {
    enum class Kind { Corrupt, Busy, Foreign, Newer, TooLong, TooLarge, NotRegular, Other } kind;
    QString detail;
    int code = SQLITE_ERROR;
};

// The failure SQLite said, by its result code.
Failure failureOf(sqlite3 *db, int code);
// Throws the failure of any code but OK, ROW and DONE.
void check(sqlite3 *db, int code);

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, qint64 value);
    Statement &bind(int index, const QString &text);
    // Steps once; true while a row is there.
    bool step();
    // Steps to the end and resets, for the next bindings.
    void run();
    void reset() { sqlite3_reset(m_statement); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    QString text(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

void execute(sqlite3 *db, const char *sql);
// The first column of the first row (a pragma, a count), 0 without a row.
qint64 integerOf(sqlite3 *db, const char *sql);

// A file by its path, never following a link in its place.
Db openPath(const QByteArray &path, int flags);

// The same for the one writer of a machine's file, with none of SQLite's
// locks on it: anyone who may read the file may take those, and a reader's
// lock held by a stopped process would hold every write. The writers take
// turns on a lock of their own instead (historystore.cpp), and the readers
// take no lock at all.
Db openForTheOneWriter(const QByteArray &path, int flags);

// The regular file open as fd, read-only and immutable: SQLite reads it by
// that descriptor alone (a name swapped after the caller's checks changes
// nothing), takes no lock a writer could wait on and opens nothing beside
// it. The caller keeps fd open while db lives.
Db openDescriptor(int fd);

// The defences of a connection to a file of unknown origin: defensive mode,
// an untrusted schema, no triggers and no views, tight limits, no memory map.
void defend(sqlite3 *db);

// Interrupts every statement of db once the moment has passed (a progress
// handler), for as long as it lives; the statement fails as TooLong.
class Deadline {
public:
    Deadline(sqlite3 *db, std::chrono::steady_clock::time_point at);
    ~Deadline() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

private:
    static int passed(void *deadline);
    sqlite3 *m_db;
    std::chrono::steady_clock::time_point m_at;
};

} // namespace history::sqlite
