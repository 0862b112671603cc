// The history store, in this order:
//   the schema: version 1 as it was written, the step to version 2 (the
//     same on a new file and an old one), the exact schema of each version;
//   the checks of a database: its version and schema (versionOf);
//   the write: a game with its answers, the bounds per account, appendGames;
//   the read: one database (readDatabase); one file of unknown origin, open
//     by a checked descriptor, read with no lock and retried until nothing
//     changed meanwhile (readFile); directories and paths;
//   the merge.
// The SQLite wrapper and its defences are in sqlitedb.h.

#include "history/historystore.h"

#include "history/sqlitedb.h"
#include "platform/posixfiles.h"
#include "platform/system.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace history {

namespace {

using sqlite::Db;
using sqlite::execute;
using sqlite::Failure;
using sqlite::integerOf;
using sqlite::Statement;
using Clock = std::chrono::steady_clock;

constexpr char16_t kFilePrefix[] = u"storia-";
constexpr char16_t kFileSuffix[] = u".sqlite";
constexpr char kJournalSuffix[] = "-journal";

// A read that saw its file change is made again, after a pause doubled
// each time; a journal still there after the first few is no transaction
// in progress (they last milliseconds) but one left by a crash or copied
// along, and the file is read from a private copy rolled back.
constexpr int kReadAttempts = 6;
constexpr int kAttemptsWaitingForJournal = 3;
// Reads in place before a reader takes a copy of a file that keeps changing.
constexpr int kLiveAttempts = 2;
constexpr std::chrono::milliseconds kFirstRetryPause{10};

// Version 1 as it was written, text for text: a file's schema is compared
// with it exactly.
const char kSchemaVersion1[] = R"(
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

// Version 2 is version 1 and this step, on a new file as on an old one, so
// that every file of version 2 has one schema. The default is kUnknownAccount.
static_assert(kUnknownAccount == -1);
const char kStepToVersion2[] = R"(
ALTER TABLE game ADD COLUMN account INTEGER NOT NULL DEFAULT -1;
CREATE INDEX game_by_account ON game (account, n);
CREATE TABLE answered_question (
    game INTEGER NOT NULL REFERENCES game(n),
    position INTEGER NOT NULL,
    factor INTEGER NOT NULL,
    typed TEXT NOT NULL,
    right INTEGER NOT NULL,
    answer_ms INTEGER NOT NULL,
    PRIMARY KEY (game, position)
) WITHOUT ROWID;
)";

// Version 3 is version 2 and this step: the host name of the machine that
// kept each game, empty for the games of older files.
const char kStepToVersion3[] = R"(
ALTER TABLE game ADD COLUMN machine TEXT NOT NULL DEFAULT '';
)";

struct SchemaRow {
    QString type;
    QString name;
    QString table;
    std::optional<QString> sql;
    friend bool operator==(const SchemaRow &, const SchemaRow &) = default;
};

