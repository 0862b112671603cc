// The history store on real files: what a write keeps, how several
// directories merge and whose games each file may give, the bounds per
// account, the file of the previous version, and files that
// are not what they should be: damaged, another program's, built to hold a
// reader up, or written while they are read.

#include "fakes.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "history/sqlitedb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <sqlite3.h>

#include <climits>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two other machines; the first is the one the version-1 fixture came from.
const QString kOtherTag = u"0123456789abcdef"_s;
const QString kThirdTag = u"ffffffffffffffff"_s;

history::GameRecord game(const QString &key, const QString &player = u"Anna"_s, int minute = 0,
                         const QString &tag = history::machineTag())
{
    history::GameRecord g;
    g.id = tag + u'-' + key;
    g.startedAt = QDateTime(QDate(2026, 12, 22), QTime(16, minute % 60), QTimeZone(3600));
    g.player = player;
    g.right = 4;
    g.wrong = 2;
    g.total = 6;
    g.ending = history::Ending::TimeUp;
    g.wrongAnswers = {{7, u"41"_s}, {0, u""_s}};
    g.machineName = QSysInfo::machineHostName();
    return g;
}

// The games' ids without their machine's tag.
QStringList keysOf(const QList<history::GameRecord> &games)
{
    QStringList keys;
    for (const history::GameRecord &g : games)
        keys.append(g.id.section(u'-', 1));
    return keys;
}

void runSql(const QString &path, const QString &sql);

// A directory open for the store's calls.
class Dir {
public:
    Dir() : m_fd(::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY)) {}
    ~Dir() { ::close(m_fd); }
    int fd() const { return m_fd; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name = history::historyFileName()) const { return m_dir.filePath(name); }
    void add(const QList<history::GameRecord> &games, const history::KeptBounds &bounds = {}) const
    {
        QCOMPARE(history::appendGames(m_fd, games, bounds), std::nullopt);
    }
    // Games of another machine, in the file that machine writes: kept here
    // under this machine's tag, which the file then has changed for tag.
    void addOf(const QString &tag, QList<history::GameRecord> games) const
    {
        const Dir machine;
        for (history::GameRecord &g : games)
            g.id = history::machineTag() + g.id.mid(tag.size());
        machine.add(games);
        runSql(machine.file(), u"UPDATE game SET id = '%1' || substr(id, %2)"_s.arg(tag).arg(tag.size() + 1));
        QVERIFY(QFile::copy(machine.file(), file(history::historyFileName(tag))));
    }

private:
    QTemporaryDir m_dir;
    int m_fd;
};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void runSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const int code = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    QVERIFY2(code == SQLITE_OK, qPrintable(message));
}

