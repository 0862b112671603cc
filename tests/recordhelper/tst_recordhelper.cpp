// The record helper as the game meets it: the same answers as the store in
// the game's own process, every malformed request refused before the
// directory is touched, and a caller's closed descriptors, limits and
// signals never tearing the record.

#include "fakes.h"
#include "platform/runtime.h"
#include "recordhelper/helperstore.h"
#include "recordhelper/protocol.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// RECORD_HELPER must reach the compiler as a string literal, because QStringLiteral pastes it into
// a UTF-16 literal. Both the direct runs and the stores under test start this one path.
const QString kHelper = QStringLiteral(RECORD_HELPER);

QString scorePath(const QString &dir) { return dir + u'/' + QString::fromUtf16(records::kScoreFileName); }
QString namePath(const QString &dir) { return dir + u'/' + QString::fromUtf16(records::kNameFileName); }

// The file is opened without the Text flag, so "\r\n" reaches the disk byte for byte, and Truncate
// leaves no tail of a longer earlier content. The return type has to be void, since a failed
// QVERIFY or QCOMPARE leaves by a plain return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A FIFO or a directory shows as such: opening one could block the test.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The type is looked up before any open, and each odd case gets its own marker, so a
    // comparison tells a missing file from an empty one.
    if (!QFileInfo(path).isFile())
        return QFileInfo::exists(path) ? "<not a file>" : "<none>";
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray pairIn(const QString &dir)
{
    return readFile(scorePath(dir)) + '|' + readFile(namePath(dir));
}

QList<QByteArray> environmentFor(const QString &dir)
{
    return {"QUORVELLA_RECORD_DIR=" + QFile::encodeName(dir)};
}

// What a directory holds before the steps.
enum class Setup { Nothing, HigherRecord, ScoreIsDirectory, ScoreIsFifo, ReadOnlyPair };