QList<SchemaRow> schemaOf(sqlite3 *db)
{
    QList<SchemaRow> rows;
    Statement schema(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY type, name, tbl_name, sql");
    while (schema.step()) {
        rows.append({schema.text(0), schema.text(1), schema.text(2),
                     schema.isNull(3) ? std::nullopt : std::optional(schema.text(3))});
    }
    return rows;
}

// Brings a database of version from (0 for a new one) to kSchemaVersion.
void createSchema(sqlite3 *db, int from)
{
    if (from < 1)
        execute(db, kSchemaVersion1);
    if (from < 2)
        execute(db, kStepToVersion2);
    execute(db, kStepToVersion3);
    execute(db, QByteArray("PRAGMA application_id = " + QByteArray::number(kApplicationId)).constData());
    execute(db, QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData());
}

// The schema a file of a version of ours has, made as the writer makes it.
QList<SchemaRow> expectedSchema(int version)
{
    Db db = sqlite::openPath(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    execute(db.get(), kSchemaVersion1);
    if (version >= 2)
        execute(db.get(), kStepToVersion2);
    if (version >= 3)
        execute(db.get(), kStepToVersion3);
    return schemaOf(db.get());
}

// The version of a history of ours, 0 for a database with nothing in it.
// Throws where it is another program's, a newer version's, or of a schema
// that is not exactly that of its version (a view, a trigger, a column more).
int versionOf(sqlite3 *db)
{
    const qint64 application = integerOf(db, "PRAGMA application_id");
    const qint64 version = integerOf(db, "PRAGMA user_version");
    if (application == 0 && version == 0 && integerOf(db, "SELECT count(*) FROM sqlite_schema") == 0)
        return 0;
    if (application != kApplicationId || version < 1)
        throw Failure{Failure::Kind::Foreign, {}};
    if (version > kSchemaVersion)
        throw Failure{Failure::Kind::Newer, {}};
    if (schemaOf(db) != expectedSchema(int(version)))
        throw Failure{Failure::Kind::Foreign, {}};
    return int(version);
}

// Inserts the game unless its id is there already; whether it was added.
bool insertGame(sqlite3 *db, const GameRecord &game)
{
    Statement insert(db, "INSERT INTO game (id, started, player, right_answers, wrong_answers, total_answers,"
                         " ending, new_record, account, machine) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
                         " ON CONFLICT (id) DO NOTHING");
    insert.bind(1, game.id)
        .bind(2, game.startedAt.toOffsetFromUtc(game.startedAt.offsetFromUtc()).toString(Qt::ISODateWithMs))
        .bind(3, game.player)
        .bind(4, game.right)
        .bind(5, game.wrong)
        .bind(6, game.total)
        .bind(7, endingKey(game.ending))
        .bind(8, game.newRecord ? 1 : 0)
        .bind(9, game.account)
        .bind(10, game.machineName.isEmpty() ? QSysInfo::machineHostName() : game.machineName)
        .run();
    if (sqlite3_changes(db) == 0)
        return false;
    const qint64 row = sqlite3_last_insert_rowid(db);
    Statement wrong(db, "INSERT INTO wrong_answer (game, position, factor, typed) VALUES (?1, ?2, ?3, ?4)");
    for (qsizetype i = 0; i < game.wrongAnswers.size(); ++i)
        wrong.bind(1, row).bind(2, i).bind(3, game.wrongAnswers[i].factor).bind(4, game.wrongAnswers[i].typed).run();
    Statement question(db, "INSERT INTO answered_question (game, position, factor, typed, right, answer_ms)"
                           " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (qsizetype i = 0; i < game.questions.size(); ++i) {
        const AnsweredQuestion &asked = game.questions[i];
        question.bind(1, row).bind(2, i).bind(3, asked.factor).bind(4, asked.typed).bind(5, asked.right ? 1 : 0)
            .bind(6, asked.answerMs)
            .run();
    }
    return true;
}

// Prunes the oldest games of one account beyond its bounds, with their
// answers; no other account's game is touched.
void prune(sqlite3 *db, qint64 account, const KeptBounds &bounds)
{
    const int games = account == kUnknownAccount ? bounds.gamesOfUnknownAccount : bounds.gamesPerAccount;
    // The newest game beyond either bound, counting from the newest.
    Statement beyond(db, "SELECT n FROM (SELECT n, row_number() OVER newest AS games,"
                         " sum((SELECT count(*) FROM answered_question WHERE game = g.n)) OVER newest AS questions"
                         " FROM game AS g WHERE account = ?1 WINDOW newest AS (ORDER BY n DESC))"
                         " WHERE games > 1 AND (games > ?2 OR questions > ?3) ORDER BY n DESC LIMIT 1");
    if (!beyond.bind(1, account).bind(2, games).bind(3, bounds.questionsPerAccount).step())
        return;
    const qint64 newestPruned = beyond.integer(0);
    for (const char *sql : {"DELETE FROM answered_question WHERE game IN"
                            " (SELECT n FROM game WHERE account = ?1 AND n <= ?2)",
                            "DELETE FROM wrong_answer WHERE game IN (SELECT n FROM game WHERE account = ?1 AND n <= ?2)",
                            "DELETE FROM game WHERE account = ?1 AND n <= ?2"})
        Statement(db, sql).bind(1, account).bind(2, newestPruned).run();
}

// The index of the game of a row among rows ascending, if it is one of
// them. Answers come in the order of their games, so the last one found or
// the next is tried before a binary search; any other order is found too.
class GameOfRow {
public:
    explicit GameOfRow(const std::vector<qint64> &rows) : m_rows(rows) {}

    std::optional<qsizetype> operator()(qint64 row)
    {
        for (const size_t near : {m_last, m_last + 1}) {
            if (near < m_rows.size() && m_rows[near] == row)
                return qsizetype(m_last = near);
        }
        const auto found = std::lower_bound(m_rows.begin(), m_rows.end(), row);
        if (found == m_rows.end() || *found != row)
            return std::nullopt;
        m_last = size_t(found - m_rows.begin());
        return qsizetype(m_last);
    }

private:
    const std::vector<qint64> &m_rows;
    size_t m_last = 0;
};

// Every game of a history database, after its checks. Its problem table, a
// relic of the first version, is never read: a sentence a file of unknown
// origin holds there is not ours to show.
History readDatabase(sqlite3 *db)
{
    execute(db, "BEGIN");
    History history;
    const int version = versionOf(db);
    if (version == 0)
        return history;
    {
        Statement integrity(db, "PRAGMA quick_check");
        if (!integrity.step() || integrity.text(0) != u"ok")
            throw Failure{Failure::Kind::Corrupt, integrity.text(0)};
    }
    // The games' rows, ascending as read (n is the row id): an answer finds
    // its game by a binary search, most often at once beside the last one.
    std::vector<qint64> rows;
    const qint64 gameCount = integerOf(db, "SELECT count(*) FROM game");
    if (gameCount > 0 && gameCount <= INT_MAX) {
        rows.reserve(size_t(gameCount));
        history.games.reserve(qsizetype(gameCount));
    }
    const char *const accountColumn = version >= 2 ? "account" : "-1";
    const char *const machineColumn = version >= 3 ? "machine" : "''";
    const QByteArray selectGames = QByteArray("SELECT n, id, started, player, right_answers, wrong_answers, total_answers,"
                                   " ending, new_record, ")
                            + accountColumn + ", " + machineColumn + " FROM game ORDER BY n";
    Statement games(db, selectGames.constData());
    while (games.step()) {
        GameRecord game;
        game.id = games.text(1);
        game.startedAt = startFromStored(games.text(2));
        game.player = games.text(3);
        game.right = int(games.integer(4));
        game.wrong = int(games.integer(5));
        game.total = int(games.integer(6));
        game.ending = endingFromKey(games.text(7)).value_or(Ending::Exit);
        game.newRecord = games.integer(8) != 0;
        game.account = games.integer(9);
        game.machineName = games.text(10);
        rows.push_back(games.integer(0));
        history.games.append(std::move(game));
    }
    GameOfRow gameOf(rows);
    Statement wrong(db, "SELECT game, factor, typed FROM wrong_answer ORDER BY game, position");
    while (wrong.step()) {
        if (const std::optional<qsizetype> found = gameOf(wrong.integer(0)))
            history.games[*found].wrongAnswers.append({int(wrong.integer(1)), wrong.text(2)});
    }
    if (version >= 2) {
        Statement asked(db, "SELECT game, factor, typed, right, answer_ms FROM answered_question ORDER BY game, position");
        while (asked.step()) {
            if (const std::optional<qsizetype> found = gameOf(asked.integer(0))) {
                history.games[*found].questions.append(
                    {int(asked.integer(1)), asked.text(2), asked.integer(3) != 0, asked.integer(4)});
            }
        }
    }
    execute(db, "COMMIT");
    return history;
}

QString problemText(const Failure &failure, const QString &shown)
{
    switch (failure.kind) {
    case Failure::Kind::Corrupt:
        return u"La storia in «%1» è danneggiata o incompleta: non la posso leggere."_s.arg(shown);
    case Failure::Kind::Busy:
        return u"La storia in «%1» è in uso da un altro programma: riprova tra poco."_s.arg(shown);
    case Failure::Kind::Foreign:
        return u"Il file «%1» non è una storia di Quorvella: non lo leggo."_s.arg(shown);
    case Failure::Kind::Newer:
        return u"La storia in «%1» è di una versione più recente di Quorvella: aggiorna il gioco per leggerla."_s.arg(
            shown);
    case Failure::Kind::TooLong:
        return u"La storia in «%1» richiede troppo tempo per essere letta: non la leggo."_s.arg(shown);
    case Failure::Kind::TooLarge:
        return u"Il file «%1» è troppo grande per essere una storia di Quorvella: non lo leggo."_s.arg(shown);
    case Failure::Kind::NotRegular:
        return u"«%1» non è un file normale (è una cartella, un collegamento, una coda o un dispositivo):"
               " non lo leggo come storia."_s.arg(shown);
    case Failure::Kind::Other:
        break;
    }
    return u"Non posso leggere la storia in «%1»: %2."_s.arg(shown, failure.detail);
}

Failure systemFailure(int error)
{
    return {Failure::Kind::Other, QString::fromLocal8Bit(std::strerror(error))};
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

// The machine tag a history file's name gives.
QString tagOf(const QString &name)
{
    const qsizetype prefix = qsizetype(std::size(kFilePrefix)) - 1;
    return name.mid(prefix, name.size() - prefix - (qsizetype(std::size(kFileSuffix)) - 1));
}

// The games of the file of machine tag that are that machine's: a game
// whose id names another machine is skipped, told once for the file.
History onlyGamesOf(const QString &tag, History read, const QString &shown)
{
    const QString prefix = tag + u'-';
    const auto others = std::remove_if(read.games.begin(), read.games.end(),
                                       [&](const GameRecord &game) { return !game.id.startsWith(prefix); });
    const auto skipped = qsizetype(read.games.end() - others);
    read.games.erase(others, read.games.end());
    if (skipped == 1)
        read.problems.append(u"La storia in «%1» contiene una partita di un'altra macchina: non la conto."_s.arg(shown));
    else if (skipped > 1)
        read.problems.append(
            u"La storia in «%1» contiene %2 partite di altre macchine: non le conto."_s.arg(shown).arg(skipped));
    return read;
}

qint64 nanosecondsOf(const timespec &time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// What a reader sees of a file and of any journal beside it. The same
// before and after a read, with no journal, means nothing was written
// meanwhile: a writer keeps its journal from before it changes a page of
// the file until its commit, and the commit changes the header's counter.
struct FileState {
    qint64 size = 0;
    qint64 modified = 0;
    quint32 changeCounter = 0;
    bool journal = false;
    ino_t journalInode = 0;
    qint64 journalSize = 0;
    qint64 journalModified = 0;
    friend bool operator==(const FileState &, const FileState &) = default;
};

FileState stateOf(int dirFd, const QByteArray &journalName, int fd)
{
    FileState state;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw systemFailure(errno);
    if (!S_ISREG(info.st_mode))
        throw Failure{Failure::Kind::NotRegular, {}};
    state.size = info.st_size;
    state.modified = nanosecondsOf(info.st_mtim);
    uchar counter[4] = {};
    if (::pread(fd, counter, sizeof counter, 24) == qsizetype(sizeof counter))
        state.changeCounter = qFromBigEndian<quint32>(counter);
    struct stat journal {};
    if (::fstatat(dirFd, journalName.constData(), &journal, AT_SYMLINK_NOFOLLOW) == 0) {
        state.journal = true;
        state.journalInode = journal.st_ino;
        state.journalSize = journal.st_size;
        state.journalModified = nanosecondsOf(journal.st_mtim);
    } else if (errno != ENOENT) {
        throw systemFailure(errno);
    }
    return state;
}

// Copies the file open as from, of at most largest bytes, to a new file.
void copyBounded(int from, const QString &to, qint64 largest)
{
    QFile copy(to);
    if (!copy.open(QIODevice::WriteOnly))
        throw Failure{Failure::Kind::Other, u"non posso farne una copia"_s};
    QByteArray buffer(1 << 20, '\0');
    for (qint64 offset = 0;;) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw systemFailure(errno);
        if (n == 0)
            return;
        offset += n;
        if (offset > largest)
            throw Failure{Failure::Kind::TooLarge, {}};
        if (copy.write(buffer.constData(), n) != n)
            throw Failure{Failure::Kind::Other, u"non posso farne una copia"_s};
    }
}

History readDescriptor(int fd, Clock::time_point deadline)
{
    Db db = sqlite::openDescriptor(fd);
    const sqlite::Deadline bound(db.get(), deadline);
    return readDatabase(db.get());
}

// A private copy of a file and of its journal, if one stays beside it (a
// crash in its last write, or a copy made meanwhile): SQLite rolls the copy
// back to the last commit, and the original is never changed. A copy is
// quick beside a read, so it is what a reader takes of a file that keeps
// changing under it (a flood of games).
class PrivateCopy {
public:
    PrivateCopy(int dirFd, const QByteArray &journalName, int fd, const ReadBounds &bounds)
    {
        if (!m_dir.isValid())
            throw Failure{Failure::Kind::Other, u"non posso farne una copia"_s};
        m_path = m_dir.filePath(u"storia.sqlite"_s);
        copyBounded(fd, m_path, bounds.largestFile);
        const platform::Descriptor journal(platform::openNoFollow(dirFd, journalName.constData(), O_RDONLY));
        struct stat info {};
        if (journal.isValid() && ::fstat(journal.get(), &info) == 0 && S_ISREG(info.st_mode))
            copyBounded(journal.get(), m_path + QString::fromLatin1(kJournalSuffix), bounds.largestFile);
    }

    History read(Clock::time_point deadline) const
    {
        Db db = sqlite::openPath(QFile::encodeName(m_path), SQLITE_OPEN_READWRITE);
        sqlite::defend(db.get());
        const sqlite::Deadline bound(db.get(), deadline);
        return readDatabase(db.get());
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// The games of a file as read, each marked when its machine's clock is far
// from the time the file's own file system gave its last write.
History withClocksJudged(History read, int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return read;
    // In UTC: a time in local time would look up the time zone for each game.
    const QDateTime written = QDateTime::fromMSecsSinceEpoch(nanosecondsOf(info.st_mtim) / 1'000'000, Qt::UTC);
    for (GameRecord &game : read.games)
        game.clockDoubtful = isClockDoubtful(game.startedAt, written);
    return read;
}

// Reads the history file name below dirFd as hostile input: a regular file
// of bounded size, open without following a link, read by that descriptor
// with no lock, within the deadline, and again while a writer changed it.
History readFile(int dirFd, const QString &name, const QString &shown, const ReadBounds &bounds)
{
    try {
        const QByteArray encoded = QFile::encodeName(name);
        const platform::Descriptor file(platform::openNoFollow(dirFd, encoded.constData(), O_RDONLY));
        if (!file.isValid())
            throw errno == ELOOP ? Failure{Failure::Kind::NotRegular, {}} : systemFailure(errno);
        const QByteArray journalName = encoded + kJournalSuffix;
        const Clock::time_point deadline = Clock::now() + bounds.deadline;
        for (int attempt = 1;; ++attempt) {
            if (Clock::now() >= deadline)
                throw Failure{Failure::Kind::TooLong, {}};
            const FileState before = stateOf(dirFd, journalName, file.get());
            if (before.size > bounds.largestFile)
                throw Failure{Failure::Kind::TooLarge, {}};
            if (!before.journal && attempt <= kLiveAttempts) {
                // Read in place by the descriptor, and kept if nothing changed meanwhile.
                std::optional<History> read;
                std::optional<Failure> failed;
                try {
                    read = readDescriptor(file.get(), deadline);
                } catch (const Failure &failure) {
                    if (failure.kind == Failure::Kind::TooLong || failure.kind == Failure::Kind::TooLarge)
                        throw;
                    failed = failure;
                }
                if (stateOf(dirFd, journalName, file.get()) == before) {
                    if (failed)
                        throw *failed;
                    return withClocksJudged(onlyGamesOf(tagOf(name), std::move(*read), shown), file.get());
                }
            } else if (!before.journal || attempt > kAttemptsWaitingForJournal) {
                // A copy taken while nothing changed, read at leisure.
                const PrivateCopy copy(dirFd, journalName, file.get(), bounds);
                if (stateOf(dirFd, journalName, file.get()) == before)
                    return withClocksJudged(onlyGamesOf(tagOf(name), copy.read(deadline), shown), file.get());
            }
            if (attempt == kReadAttempts)
                throw Failure{Failure::Kind::Busy, {}};
            std::this_thread::sleep_for(kFirstRetryPause * (1 << (attempt - 1)));
        }
    } catch (const Failure &failure) {
        History failed;
        failed.problems.append(problemText(failure, shown));
        return failed;
    }
}

// A history file given by its path: only under a history's name, which
// says whose games it may hold.
History readGivenFile(const QString &path, const ReadBounds &bounds)
{
    History history;
    const QFileInfo given(path);
    if (!isHistoryFileName(given.fileName())) {
        history.problems.append(u"Il file «%1» non ha il nome di una storia (%2, il nome che ha sulla sua macchina):"
                                " non lo leggo."_s.arg(path, QString::fromUtf16(kHistoryFilePattern)));
        return history;
    }
    const platform::Descriptor dir(
        ::open(QFile::encodeName(given.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid()) {
        history.problems.append(u"Non posso aprire la cartella «%1»: %2."_s.arg(
            given.path(), QString::fromLocal8Bit(std::strerror(errno))));
        return history;
    }
    return readFile(dir.get(), given.fileName(), path, bounds);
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

// The writers of one machine's history take turns on a lock file of their
// own beside it, which nobody but its owner may open (a reader could lock a
// file it may read): held while a write and its check run. SQLite's own
// locks are left out of the write (sqlite::openForTheOneWriter), so a journal
// found while the turn is held is a crashed write's, which SQLite rolls back.
class WriterTurn {
public:
    static constexpr std::chrono::milliseconds kPatience{1000};
    static constexpr std::chrono::milliseconds kPause{10};
    static constexpr mode_t kMode = 0600;

    WriterTurn(int dirFd, const QString &historyName)
    {
        const QString name = writersTurnFileName(historyName);
        const QByteArray encoded = QFile::encodeName(name);
        int fd = platform::createExclusive(dirFd, encoded.constData(), O_RDWR | O_CLOEXEC, kMode);
        if (fd < 0 && errno == EEXIST)
            fd = ::openat(dirFd, encoded.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        m_fd = platform::Descriptor(fd);
        struct stat info {};
        if (!m_fd.isValid() || ::fstat(m_fd.get(), &info) != 0) {
            m_failure = u"Non posso scrivere la storia %1: %2: %3"_s.arg(
                historyName, name, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // Another user's file there could be held by its owner for ever.
        if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO))) {
            m_failure = u"Non posso scrivere la storia %1: %2 non è un file solo suo"_s.arg(historyName, name);
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= kPatience.count()) {
                m_failure = u"Non posso scrivere la storia %1: un'altra partita la sta scrivendo"_s.arg(historyName);
                return;
            }
            platform::pauseKeepingWindowsPainted(kPause);
        }
    }

    const std::optional<QString> &failure() const { return m_failure; }

private:
    platform::Descriptor m_fd;
    std::optional<QString> m_failure;
};

// Whether a fresh reader of the file finds every one of the games.
bool allKept(const QByteArray &path, const QList<GameRecord> &games)
{
    try {
        Db db = sqlite::openForTheOneWriter(path, SQLITE_OPEN_READWRITE);
        sqlite::defend(db.get());
        Statement find(db.get(), "SELECT 1 FROM game WHERE id = ?1");
        for (const GameRecord &game : games) {
            const bool found = find.bind(1, game.id).step();
            find.reset();
            if (!found)
                return false;
        }
        return true;
    } catch (const Failure &) {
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

QString writersTurnFileName(const QString &historyFileName)
{
    return u"."_s + historyFileName + u".lock"_s;
}

std::optional<QString> appendGame(int dirFd, const GameRecord &game, const KeptBounds &bounds)
{
    return appendGames(dirFd, {game}, bounds);
}

bool isClockDoubtful(const QDateTime &startedAt, const QDateTime &fileTime)
{
    // 2020-01-01T00:00:00Z and a day, in milliseconds since the epoch.
    constexpr qint64 kEarliestMs = 1'577'836'800'000;
    constexpr qint64 kDayAheadMs = 24 * 60 * 60 * 1000;
    if (!startedAt.isValid())
        return true;
    const qint64 started = startedAt.toMSecsSinceEpoch();
    return started < kEarliestMs || (fileTime.isValid() && started - fileTime.toMSecsSinceEpoch() > kDayAheadMs);
}

std::optional<QString> appendGames(int dirFd, const QList<GameRecord> &games, const KeptBounds &bounds)
{
    // One reading of the tag for the whole write: the file and every game's id agree on it.
    return appendGamesAs(dirFd, machineTag(), games, bounds);
}

std::optional<QString> appendGamesAs(int dirFd, const QString &tag, const QList<GameRecord> &games,
                                     const KeptBounds &bounds)
{
    const QString name = historyFileName(tag);
    // A file gives only its machine's games, so it takes no other.
    for (const GameRecord &game : games) {
        if (!game.id.startsWith(tag + u'-'))
            return u"Non scrivo nella storia %1 la partita «%2»: è di un'altra macchina"_s.arg(name, game.id);
    }
    // Created by us with its mode whatever the umask; SQLite would give it 0644 less the umask.
    const QByteArray encoded = QFile::encodeName(name);
    const int created = platform::createExclusive(dirFd, encoded.constData(), O_RDWR | O_CLOEXEC,
                                                  mode_t(kHistoryFileMode));
    if (created >= 0)
        close(created);
    else if (errno != EEXIST)
        return u"Non posso creare la storia %1: %2"_s.arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    // A FIFO in its place would hold the writer for ever.
    struct stat info {};
    if (::fstatat(dirFd, encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return problemText({Failure::Kind::NotRegular, {}}, name);
    const WriterTurn turn(dirFd, name);
    if (const std::optional<QString> failure = turn.failure())
        return failure;
    try {
        Db db = sqlite::openForTheOneWriter(pathBelow(dirFd, name), SQLITE_OPEN_READWRITE);
        sqlite::defend(db.get());
        execute(db.get(), "PRAGMA journal_mode = DELETE");
        execute(db.get(), "PRAGMA synchronous = FULL");
        execute(db.get(), "BEGIN IMMEDIATE");
        try {
            const int version = versionOf(db.get());
            if (version < kSchemaVersion)
                createSchema(db.get(), version);
            QSet<qint64> accounts;
            for (const GameRecord &game : games) {
                if (insertGame(db.get(), game))
                    accounts.insert(game.account);
            }
            for (const qint64 account : std::as_const(accounts))
                prune(db.get(), account, bounds);
            execute(db.get(), "COMMIT");
        } catch (...) {
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (const Failure &failure) {
        if (failure.kind == Failure::Kind::Foreign || failure.kind == Failure::Kind::Newer)
            return problemText(failure, name);
        // A failure after the commit point (the journal's removal), such as
        // releasing the lock, leaves the games kept: say so only if they are not.
        if (!allKept(pathBelow(dirFd, name), games))
            return u"Non posso scrivere la storia %1: %2"_s.arg(name, failure.detail);
    }
    return std::nullopt;
}

void merge(History &into, History &&from)
{
    QSet<QString> known;
    known.reserve(into.games.size() + from.games.size());
    // Into nothing, as a single file is read: room once. Otherwise the list
    // grows as it does, not by one file's games at a time.
    if (into.games.isEmpty())
        into.games.reserve(from.games.size());
    for (const GameRecord &game : std::as_const(into.games))
        known.insert(game.id);
    for (GameRecord &game : from.games) {
        if (!known.contains(game.id)) {
            known.insert(game.id);
            into.games.append(std::move(game));
        }
    }
    // A file given twice is told once.
    for (const QString &problem : from.problems) {
        if (!into.problems.contains(problem))
            into.problems.append(problem);
    }
}

History readDirectory(int dirFd, const QString &shownPath, const ReadBounds &bounds)
{
    History history;
    for (const QString &name : historyFilesIn(dirFd))
        merge(history, readFile(dirFd, name, QDir(shownPath).filePath(name), bounds));
    return history;
}

History readPaths(const QStringList &paths, const ReadBounds &bounds)
{
    History history;
    for (const QString &path : paths) {
        const platform::Descriptor dir(
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
        // A directory's games are merged already, each once: the first
        // needs no second pass over its ids.
        if (dir.isValid() && history.games.isEmpty() && history.problems.isEmpty())
            history = readDirectory(dir.get(), path, bounds);
        else if (dir.isValid())
            merge(history, readDirectory(dir.get(), path, bounds));
        else if (errno == ENOTDIR)
            merge(history, readGivenFile(path, bounds));
        else if (errno == ENOENT)
            history.problems.append(u"Non trovo «%1»."_s.arg(path));
        else
            history.problems.append(
                u"Non posso aprire «%1»: %2."_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return history;
}

} // namespace history
