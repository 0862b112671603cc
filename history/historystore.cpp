/*
 * Keeps finished games in one SQLite file per machine, and gathers the files of several machines
 * into one list without duplicates. Writing goes through appendGames(), which creates the file if
 * needed, then inserts and prunes in a single transaction. Reading opens each file read-only,
 * checks it in readDatabase() and joins the results with merge(), where the game's id decides what
 * is a duplicate. The same schema serves the snapshot, a whole database held in a byte array,
 * which snapshotOf() builds and openSnapshot() reads back. Inside, SQLite errors travel as thrown
 * DbFailure values; the functions that read or write files turn them into texts for the player.
 */
#include "history/historystore.h"

#include "platform/posixfiles.h"
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

// As arrays these two count their closing null, which isHistoryFileName() takes off again.
constexpr char16_t kFilePrefix[] = u"storia-";
constexpr char16_t kFileSuffix[] = u".sqlite";

// How long a write or a read waits for another program's transaction, in
// pauses that keep the windows painting (the game's end runs on its GUI thread).
constexpr int kBusyTimeoutMs = 1000;
constexpr int kBusyPauseMs = 10;

// A snapshot is at most this large: the bound of games, each with its
// wrong answers, fits well below.
constexpr qint64 kSnapshotLimit = 256 * 1024 * 1024;

// The row number n grows with each insertion, and both the reading order and prune() rely on that.
// The UNIQUE id is what the ON CONFLICT clause of insertGame() works against. The problem table is
// filled only in snapshots.
const char kSchema[] = R"(
CREATE TABLE game (
    n INTEGER PRIMARY KEY,
    id TEXT NOT NULL UNIQUE,
    started TEXT NOT NULL,
    player TEXT NOT NULL,
    right_answers INTEGER NOT NULL,
    wrong_answers INTEGER NOT NULL,
    total_answers INTEGER NOT NULL,
    ending TEXT NOT NULL,
    new_record INTEGER NOT NULL
);
CREATE TABLE wrong_answer (
    game INTEGER NOT NULL REFERENCES game(n),
    position INTEGER NOT NULL,
    factor INTEGER NOT NULL,
    typed TEXT NOT NULL,
    PRIMARY KEY (game, position)
) WITHOUT ROWID;
CREATE TABLE problem (message TEXT NOT NULL);
)";

// What went wrong with one database, as SQLite said it.
struct DbFailure {
    // Foreign and Newer come from isFresh(), not from an SQLite code. Apart from Other, each kind
    // has a fixed text in problemText().
    enum class Kind { Corrupt, Busy, Foreign, Newer, Other } kind;
    QString detail;
    // Failures thrown by hand keep this default, so readFile() never takes them for a read-only
    // error.
    int code = SQLITE_ERROR;
};

// The message belongs to the connection's latest error, so this must run before another call on
// db. Without a connection, the text comes from the code alone.
DbFailure failureOf(sqlite3 *db, int code)
{
    const QString detail = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
    // The low byte is the primary code, the bits above it a refinement: 517, a kind of busy, gives
    // 517 & 255 = 5, which is SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return {DbFailure::Kind::Corrupt, detail, code};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {DbFailure::Kind::Busy, detail, code};
    default:
        return {DbFailure::Kind::Other, detail, code};
    }
}

void check(sqlite3 *db, int code)
{
    // ROW and DONE are the normal answers of a step, so step() can pass its code through here too.
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw failureOf(db, code);
}

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