// Called once per directory with the same setup, so that two stores can start from equal contents.
void prepare(const QString &dir, Setup setup)
{
    switch (setup) {
    case Setup::Nothing:
        break;
    case Setup::HigherRecord:
        writeFile(scorePath(dir), "50\r\n");
        writeFile(namePath(dir), "Bruno\r\n");
        break;
    case Setup::ScoreIsDirectory:
        QVERIFY(QDir().mkdir(scorePath(dir)));
        break;
    case Setup::ScoreIsFifo:
        // With no writer at the other end, a plain blocking open for reading would wait forever,
        // which is why readFile looks at the type first.
        QCOMPARE(::mkfifo(QFile::encodeName(scorePath(dir)).constData(), 0664), 0);
        break;
    case Setup::ReadOnlyPair:
        writeFile(scorePath(dir), "3\r\n");
        writeFile(namePath(dir), "Carla\r\n");
        // The write bits go only after the contents are in, because writeFile needs them. The
        // directory itself keeps its permissions.
        QVERIFY(QFile::setPermissions(scorePath(dir), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(namePath(dir), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        break;
    }
}

// Each step's outcome as text, the directory's path written DIR.
QStringList outcomes(records::RecordStore &store, const QStringList &saves, const QString &dir)
{
    // Holds one entry for the opening load, then two for each save: its result and the record read
    // back. Two saves therefore give five entries, and two stores agree when their lists are
    // equal.
    QStringList said;
    const auto step = [&](const std::function<QString()> &run) {
        try {
            said.append(run());
        } catch (const platform::RuntimeError &error) {
            // An error becomes an entry like any other, so the later steps still run. The two
            // stores work in differently named temporary directories, and without the replacement
            // their error texts could never match.
            said.append(u"error %1: %2"_s.arg(error.subject(), error.reason()).replace(dir, u"DIR"_s));
        }
    };
    step([&] {
        const records::StoredRecord record = store.load();
        // Both values go into one arg call, which fills the places in a single pass; chained calls
        // would also replace a "%2" that stood inside the score.
        return u"record %1|%2"_s.arg(record.score, record.holder);
    });
    for (const QString &save : saves) {
        // Every entry needs its '|', since the second element is read without a check.
        const QStringList scoreAndName = save.split(u'|');
        step([&] {
            switch (store.save(scoreAndName[0], scoreAndName[1])) {
            case records::SaveResult::Saved:
                return u"saved"_s;
            case records::SaveResult::Kept:
                return u"kept"_s;
            case records::SaveResult::Busy:
                break;
            }
            return u"busy"_s;
        });
        step([&] {
            const records::StoredRecord record = store.load();
            return u"record %1|%2"_s.arg(record.score, record.holder);
        });
    }
    return said;
}

// Runs the helper with the command and input, after hostile changes made in
// the child just before it starts; gives the exit status (-1 when killed).
int runHelper(const QStringList &arguments, const QByteArray &input, const QString &dir,
              const std::function<void()> &inChild = {}, QByteArray *output = nullptr)
{
    QProcess helper;
    // Starts empty instead of as a copy of the test's environment, so the directory below is the
    // only setting made for the helper.
    QProcessEnvironment environment;
    environment.insert(u"QUORVELLA_RECORD_DIR"_s, dir);
    helper.setProcessEnvironment(environment);
    // The modifier runs in the child between fork and exec, so it may only make calls that are
    // allowed there, such as close, dup2 and setrlimit.
    if (inChild)
        helper.setChildProcessModifier(inChild);
    helper.start(kHelper, arguments);
    if (!helper.waitForStarted())
        return -2;
    helper.write(input);
    // Gives the helper its end of input once the bytes are written; a reader that waits for the
    // end would otherwise hang until the timeout.
    helper.closeWriteChannel();
    // Twenty seconds leaves ample room above the five that a save may wait for the lock. A start
    // that fails gives -2 and a timeout -3, so every negative value means that there is no exit
    // status.
    if (!helper.waitForFinished(20000))
        return -3;
    if (output)
        *output = helper.readAllStandardOutput();
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
}

// Uses the protocol's own encoder, so a request built here is well framed and a refusal comes from
// the score or the name. The rows with broken framing write their bytes by hand.
QByteArray saveInput(const QString &score, const QString &name)
{
    return recordhelper::encodeMessage(recordhelper::saveMessage({score, name}));
}

} // namespace

// Each row gets fresh temporary directories, so no row sees the files of another. Qt Test pairs a
// slot with its rows by name: the data function must be called like the test, with _data at the
// end.
class TestRecordHelper : public QObject {
    Q_OBJECT

private slots:
    void answersAsTheStoreInTheGamesProcess_data();
    void answersAsTheStoreInTheGamesProcess();
    void refusesWhatIsNotARequest_data();
    void refusesWhatIsNotARequest();
    void callersDescriptorsLimitsAndSignalsNeverTearTheRecord_data();
    void callersDescriptorsLimitsAndSignalsNeverTearTheRecord();
    void aLockHeldElsewhereIsBusyWhileTheWindowsPaint();
    void aHelperThatEndsWithoutAnAnswerIsAFileError_data();
    void aHelperThatEndsWithoutAnAnswerIsAFileError();
};

// The store in the game's process is the oracle: the same directory, the
// same steps, the same record, results, files and error texts through the helper.
void TestRecordHelper::answersAsTheStoreInTheGamesProcess_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("saves");
    QTest::newRow("first record") << Setup::Nothing << QStringList{u"12|Anna"_s, u"13|Anna"_s};
    QTest::newRow("a higher record stays") << Setup::HigherRecord << QStringList{u"12|Anna"_s, u"51|Dario"_s};
    // The first name fits Windows-1252; Ł and the emoji in the second do not. The third has a line
    // break inside the name and U+0081, a position that Windows-1252 leaves undefined.
    QTest::newRow("names in Windows-1252 and in UTF-8")
        << Setup::Nothing << QStringList{u"7|Zoë Niccolò"_s, u"8|Łukasz 😀"_s, u"9|a\r\nb \u0081"_s};
    QTest::newRow("a directory in place of the score file") << Setup::ScoreIsDirectory << QStringList{u"3|Anna"_s};
    // Without saves, only the opening load is compared.
    QTest::newRow("a FIFO in place of the score file") << Setup::ScoreIsFifo << QStringList{};
    QTest::newRow("record files made read-only") << Setup::ReadOnlyPair << QStringList{u"99|Anna"_s};
}

void TestRecordHelper::answersAsTheStoreInTheGamesProcess()
{
    QFETCH(Setup, setup);
    QFETCH(QStringList, saves);
    QTemporaryDir inProcess;
    QTemporaryDir throughHelper;
    prepare(inProcess.path(), setup);
    prepare(throughHelper.path(), setup);

    FixedRecordDirectory directory(inProcess.path() + u'/');
    records::FileRecordStore fileStore(directory);
    recordhelper::HelperRecordStore helperStore(QFile::encodeName(kHelper), environmentFor(throughHelper.path()));
    // The in-process store runs first and its list becomes the expectation, so no row has to spell
    // out results or error texts.
    const QStringList expected = outcomes(fileStore, saves, inProcess.path());
    QCOMPARE(outcomes(helperStore, saves, throughHelper.path()), expected);
    // Compares the bytes on disk as well, since two stores could read back the same text from
    // differently encoded files.
    QCOMPARE(pairIn(throughHelper.path()), pairIn(inProcess.path()));
}

void TestRecordHelper::refusesWhatIsNotARequest_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    const int usage = int(recordhelper::Exit::Usage);
    const int badInput = int(recordhelper::Exit::BadInput);
    QTest::newRow("no command") << QStringList{} << QByteArray() << usage;
    QTest::newRow("a path after the command") << QStringList{u"load"_s, u"/srv/elsewhere"_s} << QByteArray() << usage;
    QTest::newRow("an unknown command") << QStringList{u"--dir=/srv/elsewhere"_s} << QByteArray() << usage;
    QTest::newRow("no input") << QStringList{u"save"_s} << QByteArray() << badInput;
    // The header promises 2 + 9 = 11 bytes, but "12Anna" has only 6.
    QTest::newRow("a size beyond the bytes") << QStringList{u"save"_s} << QByteArray("save 2 9\n12Anna") << badInput;
    // Here 2 + 4 = 6 bytes are promised and 7 arrive.
    QTest::newRow("bytes after the parts") << QStringList{u"save"_s} << QByteArray("save 2 4\n12Annax") << badInput;
    QTest::newRow("another command's word") << QStringList{u"save"_s} << QByteArray("load 2 4\n12Anna") << badInput;
    QTest::newRow("a score with a sign") << QStringList{u"save"_s} << saveInput(u"-12"_s, u"Anna"_s) << badInput;
    // A lenient number parser would skip the space and read 1000.
    QTest::newRow("a score as a number format reads it")
        << QStringList{u"save"_s} << saveInput(u" 1e3"_s, u"Anna"_s) << badInput;
    QTest::newRow("a score of six digits") << QStringList{u"save"_s} << saveInput(u"123456"_s, u"Anna"_s) << badInput;
    QTest::newRow("no score") << QStringList{u"save"_s} << saveInput(QString(), u"Anna"_s) << badInput;
    // The sizes are right, as "Ann" and one byte make 4; only the encoding is wrong, because 0xE9
    // opens a longer UTF-8 sequence that never comes.
    QTest::newRow("a name not in UTF-8") << QStringList{u"save"_s} << QByteArray("save 2 4\n12Ann\xe9") << badInput;
    // Each 'a' is one byte in UTF-8, so the name is exactly one byte over the limit.
    QTest::newRow("a name too long")
        << QStringList{u"save"_s} << saveInput(u"12"_s, QString(recordhelper::kNameBytesLimit + 1, u'a')) << badInput;
    QTest::newRow("ten megabytes") << QStringList{u"save"_s} << QByteArray(10 << 20, '1') << badInput;
}

