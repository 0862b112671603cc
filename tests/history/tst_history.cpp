// The history store on real files: what a write keeps, how several
// directories merge, the bound, the snapshot, and files that are not what
// they should be.

#include "history/historystore.h"
#include "history/historywriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The same arguments give an equal record, so tests rebuild the expected game instead of keeping
// it. The counts agree with each other: 4 right and 2 wrong make 6, with two wrong answers listed.
// Games made without a minute all start at 16:00; a minute of 61 wraps to 16:01.
history::GameRecord game(const QString &id, const QString &player = u"Anna"_s, int minute = 0)
{
    history::GameRecord g;
    g.id = id;
    g.startedAt = QDateTime(QDate(2026, 12, 22), QTime(16, minute % 60), QTimeZone(3600));
    g.player = player;
    g.right = 4;
    g.wrong = 2;
    g.total = 6;
    g.ending = history::Ending::TimeUp;
    g.wrongAnswers = {{7, u"41"_s}, {0, u""_s}};
    return g;
}

QStringList idsOf(const history::History &found)
{
    QStringList ids;
    for (const history::GameRecord &g : found.games)
        ids.append(g.id);
    return ids;
}

// A directory open for the store's calls.
class Dir {
public:
    // Opening the path here relies on m_dir being declared before m_fd, since members are
    // initialized in that order. The destructor closes the descriptor before m_dir removes the
    // directory.
    Dir() : m_fd(::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY)) {}
    ~Dir() { ::close(m_fd); }
    int fd() const { return m_fd; }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name = history::historyFileName()) const { return m_dir.filePath(name); }
    void add(const QList<history::GameRecord> &games) const { QCOMPARE(history::appendGames(m_fd, games), std::nullopt); }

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

void runSql(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    // Closed before the comparison, because a failing QCOMPARE returns at once and would leave the
    // database open.
    sqlite3_close(db);
    QCOMPARE(code, SQLITE_OK);
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void gamesComeBackAsWritten();
    void mergeCountsEachGameOnce();
    void writePrunesTheOldestBeyondTheBound();
    void badFilesAreToldAndNotChanged_data();
    void badFilesAreToldAndNotChanged();
    void snapshotCarriesGamesAndProblems();
    void writerFailsQuietly();
    void aGameHandedOverIsCheckedBeforeItIsWritten_data();
    void aGameHandedOverIsCheckedBeforeItIsWritten();
};

void TestHistory::gamesComeBackAsWritten()
{
    Dir dir;
    // A mask of 022 strips the group's write bit from newly created files, so the 0664 checked
    // below shows that the store grants it regardless of the player's mask. The old mask is put
    // back for the tests that follow.
    const mode_t oldMask = umask(022);
    // The accent, apostrophe, semicolon and quotes would upset a statement that had the name
    // pasted into its text.
    history::GameRecord accented = game(u"a"_s, u"Niccolò D'Amico; \"Nico\""_s);
    accented.ending = history::Ending::NewGame;
    accented.newRecord = true;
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
    // QDateTime compares instants, so 16:00 at +01:00 equals 15:00 UTC; a lost offset has to be
    // looked for separately.
    QCOMPARE(found.games[0].startedAt.offsetFromUtc(), 3600);
    // Every player of a shared directory writes the same file.
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(dir.file()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0664));
    // A rollback journal, never a WAL that a read-only copy could not open.
    QVERIFY(!QFile::exists(dir.file() + u"-wal"_s));
}