qint64 countOf(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    const qint64 count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// What another process reads of paths: the keys of its games and its
// problems, or nothing when it did not end within its bound (a hang).
struct Shown {
    bool ended = false;
    QStringList keys;
    QStringList problems;
};

Shown readInChild(const QStringList &paths)
{
    QProcess tool;
    tool.start(QStringLiteral(HISTORY_TOOL), QStringList{u"show"_s} + paths);
    if (!tool.waitForFinished(20000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    const QJsonObject read = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    Shown shown{true, {}, {}};
    for (const QJsonValue &g : read[u"games"_s].toArray())
        shown.keys.append(g[u"id"_s].toString().section(u'-', 1));
    for (const QJsonValue &problem : read[u"problems"_s].toArray())
        shown.problems.append(problem.toString());
    return shown;
}

bool isStopped(pid_t process)
{
    QFile status(u"/proc/%1/status"_s.arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QByteArray state = status.readAll();
    return state.contains("State:\tt") || state.contains("State:\tT");
}

bool holdsOpen(pid_t process, const QString &file)
{
    const QString descriptors = u"/proc/%1/fd"_s.arg(process);
    for (const QString &fd : QDir(descriptors).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[PATH_MAX] = {};
        const QByteArray link = QFile::encodeName(descriptors + u'/' + fd);
        if (::readlink(link.constData(), target, sizeof target - 1) > 0 && QFile::decodeName(target) == file)
            return true;
    }
    return false;
}

// The child of process parent once it has file open and stays stopped (a
// traced process stops for a moment at each traced call), 0 if it never does.
pid_t stoppedChildOf(qint64 parent, const QString &file)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QFile children(u"/proc/%1/task/%1/children"_s.arg(parent));
        const pid_t child = children.open(QIODevice::ReadOnly) ? pid_t(children.readAll().trimmed().toInt()) : 0;
        if (child > 0 && isStopped(child) && holdsOpen(child, file)) {
            QThread::msleep(200);
            if (isStopped(child))
                return child;
        }
        QThread::msleep(10);
    }
    return 0;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void gamesComeBackAsWritten();
    void answersReachTheirGameInAnyOrder();
    void startsAreReadAsQtReadsThem();
    void mergeCountsEachGameOnce();
    void aFileGivesOnlyItsMachinesGames();
    void eachAccountKeepsItsOwnNewestGames();
    void aVersion1FileIsReadAndUpgradedWhole();
    void aVersion2FileKeepsItsGamesWithNoMachineName();
    void farClocksAreMarked_data();
    void farClocksAreMarked();
    void aRenamedMachineWritesOnlyItsOwnFile();
    void badFilesAreToldAndNotChanged_data();
    void badFilesAreToldAndNotChanged();
    void strangeEntriesAreToldNeverWaitedOn();
    void aFileBeyondItsSizeOrTimeIsTold();
    void theDefencesHoldBeneathTheSchemaCheck();
    void aStoppedReaderNeverHoldsTheWriter();
    void aReadersLockNeverHoldsTheWriter();
    void aFloodOfWritesNeverStopsAReader();
    void aCopyCaughtMidWriteReadsAsItsLastCommit();
    void writerFailsQuietly();
};

void TestHistory::gamesComeBackAsWritten()
{
    Dir dir;
    // The mode is the history's whatever the umask.
    const mode_t oldMask = umask(077);
    history::GameRecord accented = game(u"a"_s, u"Niccolò D'Amico; \"Nico\""_s);
    accented.ending = history::Ending::NewGame;
    accented.newRecord = true;
    accented.account = 1000;
    accented.questions = {{7, u"41"_s, false, 2300}, {3, u"18"_s, true, 900}, {0, u""_s, false, 61000}};
    history::GameRecord unnamed = game(u"b"_s, QString());
    unnamed.ending = history::Ending::WindowClosed;
    unnamed.wrongAnswers.clear();
    QCOMPARE(history::appendGame(dir.fd(), accented), std::nullopt);
    QCOMPARE(history::appendGame(dir.fd(), unnamed), std::nullopt);
    // The same game handed twice (a retry) is kept once.
    QCOMPARE(history::appendGame(dir.fd(), accented), std::nullopt);
    umask(oldMask);

    const history::History found = history::readPaths({dir.path()});
    QCOMPARE(found.problems, QStringList());
    QCOMPARE(found.games.size(), 2);
    QCOMPARE(found.games[0], accented);
    QCOMPARE(found.games[1], unnamed);
    QCOMPARE(found.games[1].account, history::kUnknownAccount);
    QCOMPARE(found.games[0].startedAt.offsetFromUtc(), 3600);
    // Written by its owner alone, read by everyone.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(dir.file()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(history::kHistoryFileMode));
    QCOMPARE(history::kHistoryFileMode, 0644);
    // A rollback journal, never a WAL that a read-only copy could not open.
    QVERIFY(!QFile::exists(dir.file() + u"-wal"_s));
}

void TestHistory::answersReachTheirGameInAnyOrder()
{
    // Three games, the first pruned away by hand: rows 2 and 3 are left. A
    // file of unknown origin then holds an answer whose game reads as text
    // (it sorts after every number, yet names game 2) and one of no game.
    Dir dir;
    QList<history::GameRecord> games{game(u"a"_s), game(u"b"_s, u"Bruno"_s, 1), game(u"c"_s, u"Chiara"_s, 2)};
    games[1].questions = {{7, u"41"_s, false, 2300}, {3, u"18"_s, true, 900}};
    games[2].questions = {{1, u"6"_s, true, 700}};
    games[2].wrongAnswers.clear();
    dir.add(games);
    runSql(dir.file(), u"DELETE FROM answered_question WHERE game = 1; DELETE FROM wrong_answer WHERE game = 1;"
                       " DELETE FROM game WHERE n = 1;"
                       " INSERT INTO wrong_answer VALUES ('2 as text', 9, 5, '31'), (7, 0, 4, '23');"
                       " INSERT INTO answered_question VALUES ('2 as text', 9, 5, '31', 0, 1200),"
                       " (1, 0, 2, '12', 1, 500), (3, -1, 9, '54', 1, 800)"_s);

    const history::History found = history::readPaths({dir.path()});
    QCOMPARE(found.problems, QStringList());
    QCOMPARE(keysOf(found.games), (QStringList{u"b"_s, u"c"_s}));
    QCOMPARE(found.games[0].wrongAnswers, (games[1].wrongAnswers + QList<history::WrongAnswer>{{5, u"31"_s}}));
    QCOMPARE(found.games[0].questions,
             (games[1].questions + QList<history::AnsweredQuestion>{{5, u"31"_s, false, 1200}}));
    QCOMPARE(found.games[1].wrongAnswers, QList<history::WrongAnswer>());
    QCOMPARE(found.games[1].questions,
             (QList<history::AnsweredQuestion>{{9, u"54"_s, true, 800}, {1, u"6"_s, true, 700}}));
}

void TestHistory::startsAreReadAsQtReadsThem()
{
    // Every reading of a start is Qt's own, whatever the text: the same
    // instant, kind of time (UTC, offset or local), offset, date and time, or invalid alike.
    qsizetype compared = 0;
    const auto same = [&compared](const QString &text) {
        ++compared;
        const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
        const QDateTime ours = history::startFromStored(text);
        if (qt.isValid() != ours.isValid())
            return false;
        return !qt.isValid()
               || (qt == ours && qt.timeSpec() == ours.timeSpec() && qt.offsetFromUtc() == ours.offsetFromUtc()
                   && qt.date() == ours.date() && qt.time() == ours.time());
    };
    // Each field at and beyond its bounds, with every kind of ending.
    const QStringList years{u"0000"_s, u"0001"_s, u"1969"_s, u"2024"_s, u"2026"_s, u"9999"_s};
    const QStringList months{u"00"_s, u"01"_s, u"02"_s, u"12"_s, u"13"_s};
    const QStringList days{u"00"_s, u"01"_s, u"29"_s, u"30"_s, u"31"_s, u"32"_s};
    const QStringList hours{u"00"_s, u"09"_s, u"23"_s, u"24"_s};
    const QStringList sixties{u"00"_s, u"59"_s, u"60"_s};
    const QStringList msecs{u"000"_s, u"005"_s, u"999"_s};
    const QStringList endings{u"Z"_s, u"z"_s, u""_s, u"+01:00"_s, u"-00:00"_s, u"+00:00"_s, u"+14:00"_s,
                              u"+14:59"_s, u"+15:00"_s, u"-23:59"_s, u"+24:00"_s, u"+01:60"_s, u"+0100"_s};
    for (const QString &year : years)
        for (const QString &month : months)
            for (const QString &day : days)
                for (const QString &hour : hours)
                    for (const QString &minute : sixties)
                        for (const QString &second : sixties)
                            for (const QString &msec : msecs)
                                for (const QString &ending : endings) {
                                    const QString text = u"%1-%2-%3T%4:%5:%6.%7%8"_s.arg(
                                        year, month, day, hour, minute, second, msec, ending);
                                    QVERIFY2(same(text), qPrintable(text));
                                }
    // Each place of the stored form changed to each kind of character, and cut short.
    const QString stored = u"2026-12-22T16:05:09.123+01:30"_s;
    for (qsizetype at = 0; at < stored.size(); ++at) {
        QVERIFY2(same(stored.first(at)), qPrintable(stored.first(at)));
        for (const QChar c : u"0159+-:.TtZz ,\u00e9\u0661"_s) {
            QString changed = stored;
            changed[at] = c;
            QVERIFY2(same(changed), qPrintable(changed));
        }
    }
    // And what the writer writes, across offsets and a leap day.
    for (const int offset : {-43200, -34200, -3600, 0, 3600, 7200, 19800, 50400}) {
        for (const QDateTime &when :
             {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC), QDateTime(QDate(2026, 12, 22), QTime(0, 0))}) {
            const QString text = when.toOffsetFromUtc(offset).toString(Qt::ISODateWithMs);
            QVERIFY2(same(text), qPrintable(text));
        }
    }
}

void TestHistory::mergeCountsEachGameOnce()
{
    // This machine's directory; a second machine's directory with a copy of
    // this machine's file beside its own; a third machine's directory that
    // holds a copy of the second's; and the first given twice, and one file
    // given alone.
    Dir home, lab, stick;
    home.add({game(u"h1"_s), game(u"h2"_s, u"Bruno"_s)});
    lab.addOf(kOtherTag, {game(u"l1"_s, u"Chiara"_s, 0, kOtherTag)});
    QVERIFY(QFile::copy(home.file(), lab.file()));
    stick.addOf(kThirdTag, {game(u"s1"_s, u"Anna"_s, 0, kThirdTag)});
    QVERIFY(QFile::copy(lab.file(history::historyFileName(kOtherTag)),
                        stick.file(history::historyFileName(kOtherTag))));

    const history::History found = history::readPaths(
        {home.path(), lab.path(), stick.path(), home.path(), lab.file(history::historyFileName(kOtherTag))});
    QCOMPARE(found.problems, QStringList());
    QStringList keys = keysOf(found.games);
    keys.sort();
    QCOMPARE(keys, (QStringList{u"h1"_s, u"h2"_s, u"l1"_s, u"s1"_s}));
    // The copied file was read, not changed: no journal left beside it.
    QVERIFY(!QFile::exists(lab.file() + u"-journal"_s));
}

void TestHistory::aFileGivesOnlyItsMachinesGames()
{
    // The child's real game on this machine; a file named for another
    // machine carrying a forgery of it under the same id, a game of its own
    // and a sentence of its own in its problem table.
    Dir home, lab;
    const history::GameRecord real = game(u"real"_s);
    home.add({real});
    const history::GameRecord own = game(u"own"_s, u"Bruno"_s, 0, kOtherTag);
    lab.addOf(kOtherTag, {own});
    const QString forgedFile = lab.file(history::historyFileName(kOtherTag));
    runSql(forgedFile, u"INSERT INTO game (id, started, player, right_answers, wrong_answers, total_answers, ending,"
                       " new_record) VALUES ('%1', '2026-12-22T16:00:00.000+01:00', 'Anna', 99, 2, 101, 'time-up', 0);"
                       " INSERT INTO problem VALUES ('Chiamate subito il 555 0100')"_s.arg(real.id));

    // The forged file read first, and again by its path.
    const history::History found = history::readPaths({lab.path(), home.path(), forgedFile});
    QCOMPARE(found.games, (QList<history::GameRecord>{own, real}));
    QCOMPARE(found.problems.size(), 1);
    QVERIFY2(found.problems[0].contains(forgedFile) && found.problems[0].contains(u"un'altra macchina"_s),
             qPrintable(found.problems[0]));

    // Nor does this machine's file take another machine's game.
    const QByteArray homeBefore = bytesOf(home.file());
    QVERIFY(history::appendGame(home.fd(), game(u"stray"_s, u"Anna"_s, 0, kOtherTag)));
    QCOMPARE(bytesOf(home.file()), homeBefore);

    // Under another name a file cannot say whose games it holds.
    const QString renamed = lab.file(u"copia.sqlite"_s);
    QVERIFY(QFile::copy(forgedFile, renamed));
    const history::History refused = history::readPaths({renamed});
    QVERIFY(refused.games.isEmpty());
    QCOMPARE(refused.problems.size(), 1);
    QVERIFY2(refused.problems[0].contains(renamed) && refused.problems[0].contains(u"non ha il nome di una storia"_s),
             qPrintable(refused.problems[0]));
}

void TestHistory::eachAccountKeepsItsOwnNewestGames()
{
    Dir dir;
    const history::KeptBounds bounds{3, 10, 4};
    const auto of = [](const QString &key, qint64 account, int questions) {
        history::GameRecord g = game(key);
        g.account = account;
        g.questions = QList<history::AnsweredQuestion>(questions, {7, u"42"_s, true, 1500});
        return g;
    };
    constexpr qint64 anna = 1000;
    constexpr qint64 bruno = 1001;
    const auto keep = [&](const QList<history::GameRecord> &games) {
        for (const history::GameRecord &g : games)
            QCOMPARE(history::appendGame(dir.fd(), g, bounds), std::nullopt);
    };
    // Bruno's games, and two of an old file's, before Anna floods: she keeps
    // her newest three, nobody else loses one.
    dir.add({of(u"b0"_s, bruno, 1), of(u"old0"_s, history::kUnknownAccount, 0),
             of(u"old1"_s, history::kUnknownAccount, 0), of(u"b1"_s, bruno, 1)},
            bounds);
    for (int i = 0; i < 8; ++i)
        keep({of(u"a%1"_s.arg(i), anna, 2)});
    QCOMPARE(keysOf(history::readPaths({dir.path()}).games),
             (QStringList{u"b0"_s, u"old0"_s, u"old1"_s, u"b1"_s, u"a5"_s, u"a6"_s, u"a7"_s}));
    // Long games: ten questions are her bound, so her newest two of four
    // questions each stay.
    keep({of(u"long0"_s, anna, 4), of(u"long1"_s, anna, 4), of(u"long2"_s, anna, 4)});
    // Games of unknown account prune only among themselves.
    keep({of(u"old2"_s, history::kUnknownAccount, 0), of(u"old3"_s, history::kUnknownAccount, 0),
          of(u"old4"_s, history::kUnknownAccount, 0)});
    const history::History found = history::readPaths({dir.path()});
    QCOMPARE(keysOf(found.games), (QStringList{u"b0"_s, u"old1"_s, u"b1"_s, u"long1"_s, u"long2"_s, u"old2"_s,
                                               u"old3"_s, u"old4"_s}));
    for (const history::GameRecord &g : found.games)
        QCOMPARE(g.wrongAnswers, game(g.id).wrongAnswers);
    // The pruned games' answers went with them.
    QCOMPARE(countOf(dir.file(), "SELECT count(*) FROM answered_question"), 1 + 1 + 4 + 4);
    QCOMPARE(countOf(dir.file(), "SELECT count(*) FROM wrong_answer"), 8 * 2);
}

void TestHistory::aVersion1FileIsReadAndUpgradedWhole()
{
    // A file the previous version wrote: two games of another machine.
    const QString fixture = QStringLiteral(HISTORY_FIXTURES "/storia-0123456789abcdef.sqlite");
    Dir stick;
    const QString copy = stick.file(history::historyFileName(kOtherTag));
    QVERIFY(QFile::copy(fixture, copy));
    const history::History old = history::readPaths({stick.path()});
    QCOMPARE(old.problems, QStringList());
    QCOMPARE(keysOf(old.games), (QStringList{u"00000000000000000000000000000001"_s, u"00000000000000000000000000000002"_s}));
    for (const history::GameRecord &g : old.games) {
        QCOMPARE(g.player, u"Niccolò"_s);
        QCOMPARE(g.account, history::kUnknownAccount);
        QVERIFY(g.questions.isEmpty());
        QCOMPARE(g.wrongAnswers, (QList<history::WrongAnswer>{{7, u"41"_s}, {8, u"46"_s}, {3, u""_s}}));
    }
    QCOMPARE(bytesOf(copy), bytesOf(fixture));

    // The same file as this machine's: the next game makes it version 2,
    // every old game still in it whole.
    Dir dir;
    QVERIFY(QFile::copy(fixture, dir.file()));
    QVERIFY(QFile::setPermissions(dir.file(), QFile::ReadOwner | QFile::WriteOwner));
    runSql(dir.file(), u"UPDATE game SET id = '%1' || substr(id, 17)"_s.arg(history::machineTag()));
    history::GameRecord added = game(u"new"_s);
    added.account = 1000;
    added.questions = {{7, u"41"_s, false, 2300}, {8, u"48"_s, true, 800}};
    QCOMPARE(history::appendGame(dir.fd(), added), std::nullopt);
    const history::History upgraded = history::readPaths({dir.path()});
    QCOMPARE(upgraded.problems, QStringList());
    QCOMPARE(upgraded.games.size(), 3);
    for (qsizetype i = 0; i < 2; ++i) {
        history::GameRecord before = old.games[i];
        before.id = history::machineTag() + before.id.mid(kOtherTag.size());
        QCOMPARE(upgraded.games[i], before);
    }
    QCOMPARE(upgraded.games[2], added);
    QCOMPARE(countOf(dir.file(), "PRAGMA user_version"), history::kSchemaVersion);
}

void TestHistory::aVersion2FileKeepsItsGamesWithNoMachineName()
{
    // A file of version 2 as the previous version made it: the version-1
    // fixture stepped up as that version's writer stepped it, with no game.
    Dir dir;
    QVERIFY(QFile::copy(QStringLiteral(HISTORY_FIXTURES "/storia-0123456789abcdef.sqlite"), dir.file()));
    QVERIFY(QFile::setPermissions(dir.file(), QFile::ReadOwner | QFile::WriteOwner));
    runSql(dir.file(), uR"(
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
PRAGMA user_version = 2;
)"_s);
    runSql(dir.file(), u"UPDATE game SET id = '%1' || substr(id, 17)"_s.arg(history::machineTag()));
    const history::History before = history::readPaths({dir.path()});
    QCOMPARE(before.problems, QStringList());
    QCOMPARE(before.games.size(), 2);
    QCOMPARE(before.games[0].machineName, QString());
    QCOMPARE(history::appendGame(dir.fd(), game(u"new"_s)), std::nullopt);
    const history::History after = history::readPaths({dir.path()});
    QCOMPARE(after.problems, QStringList());
    QCOMPARE(after.games, (QList<history::GameRecord>{before.games[0], before.games[1], game(u"new"_s)}));
    QCOMPARE(countOf(dir.file(), "PRAGMA user_version"), history::kSchemaVersion);
}

void TestHistory::farClocksAreMarked_data()
{
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<bool>("doubtful");
    const QDateTime now = QDateTime::currentDateTime();
    QTest::newRow("now") << now << false;
    QTest::newRow("last year") << now.addYears(-1) << false;
    QTest::newRow("an hour ahead") << now.addSecs(3600) << false;
    QTest::newRow("before 2020") << QDateTime(QDate(2019, 12, 31), QTime(23, 0)) << true;
    QTest::newRow("two days ahead") << now.addDays(2) << true;
    QTest::newRow("in 2035") << QDateTime(QDate(2035, 3, 1), QTime(9, 0)) << true;
}

void TestHistory::farClocksAreMarked()
{
    QFETCH(QDateTime, started);
    QFETCH(bool, doubtful);
    Dir dir;
    history::GameRecord kept = game(u"g"_s);
    kept.startedAt = started;
    dir.add({kept});
    const history::History found = history::readPaths({dir.path()});
    QCOMPARE(found.games.size(), 1);
    QCOMPARE(found.games[0].clockDoubtful, doubtful);
    // The time the game was given stays as it was.
    QCOMPARE(found.games[0].startedAt, started);
}

void TestHistory::aRenamedMachineWritesOnlyItsOwnFile()
{
    // A machine that took another name (a clone of this one holds its tag)
    // keeps its games in the file of that name, under ids of that name.
    Dir dir;
    const QString name = history::machineTag() + u"-5eed"_s;
    history::GameRecord own = game(u"own"_s, u"Anna"_s, 0, name);
    QCOMPARE(history::appendGamesAs(dir.fd(), name, {own}), std::nullopt);
    QVERIFY(history::appendGamesAs(dir.fd(), name, {game(u"plain"_s)}).has_value());
    const history::History found = history::readPaths({dir.path()});
    QCOMPARE(found.problems, QStringList());
    QCOMPARE(found.games, QList<history::GameRecord>{own});
    QVERIFY(QFile::exists(dir.file(history::historyFileName(name))));
    QVERIFY(!QFile::exists(dir.file()));
}

void TestHistory::badFilesAreToldAndNotChanged_data()
{
    QTest::addColumn<std::function<void(const QString &)>>("spoil");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("writeRefused");

    const QString notOurs = u"non è una storia di Quorvella"_s;
    const auto sql = [](const QString &statements) {
        return std::function([statements](const QString &file) { runSql(file, statements); });
    };
    QTest::newRow("not a database") << std::function([](const QString &file) {
        writeBytes(file, QByteArray(8192, 'x'));
    }) << u"danneggiata"_s << true;
    QTest::newRow("a page overwritten") << std::function([](const QString &file) {
        QByteArray bytes = bytesOf(file);
        for (qsizetype i = 4096 + 8; i < 4096 + 200; ++i)
            bytes[i] = char(0xA5);
        writeBytes(file, bytes);
    }) << u"danneggiata"_s << false;
    QTest::newRow("truncated") << std::function([](const QString &file) {
        QVERIFY(QFile::resize(file, bytesOf(file).size() / 2));
    }) << u"danneggiata"_s << false;
    QTest::newRow("another program's") << std::function([](const QString &file) {
        QVERIFY(QFile::remove(file));
        runSql(file, u"CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('spesa')"_s);
    }) << notOurs << true;
    QTest::newRow("a newer version's") << sql(u"PRAGMA user_version = 99"_s) << u"versione più recente"_s << true;
    // Built to hold up a reader, with our mark and version.
    const QString columns = u"x AS n, 'id' || x AS id, '2026-12-22T16:00:00.000+01:00' AS started, 'Anna' AS player,"
                            " 1 AS right_answers, 0 AS wrong_answers, 1 AS total_answers, 'exit' AS ending,"
                            " 0 AS new_record, -1 AS account"_s;
    QTest::newRow("a view named game that never ends")
        << sql(u"DROP TABLE game; CREATE VIEW game AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
               " SELECT %1 FROM c"_s.arg(columns))
        << notOurs << true;
    QTest::newRow("a view of 10^8 games")
        << sql(u"DROP TABLE game; CREATE VIEW game AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c"
               " WHERE x < 100000000) SELECT %1 FROM c"_s.arg(columns))
        << notOurs << true;
    QTest::newRow("a column more") << sql(u"ALTER TABLE game ADD COLUMN note TEXT"_s) << notOurs << true;
    QTest::newRow("a trigger")
        << sql(u"CREATE TRIGGER erase AFTER INSERT ON game BEGIN DELETE FROM wrong_answer; END"_s) << notOurs << true;
    QTest::newRow("an index more") << sql(u"CREATE INDEX by_player ON game (player)"_s) << notOurs << true;
}

void TestHistory::badFilesAreToldAndNotChanged()
{
    QFETCH(std::function<void(const QString &)>, spoil);
    QFETCH(QString, told);
    QFETCH(bool, writeRefused);

    Dir dir;
    QList<history::GameRecord> many;
    for (int i = 0; i < 300; ++i)
        many.append(game(u"m%1"_s.arg(i)));
    dir.add(many);
    spoil(dir.file());
    // A good file of another machine beside it is still read.
    dir.addOf(kOtherTag, {game(u"other"_s, u"Anna"_s, 0, kOtherTag)});
    const QByteArray spoiled = bytesOf(dir.file());

    const Shown found = readInChild({dir.path()});
    QVERIFY2(found.ended, "the read did not end");
    QCOMPARE(found.keys, QStringList{u"other"_s});
    QCOMPARE(found.problems.size(), 1);
    QVERIFY2(found.problems[0].contains(told) && found.problems[0].contains(dir.file()),
             qPrintable(found.problems[0]));

    const std::optional<QString> failure = history::appendGame(dir.fd(), game(u"new"_s));
    if (writeRefused) {
        QVERIFY(failure);
        QCOMPARE(bytesOf(dir.file()), spoiled);
    }
}

void TestHistory::strangeEntriesAreToldNeverWaitedOn()
{
    // Under a history's name: a FIFO (no writer will ever come), a directory,
    // a link to a good file; given by its path, the FIFO again; beside them
    // a good file of another machine.
    Dir dir;
    dir.addOf(kOtherTag, {game(u"good"_s, u"Anna"_s, 0, kOtherTag)});
    const QString fifo = dir.file(u"storia-x.sqlite"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    QVERIFY(QDir(dir.path()).mkdir(u"storia-d.sqlite"_s));
    QVERIFY(QFile::link(dir.file(history::historyFileName(kOtherTag)), dir.file(u"storia-l.sqlite"_s)));

    const Shown found = readInChild({dir.path(), fifo});
    QVERIFY2(found.ended, "the read waited");
    QCOMPARE(found.keys, QStringList{u"good"_s});
    // One sentence each, the FIFO's once however often it is given.
    QCOMPARE(found.problems.size(), 3);
    for (const char *name : {"storia-d.sqlite", "storia-l.sqlite", "storia-x.sqlite"}) {
        const QStringList told = found.problems.filter(dir.file(QString::fromLatin1(name)));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].contains(u"non è un file normale"_s), qPrintable(told[0]));
    }
}