// Refused before the directory is even looked for: the one given is never made.
void TestRecordHelper::refusesWhatIsNotARequest()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QTemporaryDir scratch;
    // Only the parent exists. Any attempt to prepare the record directory would leave it behind
    // for the last check to find.
    const QString dir = scratch.path() + u"/record"_s;
    QByteArray output;
    QCOMPARE(runHelper(arguments, input, dir, {}, &output), status);
    QCOMPARE(output, QByteArray());
    QVERIFY(!QFileInfo::exists(dir));
}

enum class Hostility { NoStandardOutput, NoStandardInput, OutputToAClosedPipe, FileSizeLimit, OpenFileLimit };

void TestRecordHelper::callersDescriptorsLimitsAndSignalsNeverTearTheRecord_data()
{
    QTest::addColumn<Hostility>("hostility");
    QTest::addColumn<bool>("stored");
    // Answering nobody is no reason to keep the record unsaved.
    QTest::newRow("standard output and error closed") << Hostility::NoStandardOutput << true;
    QTest::newRow("output to a pipe nobody reads (SIGPIPE)") << Hostility::OutputToAClosedPipe << true;
    // A closed input reads as empty: no request.
    QTest::newRow("standard input closed") << Hostility::NoStandardInput << false;
    // Both limits make the save fail before its decision point, never tear it.
    QTest::newRow("no file may grow (SIGXFSZ)") << Hostility::FileSizeLimit << false;
    QTest::newRow("no file may be opened") << Hostility::OpenFileLimit << false;
}

