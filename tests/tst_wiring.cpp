// The one place that decides where the record and the history live: the
// service only where the game runs as installed beside it and the player
// chose no directory; in the game's own process, the referee keeps the game
// where the progress view then reads it.

#include "history/historystore.h"
#include "records/recordfiles.h"
#include "wiring/recordplace.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Checks, with real files in temporary directories, which keeper the wiring picks and which
// directories the history is read from. One test runs once per row of a table, one plays a short
// game through a RecordPlace and reads it back from disk, and one changes a setting file step by
// step and compares the resulting paths. The tests share no members, but the environment is common
// to the whole process, so the test that changes it puts it back.
class TestWiring : public QObject {
    Q_OBJECT

private slots:
    void theServiceOnlyWhereItIsInstalledBesideTheGame_data();
    void theServiceOnlyWhereItIsInstalledBesideTheGame();
    void theGamesOwnRefereeKeepsWhereTheHistoryIsRead();
    void aLabMachinesViewReadsTheLabFolderAndItsOutbox();
};

void TestWiring::theServiceOnlyWhereItIsInstalledBesideTheGame_data()
{
    QTest::addColumn<QString>("beside"); // what lies beside the game under the service's name
    QTest::addColumn<QByteArray>("overrideDir");
    QTest::addColumn<bool>("service");
    QTest::newRow("the service's program") << u"program"_s << QByteArray() << true;
    // Differs from the row above only in the override, so it shows that a chosen directory
    // outweighs an installed program.
    QTest::newRow("the service's program, and a directory the player chose") << u"program"_s
                                                                              << QByteArray("/srv/lab") << false;
    // A null string matches none of the kinds compared in the test, so nothing is created.
    QTest::newRow("nothing (a build tree, ./play)") << QString() << QByteArray() << false;
    QTest::newRow("a file that cannot run") << u"file"_s << QByteArray() << false;
    // Directories normally carry execute bits too, so a look at the permissions alone would take
    // this one for a program.
    QTest::newRow("a directory of that name") << u"directory"_s << QByteArray() << false;
}

void TestWiring::theServiceOnlyWhereItIsInstalledBesideTheGame()
{
    QFETCH(QString, beside);
    QFETCH(QByteArray, overrideDir);
    QFETCH(bool, service);
    QTemporaryDir programDir;
    const QString path = programDir.filePath(QString::fromUtf16(wiring::kRefereeProgramName));
    if (beside == u"directory")
        QVERIFY(QDir().mkdir(path));
    if (beside == u"program" || beside == u"file") {
        QFile program(path);
        QVERIFY(program.open(QIODevice::WriteOnly));
        // Both kinds are empty files that differ only in the owner's execute bit; nothing here is
        // ever run.
        const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(program.setPermissions(beside == u"program" ? readable | QFileDevice::ExeOwner : readable));
    }
    QCOMPARE(wiring::keeperFor(programDir.path(), overrideDir) == wiring::Keeper::Service, service);
}

void TestWiring::theGamesOwnRefereeKeepsWhereTheHistoryIsRead()
{
    QTemporaryDir recordDir;
    // qgetenv gives an empty array for unset and for empty alike; the optional keeps the two apart
    // for the restore.
    const std::optional<QByteArray> previous =
        qEnvironmentVariableIsSet("QUORVELLA_RECORD_DIR") ? std::optional(qgetenv("QUORVELLA_RECORD_DIR")) : std::nullopt;
    // A failing QVERIFY or QCOMPARE returns from the function at once, so the restore hangs on the
    // scope and not on the last line.
    const auto restore = qScopeGuard([&] {
        if (previous)
            qputenv("QUORVELLA_RECORD_DIR", *previous);
        else
            qunsetenv("QUORVELLA_RECORD_DIR");
    });
    qputenv("QUORVELLA_RECORD_DIR", QFile::encodeName(recordDir.path()));
    QCOMPARE(wiring::keeperFor(QDir::currentPath()), wiring::Keeper::Local);

    wiring::RecordPlace place(wiring::Keeper::Local);
    place.connect();
    referee::Referee &referee = place.referee();
    referee.begin(u"Anna"_s);
    const quiz::Question question = referee.nextQuestion();
    // Answering with the question's own product is right whichever question was drawn.
    QVERIFY(referee.answer(QString::number(question.expectedProduct)).right);
    QVERIFY(referee.end(history::Ending::Exit).recordBeaten);

    QCOMPARE(place.historyPaths(), QStringList{recordDir.path() + u'/'});
    const history::History found = history::readPaths(place.historyPaths());
    QCOMPARE(found.problems, QStringList());
    // Stops the test on an empty list before front() is called on it.
    QCOMPARE(found.games.size(), 1);
    QCOMPARE(found.games.front().player, u"Anna"_s);
    QFile score(recordDir.filePath(QString::fromUtf16(records::kScoreFileName)));
    QVERIFY(score.open(QIODevice::ReadOnly));
    // One right answer in a fresh directory leaves a score of 1, with its line break.
    QCOMPARE(score.readAll(), QByteArray("1\r\n"));
}

void TestWiring::aLabMachinesViewReadsTheLabFolderAndItsOutbox()
{
    // Files made here belong to the effective user, so only a root run yields a setting owned by
    // root.
    if (::geteuid() != 0)
        QSKIP("needs root to own the setting");
    QTemporaryDir etc, machine, lab;
    const QString setting = etc.filePath(u"condivisa.conf"_s);
    // QTemporaryDir makes its directory for the owner alone; 0755 lets others read it but not
    // write.
    QCOMPARE(::chmod(QFile::encodeName(etc.path()).constData(), 0755), 0);
    const QByteArray machineDir = QFile::encodeName(machine.path()) + '/';
    // No setting: the machine's own directory, as ever.
    QCOMPARE(wiring::serviceHistoryPaths(QFile::encodeName(setting), machineDir), QStringList{machine.path() + u'/'});
    QFile file(setting);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QFile::encodeName(lab.path()) + '\n');
    // Closing flushes the buffered line, so the next call finds it on disk.
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(setting).constData(), 0644), 0);
    QVERIFY(QDir().mkpath(machine.filePath(u"uscita/consegna"_s)));
    QCOMPARE(wiring::serviceHistoryPaths(QFile::encodeName(setting), machineDir),
             (QStringList{lab.path() + u'/', machine.path() + u"/uscita/"_s, machine.path() + u"/uscita/consegna/"_s}));
    // A setting others may write is not followed.
    QCOMPARE(::chmod(QFile::encodeName(setting).constData(), 0666), 0);
    // Only the mode changed, from 0644 to 0666, yet both the lab folder and the outbox drop out of
    // the list.
    QCOMPARE(wiring::serviceHistoryPaths(QFile::encodeName(setting), machineDir), QStringList{machine.path() + u'/'});
}

QTEST_GUILESS_MAIN(TestWiring)
#include "tst_wiring.moc"