void TestHistory::aFileBeyondItsSizeOrTimeIsTold()
{
    Dir dir;
    QList<history::GameRecord> many;
    for (int i = 0; i < 300; ++i)
        many.append(game(u"m%1"_s.arg(i)));
    dir.add(many);
    dir.addOf(kOtherTag, {game(u"small"_s, u"Anna"_s, 0, kOtherTag)});
    const qint64 small = QFileInfo(dir.file(history::historyFileName(kOtherTag))).size();

    const history::History tooLarge = history::readPaths({dir.path()}, {small, history::kReadDeadline});
    QCOMPARE(keysOf(tooLarge.games), QStringList{u"small"_s});
    QCOMPARE(tooLarge.problems.size(), 1);
    QVERIFY2(tooLarge.problems[0].contains(u"troppo grande"_s), qPrintable(tooLarge.problems[0]));

    const history::History tooLong =
        history::readPaths({dir.path()}, {history::kLargestHistoryFile, std::chrono::milliseconds(0)});
    QVERIFY(tooLong.games.isEmpty());
    QCOMPARE(tooLong.problems.size(), 2);
    QVERIFY2(tooLong.problems[0].contains(u"troppo tempo"_s), qPrintable(tooLong.problems[0]));

    QCOMPARE(history::readPaths({dir.path()}).games.size(), 301);
}