void TestRecordHelper::callersDescriptorsLimitsAndSignalsNeverTearTheRecord()
{
    QFETCH(Hostility, hostility);
    QFETCH(bool, stored);
    QTemporaryDir dir;
    writeFile(scorePath(dir.path()), "5\r\n");
    writeFile(namePath(dir.path()), "Old\r\n");
    // Runs in the child alone, so the closed descriptors and lowered limits never touch the test
    // process.
    const auto inChild = [hostility] {
        int ends[2];
        struct rlimit none {0, 0};
        // The limit is one above the highest descriptor allowed: 0, 1 and 2 stay usable, and every
        // further open fails.
        struct rlimit three {3, 3};
        switch (hostility) {
        case Hostility::NoStandardOutput:
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
            break;
        case Hostility::NoStandardInput:
            ::close(STDIN_FILENO);
            break;
        case Hostility::OutputToAClosedPipe:
            // The write end takes the place of both outputs before the originals are closed. With
            // the read end gone too, any write meets a broken pipe.
            if (::pipe(ends) == 0) {
                ::dup2(ends[1], STDOUT_FILENO);
                ::dup2(ends[1], STDERR_FILENO);
                ::close(ends[0]);
                ::close(ends[1]);
            }
            break;
        case Hostility::FileSizeLimit:
            ::setrlimit(RLIMIT_FSIZE, &none);
            break;
        case Hostility::OpenFileLimit:
            ::setrlimit(RLIMIT_NOFILE, &three);
            break;
        }
    };
    const int status = runHelper({u"save"_s}, saveInput(u"9"_s, u"New"_s), dir.path(), inChild);
    // Must come before the status is compared: a killed helper gives -1, which the next check
    // would take for an ordinary refusal.
    QVERIFY2(status >= 0, "the helper was killed or hung");
    QCOMPARE(status == 0, stored);
    // The whole pair is compared, so a mixture such as 9 with Old fails in either case.
    QCOMPARE(pairIn(dir.path()), stored ? QByteArray("9\r\n|New\r\n") : QByteArray("5\r\n|Old\r\n"));
    // And the next save, with nothing hostile, stores.
    QCOMPARE(runHelper({u"save"_s}, saveInput(u"10"_s, u"Next"_s), dir.path()), 0);
    // 10 is higher than both 5 and 9, so this save has to win whichever record the hostile run
    // left.
    QCOMPARE(pairIn(dir.path()), QByteArray("10\r\n|Next\r\n"));
}