void TestHistory::mergeCountsEachGameOnce()
{
    // This machine's directory; a second machine's file copied beside a
    // game of its own; a third directory; and the first given twice, and one
    // file given alone.
    Dir home, lab, stick;
    home.add({game(u"h1"_s), game(u"h2"_s, u"Bruno"_s)});
    lab.add({game(u"l1"_s, u"Chiara"_s)});
    QVERIFY(QFile::copy(home.file(), lab.file(u"storia-0123456789abcdef.sqlite"_s)));
    // This h1 is written afresh, not copied, but has the same id as the one in home, so it must
    // merge with it.
    stick.add({game(u"s1"_s), game(u"h1"_s)});

    const history::History found =
        history::readPaths({home.path(), lab.path(), stick.path(), home.path(), lab.file()});
    // The paths offer ten rows: home 2, lab 1 plus 2 copied, stick 2, home again 2 and lab's own
    // file 1. Four distinct ids remain. They are sorted first because all the games start at the
    // same minute, and their order is not the point here.
    QCOMPARE(found.problems, QStringList());
    QStringList ids = idsOf(found);
    ids.sort();
    QCOMPARE(ids, (QStringList{u"h1"_s, u"h2"_s, u"l1"_s, u"s1"_s}));
    // The copied file was read, not changed: no journal left beside it.
    QVERIFY(!QFile::exists(lab.file(u"storia-0123456789abcdef.sqlite-journal"_s)));
}

void TestHistory::writePrunesTheOldestBeyondTheBound()
{
    Dir dir;
    // The last argument bounds the file to 3 games. The minute i makes the starts run from 16:00
    // to 16:04, so g0 and g1 are the oldest and must go.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(history::appendGame(dir.fd(), game(u"g%1"_s.arg(i), u"Anna"_s, i), 3), std::nullopt);
    const history::History found = history::readPaths({dir.path()});
    QCOMPARE(idsOf(found), (QStringList{u"g2"_s, u"g3"_s, u"g4"_s}));
    for (const history::GameRecord &g : found.games)
        QCOMPARE(g.wrongAnswers, game(g.id).wrongAnswers);
    // The pruned games' wrong answers went with them.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(dir.file()).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM wrong_answer", -1, &count, nullptr);
    QCOMPARE(sqlite3_step(count), SQLITE_ROW);
    const int rows = sqlite3_column_int(count, 0);
    // The statement is finalized first, since sqlite3_close refuses to close a connection that
    // still has one. Both are done before the comparison can return.
    sqlite3_finalize(count);
    sqlite3_close(db);
    // Three games are left with two wrong answers each; rows left behind by g0 and g1 would make
    // it 10.
    QCOMPARE(rows, 6);
}