class Statement {
public:
    // If preparing fails, the constructor throws and the destructor does not run. Nothing leaks,
    // because SQLite leaves the statement null on an error.
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        check(db, sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Parameters count from 1, while the columns read by integer() and text() count from 0.
    Statement &bind(int index, qint64 value)
    {
        check(m_db, sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    Statement &bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy at once; utf8 is gone when this method
        // returns, before the statement runs.
        check(m_db, sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Steps once; true while a row is there.
    bool step()
    {
        const int code = sqlite3_step(m_statement);
        check(m_db, code);
        return code == SQLITE_ROW;
    }
    void run()
    {
        step();
        // Without the reset the next bind() would be refused, as a stepped statement takes no new
        // values. The reset keeps the values already bound, so a loop has to bind again whatever
        // changes.
        sqlite3_reset(m_statement);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    sqlite3_stmt *handle() const { return m_statement; }
    QString text(int column) const
    {
        // The text is fetched before its length on purpose: this call may convert the value to
        // UTF-8, and the byte count must be that of the converted form.
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// SQLite calls this while a lock is taken, with tries counting from 0. With pauses of 10 ms and a
// limit of 1000 ms it pauses for tries 0 to 99; at 100 it returns 0, and the waiting call fails
// with SQLITE_BUSY.
int pauseWhileBusy(void *, int tries)
{
    if (tries * kBusyPauseMs >= kBusyTimeoutMs)
        return 0;
    platform::pauseKeepingWindowsPainted(std::chrono::milliseconds(kBusyPauseMs));
    return 1;
}

// Waits for another program's transaction as long as kBusyTimeoutMs.
void waitWhileBusy(sqlite3 *db)
{
    check(db, sqlite3_busy_handler(db, pauseWhileBusy, nullptr));
}

void execute(sqlite3 *db, const char *sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

qint64 pragmaValue(sqlite3 *db, const char *sql)
{
    Statement statement(db, sql);
    return statement.step() ? statement.integer(0) : 0;
}

// Whether db is a history of ours: it throws where it is another program's
// or a newer version's. A database with no tables at all is fresh.
bool isFresh(sqlite3 *db)
{
    const qint64 application = pragmaValue(db, "PRAGMA application_id");
    const qint64 version = pragmaValue(db, "PRAGMA user_version");
    // This test has to come first: a newly created empty file also has application id 0, and the
    // next check would call it foreign.
    if (application == 0 && version == 0 && pragmaValue(db, "SELECT count(*) FROM sqlite_schema") == 0)
        return true;
    if (application != kApplicationId)
        throw DbFailure{DbFailure::Kind::Foreign, {}};
    if (version > kSchemaVersion)
        throw DbFailure{DbFailure::Kind::Newer, {}};
    return false;
}

void createSchema(sqlite3 *db)
{
    execute(db, kSchema);
    execute(db, QByteArray("PRAGMA application_id = " + QByteArray::number(kApplicationId)).constData());
    execute(db, QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData());
}

// Inserts the game unless its id is there already; whether it was added.
bool insertGame(sqlite3 *db, const GameRecord &game)
{
    Statement insert(db, "INSERT INTO game (id, started, player, right_answers, wrong_answers, total_answers,"
                         " ending, new_record) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"
                         " ON CONFLICT (id) DO NOTHING");
    // The start time is first pinned to its own offset, so that the text ends in something like
    // "+02:00". A plain local time would be written without an offset and would mean another
    // moment on a machine in another zone.
    insert.bind(1, game.id)
        .bind(2, game.startedAt.toOffsetFromUtc(game.startedAt.offsetFromUtc()).toString(Qt::ISODateWithMs))
        .bind(3, game.player)
        .bind(4, game.right)
        .bind(5, game.wrong)
        .bind(6, game.total)
        .bind(7, endingKey(game.ending))
        .bind(8, game.newRecord ? 1 : 0)
        .run();
    // No changed row means the id was there already. Leaving here keeps its wrong answers from
    // being inserted a second time, and keeps the next line from reading the row number of some
    // earlier insertion.
    if (sqlite3_changes(db) == 0)
        return false;
    const qint64 row = sqlite3_last_insert_rowid(db);
    Statement wrong(db, "INSERT INTO wrong_answer (game, position, factor, typed) VALUES (?1, ?2, ?3, ?4)");
    // The position starts at 0 and is the index in the list, so readDatabase() can restore the
    // order in which the answers were given.
    for (qsizetype i = 0; i < game.wrongAnswers.size(); ++i)
        wrong.bind(1, row).bind(2, i).bind(3, game.wrongAnswers[i].factor).bind(4, game.wrongAnswers[i].typed).run();
    return true;
}

// Works on row numbers rather than on a count, and expects to run inside the caller's transaction.
// With a newest row of 1005 and keep at 1000, the limit is 5: rows 1 to 5 go, and 6 to 1005 stay.
void prune(sqlite3 *db, int keep)
{
    const qint64 newest = pragmaValue(db, "SELECT coalesce(max(n), 0) FROM game");
    const qint64 oldestKept = newest - keep;
    // Nothing is deleted while the table is still short, or when its oldest row already lies above
    // the limit.
    if (oldestKept <= 0 || pragmaValue(db, "SELECT coalesce(min(n), 0) FROM game") > oldestKept)
        return;
    // The wrong answers go first, so that no row refers to a game already deleted.
    Statement(db, "DELETE FROM wrong_answer WHERE game <= ?1").bind(1, oldestKept).run();
    Statement(db, "DELETE FROM game WHERE n <= ?1").bind(1, oldestKept).run();
}

// Every game and problem of a history database, after its checks.
History readDatabase(sqlite3 *db)
{
    waitWhileBusy(db);
    // One transaction around all the queries makes them see the same state, so a game is not read
    // without its wrong answers while another program writes. A fresh database or a thrown failure
    // leaves it open, and closing the connection then ends it.
    execute(db, "BEGIN");
    History history;
    if (isFresh(db))
        return history;
    {
        // A sound database answers with the single row "ok"; otherwise the first row describes the
        // damage. The inner block finalizes the statement before the games are read.
        Statement integrity(db, "PRAGMA quick_check");
        if (!integrity.step() || integrity.text(0) != u"ok")
            throw DbFailure{DbFailure::Kind::Corrupt, integrity.text(0)};
    }
    // Maps a game's row number to its place in the list. The two differ: after pruning, the first
    // row may be number 6 while its index is 0.
    QHash<qint64, qsizetype> byRow;
    Statement games(db, "SELECT n, id, started, player, right_answers, wrong_answers, total_answers, ending,"
                        " new_record FROM game ORDER BY n");
    while (games.step()) {
        GameRecord game;
        game.id = games.text(1);
        game.startedAt = QDateTime::fromString(games.text(2), Qt::ISODateWithMs);
        game.player = games.text(3);
        game.right = int(games.integer(4));
        game.wrong = int(games.integer(5));
        game.total = int(games.integer(6));
        // An ending key unknown here reads as Exit, so the game is kept rather than dropped.
        game.ending = endingFromKey(games.text(7)).value_or(Ending::Exit);
        game.newRecord = games.integer(8) != 0;
        byRow.insert(games.integer(0), history.games.size());
        history.games.append(std::move(game));
    }
    Statement wrong(db, "SELECT game, factor, typed FROM wrong_answer ORDER BY game, position");
    while (wrong.step()) {
        const auto found = byRow.constFind(wrong.integer(0));
        // A wrong answer whose game was not read is passed over.
        if (found != byRow.cend())
            history.games[*found].wrongAnswers.append({int(wrong.integer(1)), wrong.text(2)});
    }
    // These are the problems met when a snapshot was put together, so its reader learns which
    // histories could not be included.
    Statement problems(db, "SELECT message FROM problem");
    while (problems.step())
        history.problems.append(problems.text(0));
    execute(db, "COMMIT");
    return history;
}

QString problemText(const DbFailure &failure, const QString &shown)
{
    switch (failure.kind) {
    case DbFailure::Kind::Corrupt:
        return u"La storia in «%1» è danneggiata o incompleta: non la posso leggere."_s.arg(shown);
    case DbFailure::Kind::Busy:
        return u"La storia in «%1» è in uso da un altro programma: riprova tra poco."_s.arg(shown);
    case DbFailure::Kind::Foreign:
        return u"Il file «%1» non è una storia di Quorvella: non lo leggo."_s.arg(shown);
    case DbFailure::Kind::Newer:
        return u"La storia in «%1» è di una versione più recente di Quorvella: aggiorna il gioco per leggerla."_s.arg(
            shown);
    case DbFailure::Kind::Other:
        break;
    }
    // Both values go in with one call: a "%2" inside the path is then left as it is, instead of
    // being replaced by the detail.
    return u"Non posso leggere la storia in «%1»: %2."_s.arg(shown, failure.detail);
}

// The path by which SQLite reaches name below the open directory dirFd: the
// directory's own path with no link in it, as SQLite wants it to refuse links.
QByteArray pathBelow(int dirFd, const QString &name)
{
    QByteArray dir(PATH_MAX, '\0');
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(dirFd);
    const ssize_t length = readlink(link.constData(), dir.data(), size_t(dir.size()));
    // readlink() cuts a long path without saying so, and a completely filled buffer may be such a
    // cut. In that case, as on an error, the path through /proc is used instead.
    if (length <= 0 || length >= dir.size())
        return link + '/' + QFile::encodeName(name);
    dir.truncate(length);
    return dir + '/' + QFile::encodeName(name);
}

Db openDb(const QByteArray &target, int flags)
{
    sqlite3 *raw = nullptr;
    const int code = sqlite3_open_v2(target.constData(), &raw, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    // The handle is owned before the code is checked, because SQLite usually hands one back even
    // when opening fails. It must be closed, and it carries the error message.
    Db db(raw);
    check(db.get(), code);
    // From here on failures carry extended codes, which is why the code that compares them masks
    // the low byte.
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

// A file that cannot be read in place because its interrupted last write
// cannot be rolled back there (a read-only copy left with its journal) is
// read from a private copy of both, where SQLite rolls it back.
History readCopied(const QByteArray &path)
{
    // The directory removes itself on return. The database is declared after it and so is closed
    // before its files are deleted.
    QTemporaryDir copy;
    const QString copied = copy.filePath(u"storia.sqlite"_s);
    if (!copy.isValid() || !QFile::copy(QFile::decodeName(path), copied))
        throw DbFailure{DbFailure::Kind::Other, u"non posso farne una copia"_s};
    // SQLite looks for the journal under the database's name plus "-journal", so the copy must
    // keep that pattern.
    QFile::copy(QFile::decodeName(path + "-journal"), copied + u"-journal"_s);
    // Rolling back writes to the database, so it needs write access, here to the copy alone.
    Db db = openDb(QFile::encodeName(copied), SQLITE_OPEN_READWRITE);
    return readDatabase(db.get());
}

// Reads a file read-only, locking as SQLite does so that a write in progress
// is never seen half; another machine's file is never changed.
History readFile(const QByteArray &path, const QString &shown)
{
    // There are two levels because a failure thrown by readCopied() inside the inner handler can
    // only be caught further out. Either way the caller gets a history without games and with one
    // problem, and can go on with the other files.
    try {
        try {
            // In a URI a "?", "#" or "%" from a file name would have a meaning of its own, so they
            // are encoded; the slashes stay as they are.
            Db db = openDb("file:" + QUrl::toPercentEncoding(QFile::decodeName(path), "/") + "?mode=ro",
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            return readDatabase(db.get());
        } catch (const DbFailure &failure) {
            // An interrupted write that cannot be rolled back in place is reported as 776, and 776
            // & 255 = 8, which is SQLITE_READONLY.
            if ((failure.code & 0xff) != SQLITE_READONLY)
                throw;
            return readCopied(path);
        }
    } catch (const DbFailure &failure) {
        History failed;
        failed.problems.append(problemText(failure, shown));
        return failed;
    }
}

// The history files of an open directory, by name.
QStringList historyFilesIn(int dirFd)
{
    QStringList names;
    // closedir() also closes the descriptor it was given, so it gets a duplicate and the caller's
    // dirFd stays open.
    const int listed = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listed < 0)
        return names;
    DIR *dir = fdopendir(listed);
    if (!dir) {
        // When fdopendir() fails it has not taken the descriptor over, so it is closed here.
        close(listed);
        return names;
    }
    while (const dirent *entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isHistoryFileName(name))
            names.append(name);
    }
    closedir(dir);
    // Directory order is arbitrary. Sorting makes the result repeatable, also as to which copy of
    // a duplicated game merge() keeps.
    names.sort();
    return names;
}

// Whether a fresh reader of the file finds every one of the games.
bool allKept(const QByteArray &path, const QList<GameRecord> &games)
{
    try {
        // Write access lets SQLite roll back a journal left by a failed commit, so that only games
        // really committed are found.
        Db db = openDb(path, SQLITE_OPEN_READWRITE);
        waitWhileBusy(db.get());
        Statement find(db.get(), "SELECT 1 FROM game WHERE id = ?1");
        for (const GameRecord &game : games) {
            const bool found = find.bind(1, game.id).step();
            // The reset comes before the answer is looked at, since the next turn binds a new id
            // to the same statement.
            sqlite3_reset(find.handle());
            if (!found)
                return false;
        }
        return true;
    } catch (const DbFailure &) {
        return false;
    }
}

} // namespace

QString historyFileName(const QString &machine)
{
    return QString::fromUtf16(kFilePrefix) + machine + QString::fromUtf16(kFileSuffix);
}

bool isHistoryFileName(const QString &name)
{
    // The last condition asks for at least one character between the two parts. Each array has 8
    // elements with its null, so the bound is 8 + 8 - 2 = 14, and "storia-.sqlite", exactly 14
    // long, is refused. A journal beside a history fails on its ending.
    return name.startsWith(QStringView(kFilePrefix)) && name.endsWith(QStringView(kFileSuffix))
        && name.size() > qsizetype(std::size(kFilePrefix) + std::size(kFileSuffix) - 2);
}

std::optional<QString> appendGame(int dirFd, const GameRecord &game, int keep)
{
    return appendGames(dirFd, {game}, keep);
}

std::optional<QString> appendGames(int dirFd, const QList<GameRecord> &games, int keep)
{
    const QString name = historyFileName();
    // Created by us with the shared mode; SQLite would give it 0644 less the umask.
    const QByteArray encoded = QFile::encodeName(name);
    // From the second game on, EEXIST is the usual answer and simply means the file is there. A
    // file created now is empty, and isFresh() below recognises it as such.
    const int created = platform::createExclusive(dirFd, encoded.constData(), O_RDWR | O_CLOEXEC,
                                                  platform::kSharedFileMode);
    if (created >= 0)
        close(created);
    else if (errno != EEXIST)
        return u"Non posso creare la storia %1: %2"_s.arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    try {
        Db db = openDb(pathBelow(dirFd, name), SQLITE_OPEN_READWRITE);
        waitWhileBusy(db.get());
        // Both settings must precede BEGIN, as they cannot be changed inside a transaction. With
        // DELETE, removing the journal is what commits.
        execute(db.get(), "PRAGMA journal_mode = DELETE");
        execute(db.get(), "PRAGMA synchronous = FULL");
        // IMMEDIATE takes the write lock before anything is read. Two programs starting together
        // therefore cannot both find the file fresh and both create the tables; the second waits
        // here.
        execute(db.get(), "BEGIN IMMEDIATE");
        try {
            if (isFresh(db.get()))
                createSchema(db.get());
            // The insertion stands on the left of the "or" because it must run for every game; the
            // other way round, the first one added would skip the rest.
            bool added = false;
            for (const GameRecord &game : games)
                added = insertGame(db.get(), game) || added;
            if (added)
                prune(db.get(), keep);
            execute(db.get(), "COMMIT");
        } catch (...) {
            // The result of the rollback is ignored, since SQLite may already have rolled back by
            // itself. The first failure is the one worth reporting.
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const DbFailure &failure) {
        // Both kinds are found before the first insertion, so there is no need to look whether the
        // games were kept.
        if (failure.kind == DbFailure::Kind::Foreign || failure.kind == DbFailure::Kind::Newer)
            return problemText(failure, name);
        // A failure after the commit point (the journal's removal), such as
        // releasing the lock, leaves the games kept: say so only if they are not.
        if (!allKept(pathBelow(dirFd, name), games))
            return u"Non posso scrivere la storia %1: %2"_s.arg(name, failure.detail);
    }
    return std::nullopt;
}

// For an id present on both sides the copy in into stays, and an id repeated within from is added
// once. New games follow in their order, not sorted by date. Problems are joined without comparing
// them.
void merge(History &into, const History &from)
{
    QSet<QString> known;
    known.reserve(into.games.size() + from.games.size());
    for (const GameRecord &game : std::as_const(into.games))
        known.insert(game.id);
    for (const GameRecord &game : from.games) {
        if (!known.contains(game.id)) {
            known.insert(game.id);
            into.games.append(game);
        }
    }
    into.problems += from.problems;
}

History readDirectory(int dirFd, const QString &shownPath)
{
    History history;
    for (const QString &name : historyFilesIn(dirFd))
        merge(history, readFile(pathBelow(dirFd, name), QDir(shownPath).filePath(name)));
    return history;
}

// A path may be a folder, whose history files are read, or a single file of any name. Whatever
// fails becomes a problem and the next path is still read. A file named both by itself and through
// its folder adds its games once.
History readPaths(const QStringList &paths)
{
    History history;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const platform::Descriptor dir(
                ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!dir.isValid()) {
                history.problems.append(u"Non posso aprire la cartella «%1»: %2."_s.arg(
                    path, QString::fromLocal8Bit(std::strerror(errno))));
                continue;
            }
            merge(history, readDirectory(dir.get(), path));
        } else if (info.isFile()) {
            merge(history, readFile(QFile::encodeName(path), path));
        } else {
            history.problems.append(u"Non trovo «%1»."_s.arg(path));
        }
    }
    return history;
}

QByteArray snapshot(int dirFd)
{
    // With "." as the shown path, the problem texts stored in the snapshot name files relative to
    // the folder, not by its full path.
    return snapshotOf(readDirectory(dirFd, u"."_s));
}

// An empty array means failure. A history with no games still gives a real database image, with
// the tables and the marks that openSnapshot() looks for.
QByteArray snapshotOf(const History &found)
{
    try {
        Db db = openDb(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        createSchema(db.get());
        execute(db.get(), "BEGIN");
        for (const GameRecord &game : found.games)
            insertGame(db.get(), game);
        Statement problem(db.get(), "INSERT INTO problem (message) VALUES (?1)");
        for (const QString &message : found.problems)
            problem.bind(1, message).run();
        execute(db.get(), "COMMIT");
        sqlite3_int64 size = 0;
        unsigned char *bytes = sqlite3_serialize(db.get(), "main", &size, 0);
        if (!bytes)
            return {};
        // The image is in SQLite's own memory, so it is copied into the array and then released
        // with sqlite3_free().
        QByteArray image(reinterpret_cast<const char *>(bytes), qsizetype(size));
        sqlite3_free(bytes);
        return image;
    } catch (const DbFailure &) {
        return {};
    }
}

// Returns the reason for refusing a game, or nothing when it passes. The first rule broken decides
// the text.
std::optional<QString> checkGame(const GameRecord &game)
{
    static const QRegularExpression id(u"^[0-9a-f]{16}-[0-9a-f]{32}$"_s);
    constexpr int most = 32767;
    if (!id.match(game.id).hasMatch())
        return u"l'identificativo della partita non è valido"_s;
    if (!game.startedAt.isValid())
        return u"la data della partita non è valida"_s;
    if (game.player.size() > kLongestName)
        return u"il nome è troppo lungo"_s;
    // 32767 is the top of the 16-bit counters a game uses. Each part may fit while the sum does
    // not: 30000 right and 3000 wrong make 33000, which is refused. The parts are bounded before
    // they are added, so the sum cannot overflow an int.
    if (game.right < 0 || game.wrong < 0 || game.right > most || game.wrong > most
        || game.total != game.right + game.wrong || game.total > most)
        return u"i conti della partita non tornano"_s;
    if (game.wrongAnswers.size() != game.wrong)
        return u"le risposte sbagliate non sono tante quante gli errori"_s;
    for (const WrongAnswer &answer : game.wrongAnswers) {
        const bool printable = std::all_of(answer.typed.cbegin(), answer.typed.cend(), [](QChar c) { return c.isPrint(); });
        // An empty answer passes, since it has no character that could fail the printable test.
        if (answer.factor < 0 || answer.factor > 9 || answer.typed.size() > 4 || !printable)
            return u"una risposta sbagliata non è valida"_s;
    }
    return std::nullopt;
}

History openSnapshot(const QByteArray &bytes)
{
    const QString shown = u"(storia ricevuta)"_s;
    History history;
    // Size is checked before any memory is taken for the image. Empty bytes are also what
    // snapshotOf() returns when it fails.
    if (bytes.isEmpty() || bytes.size() > kSnapshotLimit) {
        history.problems.append(problemText({DbFailure::Kind::Corrupt, {}}, shown));
        return history;
    }
    try {
        Db db = openDb(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        // The buffer must come from SQLite's allocator, because FREEONCLOSE below hands it over.
        // SQLite then frees it on closing, or at once if the call fails, so it is not freed here.
        auto *image = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(bytes.size())));
        if (!image)
            throw DbFailure{DbFailure::Kind::Other, u"memoria esaurita"_s};
        std::memcpy(image, bytes.constData(), size_t(bytes.size()));
        check(db.get(), sqlite3_deserialize(db.get(), "main", image, bytes.size(), bytes.size(),
                                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY));
        // The image goes through the same checks as a file: the marks, the version and the quick
        // check.
        return readDatabase(db.get());
    } catch (const DbFailure &failure) {
        history.problems.append(problemText(failure, shown));
        return history;
    }
}

} // namespace history