void TestRecordHelper::aLockHeldElsewhereIsBusyWhileTheWindowsPaint()
{
    QTemporaryDir dir;
    recordhelper::HelperRecordStore store(QFile::encodeName(kHelper), environmentFor(dir.path()));
    QCOMPARE(store.load().score, QString());
    const QByteArray lockPath = QFile::encodeName(dir.path() + u'/' + QString::fromUtf16(records::kLockFileName));
    // Close-on-exec keeps the helper from inheriting this descriptor and, with it, the lock, which
    // belongs to the open file and not to the process.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX), 0);
    int pauses = 0;
    // The callback only counts. A store that sat in one long wait would hardly call it, and the
    // check on the count below would fail.
    recordhelper::HelperRecordStore waiting(QFile::encodeName(kHelper), environmentFor(dir.path()),
                                            [&pauses](std::chrono::milliseconds) { ++pauses; });
    QCOMPARE(waiting.save(u"4"_s, u"Anna"_s), records::SaveResult::Busy);
    ::close(lock);
    // The five seconds of patience went by in looks of a few milliseconds each.
    QVERIFY2(pauses > 100, qPrintable(QString::number(pauses)));
    // Both files exist and are empty: the refused save wrote neither the 4 nor the name.
    QCOMPARE(pairIn(dir.path()), QByteArray("|"));
}

// A helper killed by its player, or one of another version, must end the
// game with a box that names it, never with a record made up.
void TestRecordHelper::aHelperThatEndsWithoutAnAnswerIsAFileError_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("reason");
    // $$ is the shell's own process number, so the script kills itself, and 9 is SIGKILL.
    QTest::newRow("killed") << QByteArray("kill -KILL $$") << u"interrotto dal segnale 9"_s;
    QTest::newRow("failed without an answer")
        << QByteArray("exit 4") << u"terminato con lo stato 4, senza una risposta valida"_s;
    // The doubled backslash leaves \n for the shell's printf to turn into a line break. The answer
    // is complete, but it is not one that a load can take.
    QTest::newRow("an answer of another kind") << QByteArray("printf 'saved\\n'") << u"risposta inattesa: saved"_s;
    // Two parts of size zero make a whole answer, and the x after it spoils it even though the
    // script ends with status 0.
    QTest::newRow("bytes after the answer")
        << QByteArray("printf 'record 0 0\\nx'") << u"terminato con lo stato 0, senza una risposta valida"_s;
}

void TestRecordHelper::aHelperThatEndsWithoutAnAnswerIsAFileError()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString fake = dir.filePath(u"quorvella-record"_s);
    writeFile(fake, "#!/bin/sh\n" + script + '\n');
    // The owner needs read permission too, because the shell opens the script itself. writeFile
    // has closed the file by now; Linux refuses to execute one still open for writing.
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner));
    recordhelper::HelperRecordStore store(QFile::encodeName(fake));
    try {
        store.load();
        // Reached only when load returns normally, so a made-up record fails the test even if it
        // is empty.
        QFAIL("the load gave a record");
    } catch (const platform::RuntimeError &error) {
        QCOMPARE(error.kind(), platform::RuntimeError::Kind::File);
        QCOMPARE(error.subject(), fake);
        QCOMPARE(error.reason(), reason);
    }
}

// Creates a QCoreApplication, which is enough for running processes and needs no display.
QTEST_GUILESS_MAIN(TestRecordHelper)
#include "tst_recordhelper.moc"