void TestHistory::badFilesAreToldAndNotChanged_data()
{
    // Each row gives a way to spoil a good history file, a fragment the reported problem must
    // contain, and whether a later write must be refused with the file left byte for byte as it
    // was.
    QTest::addColumn<std::function<void(const QString &)>>("spoil");
    QTest::addColumn<QString>("told");
    QTest::addColumn<bool>("writeRefused");

    QTest::newRow("not a database") << std::function([](const QString &file) {
        writeBytes(file, QByteArray(8192, 'x'));
    }) << u"danneggiata"_s << true;
    QTest::newRow("a page overwritten") << std::function([](const QString &file) {
        QByteArray bytes = bytesOf(file);
        // Bytes 4104 to 4295 lie in the second page when pages are 4096 bytes long. The first page
        // keeps its valid file header, so the damage shows only once the second page is read.
        for (qsizetype i = 4096 + 8; i < 4096 + 200; ++i)
            bytes[i] = char(0xA5);
        writeBytes(file, bytes);
    }) << u"danneggiata"_s << false;
    QTest::newRow("truncated") << std::function([](const QString &file) {
        QVERIFY(QFile::resize(file, bytesOf(file).size() / 2));
    }) << u"danneggiata"_s << false;
    QTest::newRow("another program's") << std::function([](const QString &file) {
        QVERIFY(QFile::remove(file));
        // The old file is gone, so sqlite3_open creates a new one: a sound database, but with a
        // foreign table in place of the history's.
        runSql(file, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('spesa')");
    }) << u"non è una storia di Quorvella"_s << true;
    QTest::newRow("a newer version's") << std::function([](const QString &file) {
        // Only the version number in the file's header changes; the tables and games stay intact,
        // so the refusal must come from the number alone.
        runSql(file, "PRAGMA user_version = 99");
    }) << u"versione più recente"_s << true;
}

void TestHistory::badFilesAreToldAndNotChanged()
{
    QFETCH(std::function<void(const QString &)>, spoil);
    QFETCH(QString, told);
    QFETCH(bool, writeRefused);

    Dir dir;
    QList<history::GameRecord> many;
    // So many games spread over several pages, which gives the overwritten page and the cut half
    // something to damage.
    for (int i = 0; i < 300; ++i)
        many.append(game(u"m%1"_s.arg(i)));
    dir.add(many);
    spoil(dir.file());
    // A good file of another machine beside it is still read.
    Dir other;
    other.add({game(u"other"_s)});
    QVERIFY(QFile::copy(other.file(), dir.file(u"storia-0123456789abcdef.sqlite"_s)));
    // Taken after the spoiling and before both the read and the write, so the later comparison
    // covers changes by either.
    const QByteArray spoiled = bytesOf(dir.file());

    const history::History found = history::readPaths({dir.path()});
    // None of the 300 games may appear, even those whose pages survived: a damaged file
    // contributes a problem and no partial list.
    QCOMPARE(idsOf(found), QStringList{u"other"_s});
    QCOMPARE(found.problems.size(), 1);
    QVERIFY2(found.problems[0].contains(told) && found.problems[0].contains(dir.file()),
             qPrintable(found.problems[0]));

    const std::optional<QString> failure = history::appendGame(dir.fd(), game(u"new"_s));
    // For the overwritten and the truncated file the write's outcome is left open, because an
    // insert need not touch the damaged pages.
    if (writeRefused) {
        QVERIFY(failure);
        QCOMPARE(bytesOf(dir.file()), spoiled);
    }
}

void TestHistory::snapshotCarriesGamesAndProblems()
{
    Dir dir;
    dir.add({game(u"a"_s), game(u"b"_s, u"Bruno"_s)});
    // The name has the form of another machine's history, so the snapshot takes the file in and
    // must carry its problem along, file name included.
    writeBytes(dir.file(u"storia-ffffffffffffffff.sqlite"_s), "not a database at all");
    const history::History found = history::openSnapshot(history::snapshot(dir.fd()));
    QCOMPARE(found.games, (QList<history::GameRecord>{game(u"a"_s), game(u"b"_s, u"Bruno"_s)}));
    QCOMPARE(found.problems.size(), 1);
    QVERIFY(found.problems[0].contains(u"storia-ffffffffffffffff.sqlite"_s));

    // No bytes at all, SQLite's opening signature followed only by zeros, and a long run of one
    // letter: each must come back as one problem and no games, not as an exception.
    for (const QByteArray &junk : {QByteArray(), QByteArray("SQLite format 3") + QByteArray(200, '\0'),
                                   QByteArray(100000, 'q')}) {
        const history::History bad = history::openSnapshot(junk);
        QVERIFY(bad.games.isEmpty());
        QCOMPARE(bad.problems.size(), 1);
    }
}

void TestHistory::writerFailsQuietly()
{
    // A locked file, and a directory that is gone: keep() returns, the game goes on.
    Dir dir;
    dir.add({game(u"a"_s)});
    QProcess holder;
    holder.start(QStringLiteral(HISTORY_TOOL), {u"lock"_s, dir.file()});
    // The tool prints its line only after it holds the lock, so waiting for it ensures that keep()
    // below meets a locked file.
    QVERIFY(holder.waitForReadyRead(5000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    const QByteArray path = QFile::encodeName(dir.path());
    history::DirectoryHistoryWriter writer([&] { return path; });
    QElapsedTimer waited;
    waited.start();
    writer.keep(game(u"b"_s));
    // The writer may wait a while for the lock, but the wait must end, since the game stands still
    // meanwhile.
    QVERIFY(waited.elapsed() < 3000);
    const history::History whileLocked = history::readPaths({dir.path()});
    // The tool's lock is exclusive and shuts out readers too, so the read reports the file as in
    // use.
    QCOMPARE(whileLocked.problems.size(), 1);
    QVERIFY2(whileLocked.problems[0].contains(u"in uso"_s), qPrintable(whileLocked.problems[0]));

    // End of input ends the tool's loop; it then closes the database and the lock goes with it.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    // Game b was given up when its write failed, not kept back for a later try, so only a is there
    // after the lock is released.
    QCOMPARE(idsOf(history::readPaths({dir.path()})), QStringList{u"a"_s});

    history::DirectoryHistoryWriter nowhere([] { return QByteArray("/nonexistent/quorvella/"); });
    nowhere.keep(game(u"c"_s));
}

void TestHistory::aGameHandedOverIsCheckedBeforeItIsWritten_data()
{
    QTest::addColumn<history::GameRecord>("handed");
    QTest::addColumn<bool>("valid");
    history::GameRecord valid = game(u"0123456789abcdef-0123456789abcdef0123456789abcdef"_s);
    // Exactly the longest name allowed, in a letter that takes two bytes in UTF-8, so the limit
    // has to count characters. One more x, in a row below, goes over it.
    valid.player = QString(history::kLongestName, u'à');
    QTest::newRow("a game as the window hands it") << valid << true;
    history::GameRecord pasted = valid;
    pasted.wrongAnswers[0].typed = u"ab12"_s;
    QTest::newRow("letters pasted into the box") << pasted << true;
    // Each row starts from a new copy of the valid game, so one row's damage does not reach the
    // next.
    const auto spoiled = [&](const char *name, const std::function<void(history::GameRecord &)> &spoil) {
        history::GameRecord bad = valid;
        spoil(bad);
        QTest::newRow(name) << bad << false;
    };
    spoiled("an id of another shape", [](history::GameRecord &g) { g.id = u"../../etc"_s; });
    spoiled("no start", [](history::GameRecord &g) { g.startedAt = {}; });
    spoiled("a name too long", [](history::GameRecord &g) { g.player += u'x'; });
    spoiled("a total that is not the sum", [](history::GameRecord &g) { g.total = 7; });
    // The total is kept in step, -6 + 2 = -4, so the sum rule holds and the sign alone must cause
    // the refusal. The next row does the same with 40000 + 2 = 40002.
    spoiled("negative counts", [](history::GameRecord &g) { g.right = -6, g.total = -4; });
    spoiled("a count beyond 16 bits", [](history::GameRecord &g) { g.right = 40000, g.total = 40002; });
    // One answer remains against a wrong count of 2.
    spoiled("fewer wrong answers than wrong ones", [](history::GameRecord &g) { g.wrongAnswers.removeLast(); });
    spoiled("a factor of 10", [](history::GameRecord &g) { g.wrongAnswers[0].factor = 10; });
    spoiled("five characters typed", [](history::GameRecord &g) { g.wrongAnswers[0].typed = u"12345"_s; });
    spoiled("a control character typed", [](history::GameRecord &g) { g.wrongAnswers[0].typed = u"1\n"_s; });
}

void TestHistory::aGameHandedOverIsCheckedBeforeItIsWritten()
{
    QFETCH(history::GameRecord, handed);
    QFETCH(bool, valid);
    // Through the bytes a pipe carries, as a helper receives them.
    const history::History received = history::openSnapshot(history::snapshotOf({{handed}, {}}));
    // Invalid games must travel through the snapshot without a problem: reading the bytes does not
    // judge their content, checkGame does.
    QCOMPARE(received.problems, QStringList());
    QCOMPARE(received.games.size(), 1);
    // A game without a valid start is not held to coming back equal; it still has to be refused
    // below.
    if (handed.startedAt.isValid())
        QCOMPARE(received.games[0], handed);
    // checkGame returns a value when it objects and nothing when the game is acceptable, hence the
    // negation.
    QCOMPARE(!history::checkGame(received.games[0]).has_value(), valid);
}

QTEST_GUILESS_MAIN(TestHistory)
#include "tst_history.moc"