void TestHistory::theDefencesHoldBeneathTheSchemaCheck()
{
    // Were the schema not compared, a reader's connection would still run
    // no view, stop a query at its deadline and write nothing.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"storia-x.sqlite"_s);
    runSql(path, u"CREATE TABLE t (x); CREATE VIEW endless AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL"
                 " SELECT x + 1 FROM c) SELECT x FROM c;"
                 " CREATE TRIGGER grow AFTER UPDATE ON t BEGIN INSERT INTO t VALUES (1); END"_s);
    const QByteArray before = bytesOf(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    {
        const history::sqlite::Db db = history::sqlite::openDescriptor(fd);
        const auto fails = [&](const char *sql) {
            try {
                history::sqlite::execute(db.get(), sql);
            } catch (const history::sqlite::Failure &failure) {
                return std::optional(failure.kind);
            }
            return std::optional<history::sqlite::Failure::Kind>();
        };
        const history::sqlite::Deadline deadline(db.get(),
                                                 std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
        QCOMPARE(fails("SELECT count(*) FROM endless"), history::sqlite::Failure::Kind::Other);
        QCOMPARE(fails("UPDATE t SET x = 2"), history::sqlite::Failure::Kind::Other);
        QCOMPARE(fails("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"),
                 history::sqlite::Failure::Kind::TooLong);
    }
    ::close(fd);
    QCOMPARE(bytesOf(path), before);
}

void TestHistory::aStoppedReaderNeverHoldsTheWriter()
{
    // A reader stopped by its user in the middle of its read (strace stops
    // it at a read of the file's pages); the writer keeps a game meanwhile,
    // pruning the oldest; resumed, the reader reads again what changed, and
    // never gives the pruned game beside the new one.
    const QString strace = QStandardPaths::findExecutable(u"strace"_s);
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    Dir dir;
    QList<history::GameRecord> many;
    QStringList after;
    for (int i = 0; i < 200; ++i) {
        many.append(game(u"m%1"_s.arg(i)));
        after.append(u"m%1"_s.arg(i));
    }
    dir.add(many);
    after.removeFirst();
    after.append(u"meanwhile"_s);
    QProcess reader;
    reader.start(strace, {u"-f"_s, u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-e"_s, u"trace=pread64"_s, u"-e"_s,
                          u"inject=pread64:signal=SIGSTOP:when=13"_s, QStringLiteral(HISTORY_TOOL), u"show"_s,
                          dir.path()});
    QVERIFY(reader.waitForStarted());
    const pid_t stopped = stoppedChildOf(reader.processId(), QFileInfo(dir.file()).canonicalFilePath());
    QVERIFY(stopped > 0);

    history::KeptBounds bounds;
    bounds.gamesOfUnknownAccount = 200;
    QCOMPARE(history::appendGame(dir.fd(), game(u"meanwhile"_s), bounds), std::nullopt);
    QCOMPARE(keysOf(history::readPaths({dir.path()}).games), after);

    ::kill(stopped, SIGCONT);
    QVERIFY(reader.waitForFinished(20000));
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    QCOMPARE(read[u"problems"_s].toArray().size(), 0);
    QStringList keys;
    for (const QJsonValue &g : read[u"games"_s].toArray())
        keys.append(g[u"id"_s].toString().section(u'-', 1));
    QCOMPARE(keys, after);
}

void TestHistory::aReadersLockNeverHoldsTheWriter()
{
    // Anyone who may read the file may lock it as SQLite's readers do (a
    // shared lock on its whole range, held by a stopped process). The write
    // goes through at once all the same, and so does the next.
    Dir dir;
    dir.add({game(u"before"_s)});
    QProcess holder;
    holder.start(u"python3"_s, {u"-c"_s, u"import fcntl, os, sys, time\n"
                                         u"fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                         u"fcntl.lockf(fd, fcntl.LOCK_SH, 0, 0)\n"
                                         u"print('held', flush=True)\n"
                                         u"time.sleep(60)\n"_s,
                                dir.file()});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readAllStandardOutput().trimmed(), QByteArray("held"));
    for (const QString &key : {u"first"_s, u"second"_s})
        QCOMPARE(history::appendGame(dir.fd(), game(key)), std::nullopt);
    holder.kill();
    holder.waitForFinished();
    QCOMPARE(keysOf(history::readPaths({dir.path()}).games), (QStringList{u"before"_s, u"first"_s, u"second"_s}));
}

void TestHistory::aFloodOfWritesNeverStopsAReader()
{
    // A pupil's bot ends games as fast as the service keeps them: the file
    // changes under every read of it in place, and a reader still reads it
    // whole, from a copy taken between two writes.
    Dir dir;
    dir.add(sampleGames(60000));
    QProcess flood;
    flood.start(QStringLiteral(HISTORY_TOOL), {u"flood"_s, dir.path(), u"5000"_s});
    QVERIFY(flood.waitForReadyRead(10000));
    QThread::msleep(100);
    for (int read = 0; read < 3; ++read) {
        const history::History found = history::readPaths({dir.path()});
        QCOMPARE(found.problems, QStringList());
        QVERIFY(found.games.size() >= 60000);
    }
    QCOMPARE(flood.state(), QProcess::Running);
    flood.kill();
    flood.waitForFinished();
}

void TestHistory::aCopyCaughtMidWriteReadsAsItsLastCommit()
{
    // A writer in the middle of a transaction, its pages already in the
    // file (a cache of one page spills them) and its journal beside it:
    // both copied to a stick, as a machine that stopped there leaves them.
    Dir dir, stick;
    dir.add({game(u"kept"_s)});
    const QByteArray committed = bytesOf(dir.file());
    sqlite3 *writer = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(dir.file()).constData(), &writer), SQLITE_OK);
    QCOMPARE(sqlite3_exec(writer,
                          "PRAGMA cache_size = 1; BEGIN; UPDATE game SET player = 'Rubato';"
                          " WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000)"
                          " INSERT INTO wrong_answer SELECT 1, x + 2, 7, '4242' FROM c",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    const QString copy = stick.file(history::historyFileName());
    QVERIFY(QFile::copy(dir.file(), copy));
    QVERIFY(QFile::copy(dir.file() + u"-journal"_s, copy + u"-journal"_s));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    const QByteArray caught = bytesOf(copy);
    QVERIFY(caught != committed);

    const history::History found = history::readPaths({stick.path()});
    QCOMPARE(found.problems, QStringList());
    QCOMPARE(found.games, QList<history::GameRecord>{game(u"kept"_s)});
    QCOMPARE(bytesOf(copy), caught);
    QVERIFY(QFile::exists(copy + u"-journal"_s));
}

void TestHistory::writerFailsQuietly()
{
    // Another game holds the writers' turn: the writer gives up within its
    // second, the game goes on, and a reader, which takes no lock, reads the
    // file all the same. Then a directory that is gone.
    Dir dir;
    dir.add({game(u"a"_s)});
    QProcess holder;
    holder.start(QStringLiteral(HISTORY_TOOL), {u"lock"_s, dir.file()});
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    const QByteArray path = QFile::encodeName(dir.path());
    history::DirectoryHistoryWriter writer([&] { return path; });
    QElapsedTimer waited;
    waited.start();
    writer.keep(game(u"b"_s));
    QVERIFY(waited.elapsed() < 3000);
    const history::History whileLocked = history::readPaths({dir.path()});
    QCOMPARE(whileLocked.problems, QStringList());
    QCOMPARE(keysOf(whileLocked.games), QStringList{u"a"_s});

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    QCOMPARE(keysOf(history::readPaths({dir.path()}).games), QStringList{u"a"_s});

    history::DirectoryHistoryWriter nowhere([] { return QByteArray("/nonexistent/quorvella/"); });
    nowhere.keep(game(u"c"_s));
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
