/*
 * Runs the record store against real files in temporary directories and checks what is left on
 * disk: bytes, mode bits, links and directory listings. Most tests call the store in this process
 * through loadFrom and saveTo, which build a fresh store for each call, so what they see has come
 * from the files. Cases that need another account, a file size limit or several copies at once
 * start the record tool as a process and read its output lines. A typical test plants its files,
 * then sets owners and modes, lists the directory, acts and compares. The umask set in
 * initTestCase is shared by the whole run, and scope guards undo modes and attributes before the
 * temporary directories are removed.
 */
#include "fakes.h"
#include "platform/numbers.h"
#include "records/recordcheck.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using platform::RuntimeError;

namespace {

// What readBytes gives for a file that is not there, and what a data row
// uses for "no such file".
constexpr char kAbsent[] = "<absent>";

// The account record_tool --as-player becomes when started by root.
constexpr uid_t kPlayerId = 65534;

// RECORD_TOOL is a macro fixed at compile time, so the tests run one given binary and do not
// search the PATH for it.
QString toolPath()
{
    return QString::fromUtf8(RECORD_TOOL);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // exists() follows links and is false for a dangling one. The link test comes first so that
    // such a link goes on to open(), fails there and gives "<unreadable>" instead of kAbsent;
    // something is at that name after all.
    if (!QFileInfo(path).isSymLink() && !file.exists())
        return kAbsent;
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Writes the bytes as the whole file; kAbsent leaves the file out.
bool putFile(const QString &path, const QByteArray &bytes)
{
    if (bytes == kAbsent)
        return true;
    QFile file(path);
    // Truncate drops longer old contents, and comparing the count with the size turns a short
    // write into a failure of the test's setup.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &dir)
{
    // Hidden is needed because the lock file and the temporaries begin with a dot, and System
    // because FIFOs and dangling links are otherwise left out. Sorting by name lets two listings
    // be compared with ==.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // lstat looks at a link itself and not at its target. A failure gives 0, which matches none of
    // the modes the tests expect, so a missing file fails the comparison.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so
    // the result compares directly with a value such as 0664.
    return info.st_mode & 07777;
}

bool isRegularFile(const QString &path)
{
    struct stat info {};
    // Because of lstat, a link to a regular file counts as false. That is how a test can tell that
    // a planted link was replaced and not merely written through.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool makeLink(const QString &target, const QString &link)
{
    // symlink() does not look at the target, so the same helper makes dangling links. It fails
    // when the link's name is already taken, so a test must remove an existing entry first.
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    // chmod sets exactly these bits. The umask filters only the mode given when a file is created,
    // so 0664 set here stays 0664 under the umask 022.
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QString systemReason(int error)
{
    // Expected reasons are built from errno constants, so no test spells out the system's wording.
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name is appended without a separator, so dir must end in a slash here and in the three
// helpers below. For example "/tmp/x/" works, while "/tmp/x" would name a file beside the
// directory.
QString scoreFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kScoreFileName);
}

QString nameFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kNameFileName);
}

QString lockFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kLockFileName);
}

QString journalFile(const QString &dir)
{
    return dir + QString::fromUtf16(records::kJournalFileName);
}

// Both record files' bytes, one after the other.
QByteArray filesOf(const QString &dir)
{
    // A missing file contributes kAbsent in its place, so the result still differs from every pair
    // of real files that the tests expect.
    return readBytes(scoreFile(dir)) + readBytes(nameFile(dir));
}

// The player of the unprivileged tests owns what it is given: as root the
// files go to the unprivileged account, otherwise they are ours already.
bool giveToPlayer(const QString &path)
{
    // Without root the first operand is true and nothing is changed. lchown alters a link itself
    // and not what it points to.
    return ::geteuid() != 0
           || ::lchown(QFile::encodeName(path).constData(), kPlayerId, kPlayerId) == 0;
}

QStringList asPlayer(QStringList args)
{
    // The option has to stand before the subcommand. Where a file size limit is also given, it
    // ends up in front of that too, as in "--as-player --file-size-limit 8 save ...".
    args.prepend(u"--as-player"_s);
    return args;
}

struct ToolRun {
    // Stays -1 when the tool did not finish by itself. A normal exit gives 0 to 255, so -1 cannot
    // be taken for a real result.
    int exitCode = -1;
    QStringList lines;
};

// Runs the tool to its end and gives back its exit code and standard output, one entry for each
// line that is not empty.
ToolRun runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(toolPath(), args);
    // A tool that cannot start, crashes or takes over a minute gives the default ToolRun: code -1
    // and no lines. The comparisons in the caller then fail, so runTool itself reports nothing.
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    ToolRun run;
    run.exitCode = tool.exitCode();
    // The output ends in a line break, which would leave an empty last piece; skipping empty parts
    // removes it. "ready\nsaved\n" becomes {"ready", "saved"}.
    run.lines = QString::fromLocal8Bit(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// Takes exactly one line from the process and leaves the rest buffered, so a test can wait for
// "ready" now and read the verdict after the process has ended.
bool waitForLine(QProcess &process, const QByteArray &line)
{
    // Output may arrive in pieces, so this waits until a whole line is there. A wait fails when
    // the process ends or stays silent for a minute, and then there is no line to compare.
    while (!process.canReadLine())
        if (!process.waitForReadyRead(60000))
            return false;
    return process.readLine().trimmed() == line;
}

// An exclusive lock on the record, taken as another copy of the game would.
class HeldLock {
public:
    // Opening creates the lock file when it is missing but takes no lock; that is left to take().
    // O_CLOEXEC matters because an flock belongs to the open file description: a child that
    // inherited the descriptor would keep the lock held after release().
    explicit HeldLock(const QString &dir)
        : m_fd(::open(QFile::encodeName(lockFile(dir)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664))
    {
    }
    ~HeldLock() { release(); }
    // A copy would share the descriptor, and the first of the two to be destroyed would close it
    // and end the lock for both.
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    // With the default the call blocks until the lock is free. Adding LOCK_NB makes it return
    // false at once when someone else holds it. A failed open also gives false.
    bool take(int how = LOCK_EX) { return m_fd >= 0 && ::flock(m_fd, how) == 0; }
    void release()
    {
        // Closing the only descriptor of this open file ends the flock.
        if (m_fd >= 0)
            ::close(m_fd);
        // Makes a second call do nothing, so the destructor may follow an explicit release().
        // After this take() returns false, since the descriptor is gone.
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The record store of a directory, as the game has it.
struct StoreAt {
    explicit StoreAt(const QString &dir) : directory(dir) {}
    // Members are built in the order they are declared, and store is constructed from directory,
    // so directory has to stay first.
    FixedRecordDirectory directory;
    records::FileRecordStore store{directory};
};

records::SaveResult saveTo(const QString &dir, const QString &score, const QString &name)
{
    // The StoreAt lives until the end of this statement, long enough for the save and its result.
    // A RuntimeError passes straight on to the caller, and several tests rely on that.
    return StoreAt(dir).store.save(score, name);
}

records::StoredRecord loadFrom(const QString &dir)
{
    // Loading is more than reading: the tests below use it to see missing record files created and
    // a committed journal put into the files.
    return StoreAt(dir).store.load();
}

// A directory the unprivileged player can reach, below a temporary one.
class PlayerArea {
public:
    // QTemporaryDir makes its directory for the owner alone (0700). With 0755 the unprivileged
    // account can pass through it to the directories made inside, whose own modes then decide.
    PlayerArea() { m_ok = m_tmp.isValid() && setMode(m_tmp.path(), 0755); }
    bool isValid() const { return m_ok; }
    // A trailing slash in relative is kept, which is how "records/" becomes a prefix that the file
    // name helpers can use.
    QString path(const QString &relative) const { return m_tmp.path() + u'/' + relative; }

private:
    QTemporaryDir m_tmp;
    bool m_ok = false;
};

} // namespace

// Qt Test finds the private slots through the meta-object, calls each name_data first and then
// runs name once for each row it added. A renamed test therefore needs its data function renamed
// with it.
class TestRecordFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void resolvesDirectory_data();
    void resolvesDirectory();
    void resolutionFailureNamesDirectory_data();
    void resolutionFailureNamesDirectory();
    void machineDirectoryNeedsWriteAccess_data();
    void machineDirectoryNeedsWriteAccess();
    void systemDirectoryHonoursOverride_data();
    void systemDirectoryHonoursOverride();

    void ensureCreatesOnlyMissingFiles_data();
    void ensureCreatesOnlyMissingFiles();
    void readsWholeFileVerbatim_data();
    void readsWholeFileVerbatim();
    void linksAreNeitherReadNorWrittenThrough_data();
    void linksAreNeitherReadNorWrittenThrough();

    void savesOnlyAHigherScore_data();
    void savesOnlyAHigherScore();
    void storesNameBytes_data();
    void storesNameBytes();
    void replacesPlantedLinkNotItsTarget_data();
    void replacesPlantedLinkNotItsTarget();
    void refusesWhatItCannotReplace_data();
    void refusesWhatItCannotReplace();
    void failedSaveReleasesLock();

    void deniedSaveKeepsOldRecord_data();
    void deniedSaveKeepsOldRecord();
    void failedWriteKeepsOldRecord_data();
    void failedWriteKeepsOldRecord();

    void realCausesKeepTheOldPair_data();
    void realCausesKeepTheOldPair();
    void readOnlyIsDecidedByTheModeBits_data();
    void readOnlyIsDecidedByTheModeBits();
    void onlyAStrictlyHigherScoreBeatsTheRecord_data();
    void onlyAStrictlyHigherScoreBeatsTheRecord();

    void brokenJournalsCountAsNeverCommitted_data();
    void brokenJournalsCountAsNeverCommitted();
    void committedJournalsAreFinished_data();
    void committedJournalsAreFinished();
    void filesOfAnotherAreNeverObeyed_data();
    void filesOfAnotherAreNeverObeyed();
    void aSaveThatLostItsLockPutsNothingOverANewerRecord_data();
    void aSaveThatLostItsLockPutsNothingOverANewerRecord();
    void aDirectoryThatTakesNoNewFilesIsWrittenInPlace_data();
    void aDirectoryThatTakesNoNewFilesIsWrittenInPlace();
    void aRecordThatCannotBeStoredIsRefusedAtStartUp_data();
    void aRecordThatCannotBeStoredIsRefusedAtStartUp();

    void saveWaitsForTheLock();
    void simultaneousSavesKeepTheHigher();
    void fortyCopiesAtOnceKeepTheHighest();

private:
    // The umask found at the start, put back by cleanupTestCase.
    mode_t m_savedUmask = 0;
};

// The umask belongs to the process and is inherited by the tool processes started later, so it
// holds for saves on both sides.
void TestRecordFiles::initTestCase()
{
    // A common umask that would drop group write from files made with the default mode.
    m_savedUmask = ::umask(022);
    // A failure here keeps the test functions from running, so a missing tool is reported once
    // with its path.
    QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
}

void TestRecordFiles::cleanupTestCase()
{
    ::umask(m_savedUmask);
}

// "@" stands for a fresh temporary directory holding "machine/" and the file
// "file"; nothing else exists in it beforehand.
void TestRecordFiles::resolvesDirectory_data()
{
    // The first four columns are the four arguments of resolveRecordDirectory in their order,
    // which is also their order of precedence. Each expected result ends in exactly one slash,
    // however the input was written.
    QTest::addColumn<QString>("overrideDir");
    QTest::addColumn<QString>("machineDir");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");

    QTest::newRow("override wins over a writable machine directory")
        << u"@/override"_s << u"@/machine"_s << u"@/state"_s << u"@/home"_s << u"@/override/"_s;
    QTest::newRow("override is created when absent")
        << u"@/new/and/deep"_s << u""_s << u""_s << u"@/home"_s << u"@/new/and/deep/"_s;
    QTest::newRow("override keeps a single trailing slash")
        << u"@/override/"_s << u""_s << u""_s << u"@/home"_s << u"@/override/"_s;
    // "/" already is a slash, so appending another without looking would give "//".
    QTest::newRow("override root stays one slash")
        << u"/"_s << u""_s << u""_s << u"@/home"_s << u"/"_s;
    QTest::newRow("writable machine directory")
        << u""_s << u"@/machine"_s << u"@/state"_s << u"@/home"_s << u"@/machine/"_s;
    QTest::newRow("machine directory with its trailing slash")
        << u""_s << u"@/machine/"_s << u"@/state"_s << u"@/home"_s << u"@/machine/"_s;
    // Unlike the override, a machine directory that is missing is passed over and not created.
    QTest::newRow("absent machine directory falls back to the state home")
        << u""_s << u"@/nowhere"_s << u"@/state"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    QTest::newRow("machine path naming a file falls back")
        << u""_s << u"@/file"_s << u"@/state"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    QTest::newRow("no machine directory at all")
        << u""_s << u""_s << u"@/state"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    QTest::newRow("state home with its trailing slash")
        << u""_s << u""_s << u"@/state/"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    // A relative state home counts as not set, so the result comes from the home directory, with
    // .local/state added.
    QTest::newRow("relative state home is ignored")
        << u""_s << u""_s << u"relative/state"_s << u"@/home"_s << u"@/home/.local/state/quorvella/"_s;
    QTest::newRow("no state home")
        << u""_s << u""_s << u""_s << u"@/home"_s << u"@/home/.local/state/quorvella/"_s;
    QTest::newRow("home with its trailing slash")
        << u""_s << u""_s << u""_s << u"@/home/"_s << u"@/home/.local/state/quorvella/"_s;
}

void TestRecordFiles::resolvesDirectory()
{
    QFETCH(QString, overrideDir);
    QFETCH(QString, machineDir);
    QFETCH(QString, stateHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(QDir(tmp.path()).mkdir(u"machine"_s));
    QVERIFY(putFile(tmp.filePath(u"file"_s), "x"));
    // path is taken by value, so replace() works on a copy. Empty strings and "/" hold no "@" and
    // come through unchanged.
    const auto place = [&](QString path) { return path.replace(u'@', tmp.path()); };

    // The resolver works on the bytes of a path, so its arguments are encoded here and its result
    // is decoded before it is compared.
    const auto native = [&](const QString &path) { return QFile::encodeName(place(path)); };
    const QString dir = QFile::decodeName(records::resolveRecordDirectory(native(overrideDir), native(machineDir),
                                                                          native(stateHome), native(home)));

    QCOMPARE(dir, place(expected));
    // Rows whose directory did not exist beforehand pass only if the resolver created it, with its
    // parents.
    QVERIFY(QFileInfo(dir).isDir());
    // Had the relative state home been used, "relative" would have appeared in the working
    // directory of the test.
    QVERIFY(!QFileInfo::exists(u"relative"_s));
}

void TestRecordFiles::resolutionFailureNamesDirectory_data()
{
    QTest::addColumn<QString>("overrideDir");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("expectedSubject");

    // "file" is a regular file, so nothing can be created below it. The error must name the whole
    // directory that was wanted, with its slash, and not the component in the way. In the second
    // row the override is empty and "quorvella/" is added to the state home first.
    QTest::newRow("override below a file") << u"@/file/records"_s << u"@/state"_s << u"@/file/records/"_s;
    QTest::newRow("state home below a file") << u""_s << u"@/file"_s << u"@/file/quorvella/"_s;
}

void TestRecordFiles::resolutionFailureNamesDirectory()
{
    QFETCH(QString, overrideDir);
    QFETCH(QString, stateHome);
    QFETCH(QString, expectedSubject);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(putFile(tmp.filePath(u"file"_s), "x"));
    const auto place = [&](QString path) { return path.replace(u'@', tmp.path()); };

    try {
        // The machine directory is empty, so it cannot be chosen, and the failing directory is the
        // one each row sets up.
        records::resolveRecordDirectory(QFile::encodeName(place(overrideDir)), QByteArray(),
                                        QFile::encodeName(place(stateHome)), QFile::encodeName(tmp.path()));
        QFAIL("no error");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.kind(), RuntimeError::Kind::File);
        QCOMPARE(error.subject(), place(expectedSubject));
        // ENOTDIR is the system's error for a path that passes through something that is not a
        // directory.
        QCOMPARE(error.reason(), systemReason(ENOTDIR));
    }
}

// Root may write anywhere, so the player's access is tried by a process of its own.
void TestRecordFiles::machineDirectoryNeedsWriteAccess_data()
{
    QTest::addColumn<uint>("machineMode");
    QTest::addColumn<bool>("usesMachineDir");

    // The bits are for the owner, which the player is. 0555 lacks write; 0664 has write but no
    // search bit, and without search no file inside can be reached or created.
    QTest::newRow("writable") << 0775u << true;
    QTest::newRow("read-only") << 0555u << false;
    QTest::newRow("writable but not searchable") << 0664u << false;
}

void TestRecordFiles::machineDirectoryNeedsWriteAccess()
{
    QFETCH(uint, machineMode);
    QFETCH(bool, usesMachineDir);
    PlayerArea area;
    QVERIFY(area.isValid());
    const QString machine = area.path(u"machine"_s);
    const QString state = area.path(u"state"_s);
    QVERIFY(QDir().mkdir(machine) && QDir().mkdir(state));
    QVERIFY(giveToPlayer(machine) && giveToPlayer(state));
    QVERIFY(setMode(machine, machineMode));
    // Declared after area, so it runs before the temporary directory is removed, and on every
    // early return of a failed check as well.
    const auto restore = qScopeGuard([&] { setMode(machine, 0755); });

    // The arguments are the override (empty here), machine directory, state home and home, so only
    // the mode of the machine directory decides between the first two candidates left.
    const ToolRun run = runTool(asPlayer({u"resolve"_s, QString(), machine, state, area.path(u"home"_s)}));

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines, QStringList{usesMachineDir ? machine + u'/' : state + u"/quorvella/"_s});
}

void TestRecordFiles::systemDirectoryHonoursOverride_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain name") << QByteArray("rec");
    // Latin-1 bytes that are no UTF-8: the same directory must be used, not a lookalike.
    QTest::newRow("name that is not UTF-8") << QByteArray("rec\xe9");
}

void TestRecordFiles::systemDirectoryHonoursOverride()
{
    QFETCH(QByteArray, name);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The path is kept as bytes from here on. Turning "rec\xe9" into a QString and back would not
    // give the same bytes where file names are UTF-8.
    const QByteArray dir = QFile::encodeName(tmp.path()) + '/' + name;
    QVERIFY(::mkdir(dir.constData(), 0755) == 0);
    for (const auto &[file, bytes] : {std::pair{records::kScoreFileName, "7\r\n"}, std::pair{records::kNameFileName, "Old\r\n"}}) {
        QFile out;
        // QFile cannot be given this name, so the file is opened by its bytes and only the
        // descriptor is handed over.
        const int fd = ::open((dir + '/' + QFile::encodeName(QString::fromUtf16(file))).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
        // AutoCloseHandle makes out the owner of the descriptor; it is flushed and closed at the
        // end of each turn, before the store reads the files.
        QVERIFY(fd >= 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(out.write(bytes), qint64(std::strlen(bytes)));
    }
    const QByteArray previous = qgetenv("QUORVELLA_RECORD_DIR");
    // qgetenv gives an empty array both for an unset variable and for one set to nothing.
    // Remembering which it was lets the guard put back exactly the earlier state.
    const bool wasSet = qEnvironmentVariableIsSet("QUORVELLA_RECORD_DIR");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("QUORVELLA_RECORD_DIR", previous);
        else
            qunsetenv("QUORVELLA_RECORD_DIR");
    });
    // Has to be set before the SystemRecordDirectory below is made and asked for its path.
    qputenv("QUORVELLA_RECORD_DIR", dir);

    records::SystemRecordDirectory directory;
    // Compared as bytes: a path converted to text and back would differ in the second row.
    QCOMPARE(directory.path(), dir + '/');
    records::FileRecordStore store(directory);
    const records::StoredRecord record = store.load();
    QCOMPARE(record.score, u"7\r\n"_s);
    QCOMPARE(record.holder, u"Old\r\n"_s);
    QCOMPARE(store.save(u"8"_s, u"New"_s), records::SaveResult::Saved);
    QVERIFY(!QFileInfo::exists(tmp.filePath(u"rec\uFFFD"_s))); // no lookalike made beside it
    QCOMPARE(store.load().score, u"8\r\n"_s);
    // A path Qt cannot name is removed here, by its bytes.
    for (const char *file : {"/tavrec6.txt", "/ntavrec6.txt", "/.tavrec6.lock"})
        QCOMPARE(::unlink((dir + file).constData()), 0);
    // rmdir succeeds only on an empty directory, so this also shows that the save left nothing but
    // the three files just unlinked: no journal and no temporary.
    QCOMPARE(::rmdir(dir.constData()), 0);
}

void TestRecordFiles::ensureCreatesOnlyMissingFiles_data()
{
    QTest::addColumn<QByteArray>("score");
    QTest::addColumn<QByteArray>("name");

    QTest::newRow("neither file yet") << QByteArray(kAbsent) << QByteArray(kAbsent);
    QTest::newRow("only the score file") << QByteArray("42\r\n") << QByteArray(kAbsent);
    QTest::newRow("only the name file") << QByteArray(kAbsent) << QByteArray("Anna\r\n");
    QTest::newRow("a whole record") << QByteArray("42\r\n") << QByteArray("Niccol\xF2\r\n");
    // An empty file is present and differs from a missing one, so it must be left as it is.
    QTest::newRow("both empty") << QByteArray("") << QByteArray("");
}

void TestRecordFiles::ensureCreatesOnlyMissingFiles()
{
    QFETCH(QByteArray, score);
    QFETCH(QByteArray, name);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), score) && putFile(nameFile(dir), name));

    // Only the effect on the directory counts here; the record returned is not looked at.
    loadFrom(dir);

    for (const auto &[path, before] : {std::pair{scoreFile(dir), score}, std::pair{nameFile(dir), name}}) {
        if (before == kAbsent) {
            QCOMPARE(readBytes(path), QByteArray(""));
            // Under the umask 022 a file created with mode 0664 would come out as 0644. Finding
            // 0664 means the mode was set apart from the creation, so that the group can write the
            // record.
            QCOMPARE(modeOf(path), mode_t(0664));
        } else {
            QCOMPARE(readBytes(path), before);
        }
    }
}

void TestRecordFiles::readsWholeFileVerbatim_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("score with its line break") << QByteArray("12\r\n") << u"12\r\n"_s;
    // A null QString equals an empty one in Qt, so the row asks only for no text.
    QTest::newRow("empty file") << QByteArray("") << QString();
    // How stored bytes read is platform::decodeStoredText's table; one of them here.
    QTest::newRow("Windows-1252 name") << QByteArray("Mich\xE8le\r\n") << u"Michèle\r\n"_s;
    // Neither a line feed turned into "\r\n" nor a break added at the end would pass.
    QTest::newRow("lone line feed and no final break") << QByteArray("a\nb") << u"a\nb"_s;
}

void TestRecordFiles::readsWholeFileVerbatim()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Only the name file is planted. The score file is missing here, and that must not keep the
    // holder from being read.
    QVERIFY(putFile(nameFile(tmp.path() + u'/'), bytes));

    QCOMPARE(loadFrom(tmp.path() + u'/').holder, expected);
}

// A link planted in place of a record file, to a file of someone else's or
// to a name that does not exist yet.
void TestRecordFiles::linksAreNeitherReadNorWrittenThrough_data()
{
    QTest::addColumn<bool>("linkScoreFile");
    QTest::addColumn<QByteArray>("victim");

    // The "victim" column is what the link's target holds. With kAbsent the target is not made, so
    // the link dangles, and a store that followed it while creating missing files would bring the
    // target into being.
    QTest::newRow("score file links to a file") << true << QByteArray("secret\n");
    QTest::newRow("name file links to a file") << false << QByteArray("secret\n");
    QTest::newRow("score file links to nothing yet") << true << QByteArray(kAbsent);
    QTest::newRow("name file links to nothing yet") << false << QByteArray(kAbsent);
}

void TestRecordFiles::linksAreNeitherReadNorWrittenThrough()
{
    QFETCH(bool, linkScoreFile);
    QFETCH(QByteArray, victim);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The records get a directory of their own so that the victim lies outside it.
    const QString dir = tmp.path() + u"/records/"_s;
    const QString victimPath = tmp.filePath(u"victim"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(victimPath, victim));
    const QString link = linkScoreFile ? scoreFile(dir) : nameFile(dir);
    QVERIFY(makeLink(victimPath, link));
    // True only when the operation throws a RuntimeError that names the link, not its target, with
    // the reason ELOOP, the system's error where a link may not be followed. Returning normally
    // counts as false, and an exception of another type fails the test.
    const auto expectLinkError = [&](auto &&operation) {
        try {
            operation();
            return false;
        } catch (const RuntimeError &error) {
            return error.kind() == RuntimeError::Kind::File && error.subject() == link
                   && error.reason() == systemReason(ELOOP);
        }
    };
    QVERIFY(expectLinkError([&] { loadFrom(dir); }));

    // For the dangling rows this compares with kAbsent, so it shows that nothing was created at
    // the target.
    QCOMPARE(readBytes(victimPath), victim);
    // A load refuses the link but leaves it in place. A save replaces it, as
    // replacesPlantedLinkNotItsTarget shows.
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestRecordFiles::savesOnlyAHigherScore_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("score");
    QTest::addColumn<bool>("written");

    QTest::newRow("no record file") << QByteArray(kAbsent) << u"1"_s << true;
    // A missing record counts as 0, and 0 is not higher than 0, so nothing is written.
    QTest::newRow("no record file, score 0") << QByteArray(kAbsent) << u"0"_s << false;
    QTest::newRow("empty record file") << QByteArray("") << u"1"_s << true;
    // Compared as text "9" would beat "12"; compared as numbers it does not.
    QTest::newRow("higher record") << QByteArray("12\r\n") << u"9"_s << false;
    QTest::newRow("lower record") << QByteArray("12\r\n") << u"13"_s << true;
    QTest::newRow("equal record") << QByteArray("7\r\n") << u"7"_s << false;
    QTest::newRow("record that is no number") << QByteArray("abc") << u"1"_s << true;
    // Only the leading number counts, here 7, so the same score leaves the record and its trailing
    // words untouched, while 8 in the next row replaces the whole text.
    QTest::newRow("record with words after it, same score") << QByteArray("7 apples") << u"7"_s << false;
    QTest::newRow("record with words after it, higher score") << QByteArray("7 apples") << u"8"_s << true;
}

void TestRecordFiles::savesOnlyAHigherScore()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, score);
    QFETCH(bool, written);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    // With no score file the name file is left out too, so that the first two rows begin with no
    // record at all.
    const QByteArray storedName = stored == kAbsent ? QByteArray(kAbsent) : QByteArray("Vecchio\r\n");
    QVERIFY(putFile(scoreFile(dir), stored) && putFile(nameFile(dir), storedName));

    QCOMPARE(saveTo(dir, score, u"Nuova"_s), written ? records::SaveResult::Saved : records::SaveResult::Kept);

    if (written) {
        QCOMPARE(readBytes(scoreFile(dir)), score.toLatin1() + "\r\n");
        QCOMPARE(readBytes(nameFile(dir)), QByteArray("Nuova\r\n"));
        // putFile made the old files 0644, which is 0666 less the umask 022. Finding 0664 shows
        // that a save gives the files the shared mode and does not carry over the old one.
        QCOMPARE(modeOf(scoreFile(dir)), mode_t(0664));
        QCOMPARE(modeOf(nameFile(dir)), mode_t(0664));
    } else {
        // With stored absent and score 0 this expects kAbsent: a save that is turned down does not
        // even create the record files, as a load would.
        QCOMPARE(readBytes(scoreFile(dir)), stored);
        QCOMPARE(readBytes(nameFile(dir)), storedName);
    }
    // The temporaries of a save have names ending in ".new". Neither a finished nor a declined
    // save may leave one, nor the journal.
    const QStringList stray = entries(dir).filter(u".new"_s);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u' ')));
    QVERIFY(!QFileInfo::exists(journalFile(dir)));
}

void TestRecordFiles::storesNameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // An empty name still gets its line break, so the name file is never empty after a save.
    QTest::newRow("empty name") << QString() << QByteArray("\r\n");
    QTest::newRow("blanks at both ends kept") << u"  Anna  "_s << QByteArray("  Anna  \r\n");
    // Which bytes a name is stored as is platform::encodeStoredText's table;
    // one of them here, through the store.
    QTest::newRow("UTF-8 where Windows-1252 cannot") << u"Łucja"_s << QByteArray("\xC5\x81ucja\r\n");
}

void TestRecordFiles::storesNameBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';

    // The directory holds no record yet, so any score above 0 is stored and the row depends on the
    // name alone.
    QCOMPARE(saveTo(dir, u"31"_s, name), records::SaveResult::Saved);

    QCOMPARE(readBytes(nameFile(dir)), bytes);
    // Reading back returns the line break as part of the holder. Only the name passed to save
    // comes without it.
    QCOMPARE(loadFrom(dir).holder, name + u"\r\n"_s);
}

void TestRecordFiles::replacesPlantedLinkNotItsTarget_data()
{
    QTest::addColumn<bool>("linkScoreFile");
    QTest::addColumn<QByteArray>("victim");

    // A higher "score" behind the link must not stop the save either.
    QTest::newRow("score file links to a file") << true << QByteArray("999\r\n");
    QTest::newRow("name file links to a file") << false << QByteArray("secret\n");
    QTest::newRow("score file links to nothing yet") << true << QByteArray(kAbsent);
}

void TestRecordFiles::replacesPlantedLinkNotItsTarget()
{
    QFETCH(bool, linkScoreFile);
    QFETCH(QByteArray, victim);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u"/records/"_s;
    const QString victimPath = tmp.filePath(u"victim"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(victimPath, victim));
    // The other file of the pair is a real one. In the second row it is the score file with 5,
    // which 40 beats; in the others the score is the link, and what is behind it must count for
    // nothing.
    QVERIFY(putFile(linkScoreFile ? nameFile(dir) : scoreFile(dir), "5\r\n"));
    QVERIFY(makeLink(victimPath, linkScoreFile ? scoreFile(dir) : nameFile(dir)));

    QCOMPARE(saveTo(dir, u"40"_s, u"Ada"_s), records::SaveResult::Saved);

    QCOMPARE(readBytes(victimPath), victim);
    // Being a regular file, and not a link to one, shows that a new file took the name.
    QVERIFY(isRegularFile(scoreFile(dir)));
    QVERIFY(isRegularFile(nameFile(dir)));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("40\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Ada\r\n"));
}

// Entries a save cannot take the place of; none of them may cost the old
// record, and the score must not be replaced without its holder's name.
void TestRecordFiles::refusesWhatItCannotReplace_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("asLink");
    QTest::addColumn<int>("error");

    QTest::newRow("lock file is a link") << QString::fromUtf16(records::kLockFileName) << true << ELOOP;
    QTest::newRow("score file is a directory") << QString::fromUtf16(records::kScoreFileName) << false << EISDIR;
    QTest::newRow("name file is a directory") << QString::fromUtf16(records::kNameFileName) << false << EISDIR;
}

void TestRecordFiles::refusesWhatItCannotReplace()
{
    QFETCH(QString, blocked);
    QFETCH(bool, asLink);
    QFETCH(int, error);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u"/records/"_s;
    const QString victimPath = tmp.filePath(u"victim"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    // The right-hand side covers the lock file, which nothing has made yet: having nothing to
    // remove is fine, but failing to remove an existing entry is not.
    QVERIFY(QFile::remove(dir + blocked) || !QFileInfo::exists(dir + blocked));
    // The victim is never created in this test, so the link made here dangles.
    QVERIFY(asLink ? makeLink(victimPath, dir + blocked) : QDir().mkdir(dir + blocked));

    try {
        saveTo(dir, u"40"_s, u"Ada"_s);
        QFAIL("no error");
    } catch (const RuntimeError &failure) {
        QCOMPARE(failure.kind(), RuntimeError::Kind::File);
        QCOMPARE(failure.subject(), dir + blocked);
        QCOMPARE(failure.reason(), systemReason(error));
    }
    // Opening the lock file through the link would have created the victim.
    QCOMPARE(readBytes(victimPath), QByteArray(kAbsent));
    // The blocked name is skipped because it no longer holds the planted bytes. With the name file
    // blocked, this is what shows that the score was not replaced on its own.
    for (const QString &path : {scoreFile(dir), nameFile(dir)})
        if (path != dir + blocked)
            QCOMPARE(readBytes(path), path == scoreFile(dir) ? QByteArray("10\r\n") : QByteArray("Dieci\r\n"));
    const QStringList stray = entries(dir).filter(u".new"_s);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u' ')));
}

void TestRecordFiles::failedSaveReleasesLock()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), "10\r\n"));

    // "many" is no number, so save throws and does not store it.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, saveTo(dir, u"many"_s, u"Ada"_s));

    HeldLock other(dir);
    // flock conflicts between two open descriptions even inside one process, so a lock left behind
    // by the save would be noticed here. LOCK_NB turns that into a failure at once and not an
    // endless wait.
    QVERIFY(other.take(LOCK_EX | LOCK_NB));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
}

// Run by the unprivileged player, who owns the directory and its files.
void TestRecordFiles::deniedSaveKeepsOldRecord_data()
{
    QTest::addColumn<uint>("dirMode");
    QTest::addColumn<uint>("scoreMode");
    QTest::addColumn<uint>("nameMode");
    QTest::addColumn<bool>("lockFileMade");
    QTest::addColumn<QString>("failingFile");

    // Renaming a new file over an old one needs write permission on the directory only, and the
    // player has it here. The refusal must therefore come from the read-only mode of the file
    // itself.
    QTest::newRow("score file read-only")
        << 0775u << 0444u << 0664u << true << QString::fromUtf16(records::kScoreFileName);
    QTest::newRow("name file read-only")
        << 0775u << 0664u << 0444u << true << QString::fromUtf16(records::kNameFileName);
}

void TestRecordFiles::deniedSaveKeepsOldRecord()
{
    QFETCH(uint, dirMode);
    QFETCH(uint, scoreMode);
    QFETCH(uint, nameMode);
    QFETCH(bool, lockFileMade);
    QFETCH(QString, failingFile);
    PlayerArea area;
    QVERIFY(area.isValid());
    const QString dir = area.path(u"records/"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    QStringList owned{dir, scoreFile(dir), nameFile(dir)};
    if (lockFileMade) {
        QVERIFY(putFile(lockFile(dir), ""));
        QVERIFY(setMode(lockFile(dir), 0664));
        owned << lockFile(dir);
    }
    for (const QString &path : owned)
        QVERIFY(giveToPlayer(path));
    // The modes come last: a file already set to 0444 could not be filled by putFile without root,
    // and a closed directory would take no files.
    QVERIFY(setMode(scoreFile(dir), scoreMode) && setMode(nameFile(dir), nameMode));
    QVERIFY(setMode(dir, dirMode));
    const auto restore = qScopeGuard([&] { setMode(dir, 0775); });
    // Taken after all preparation, so any later difference is the doing of the save.
    const QStringList before = entries(dir);

    const ToolRun run = runTool(asPlayer({u"save"_s, dir, u"55"_s, u"Nuovo"_s}));

    QCOMPARE(run.exitCode, 2);
    // "ready" comes first, so the tool had started its save in the ordinary way before it failed;
    // then the error, the file and the reason each have a line.
    QCOMPARE(run.lines, (QStringList{u"ready"_s, u"error"_s, dir + failingFile, systemReason(EACCES)}));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Dieci\r\n"));
    // A refused save leaves no journal or temporary behind, even where the directory would have
    // taken one.
    QCOMPARE(entries(dir), before);
}

// Beyond the file size limit a write fails as on a full disk: the journal,
// which holds both new files, cannot be written, and nothing has changed.
void TestRecordFiles::failedWriteKeepsOldRecord_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failingFile");

    // The limit is 8 bytes, and the journal's first line, "quorvella journal 1" with its break,
    // already takes 20. Both rows therefore stop at the journal, whichever of the two texts is the
    // longer.
    QTest::newRow("score does not fit") << u"1234567890"_s << u"Al"_s
                                        << QString::fromUtf16(records::kJournalFileName);
    QTest::newRow("name does not fit") << u"12"_s << u"Annamaria Bellini"_s
                                       << QString::fromUtf16(records::kJournalFileName);
}

void TestRecordFiles::failedWriteKeepsOldRecord()
{
    QFETCH(QString, score);
    QFETCH(QString, name);
    QFETCH(QString, failingFile);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    // The lock file is made beforehand so that the listing before and after can be equal.
    QVERIFY(putFile(lockFile(dir), ""));
    const QStringList before = entries(dir);

    const ToolRun run = runTool({u"--file-size-limit"_s, u"8"_s, u"save"_s, dir, score, name});

    QCOMPARE(run.exitCode, 2);
    // EFBIG is the system's error for a write past the file size limit.
    QCOMPARE(run.lines, (QStringList{u"ready"_s, u"error"_s, dir + failingFile, systemReason(EFBIG)}));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Dieci\r\n"));
    QCOMPARE(entries(dir), before);
}

// What stops the second rename in real life, without any injection: each
// must leave the whole old pair, reported as an error. As root: an
// append-only file, read-only files; as the unprivileged player: a sticky
// shared directory where another player owns the name file.
void TestRecordFiles::realCausesKeepTheOldPair_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("failingFile");
    QTest::addColumn<int>("error");

    // The system lets nobody, root included, rename over an append-only file, whatever its mode
    // bits say.
    QTest::newRow("name file append-only, as root") << u"append-only"_s << QString::fromUtf16(records::kNameFileName) << EPERM;
    QTest::newRow("score file append-only, as root") << u"append-only"_s << QString::fromUtf16(records::kScoreFileName) << EPERM;
    // Both files are refused, and the error names the score file, the first of the pair. The
    // permission check of the system does not stop root, so this rests on the mode bits, for which
    // readOnlyIsDecidedByTheModeBits has the rules.
    QTest::newRow("both files read-only, as root") << u"read-only"_s << QString::fromUtf16(records::kScoreFileName) << EACCES;
    QTest::newRow("sticky directory, another player owns the name file")
        << u"sticky"_s << QString::fromUtf16(records::kNameFileName) << EPERM;
}

void TestRecordFiles::realCausesKeepTheOldPair()
{
    QFETCH(QString, cause);
    QFETCH(QString, failingFile);
    QFETCH(int, error);
    if (::geteuid() != 0)
        QSKIP("needs root, for chattr, chown and root's own way past permissions");
    PlayerArea area;
    QVERIFY(area.isValid());
    const QString dir = area.path(u"records/"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    QStringList args{u"save"_s, dir, u"60"_s, u"Bruno"_s};
    // An append-only file cannot be deleted, so the attribute has to go before area removes its
    // directory. The command also runs for the other causes, where the attribute was never set,
    // and its result is not looked at.
    const auto undo = qScopeGuard([&] {
        QProcess::execute(u"chattr"_s, {u"-a"_s, scoreFile(dir), nameFile(dir)});
        setMode(dir, 0755);
    });
    if (cause == u"append-only"_s) {
        // chattr fails where the file system has no such attribute or the program is missing; the
        // row is then skipped, not failed.
        if (QProcess::execute(u"chattr"_s, {u"+a"_s, dir + failingFile}) != 0)
            QSKIP("chattr +a is not supported on this file system");
    } else if (cause == u"read-only"_s) {
        QVERIFY(setMode(scoreFile(dir), 0444) && setMode(nameFile(dir), 0444));
    } else {
        constexpr uid_t kOtherPlayer = 4242;
        const QByteArray native = QFile::encodeName(dir);
        // 03775 is setgid, sticky and 0775. Through the group the player may create files here,
        // but the sticky bit lets only a file's owner, the directory's owner or root rename over
        // or delete it, and the directory belongs to root.
        QVERIFY(::chown(native.constData(), 0, kPlayerId) == 0 && setMode(dir, 03775));
        QVERIFY(giveToPlayer(scoreFile(dir)) && setMode(scoreFile(dir), 0664));
        QVERIFY(::chown(QFile::encodeName(nameFile(dir)).constData(), kOtherPlayer, kPlayerId) == 0);
        // The player could write to this file through the group, so it is the rename alone that
        // the sticky directory forbids.
        QVERIFY(setMode(nameFile(dir), 0664));
        args = asPlayer(args);
    }

    const ToolRun run = runTool(args);

    // Compared before the exit code, because on a failure the lines tell more.
    QCOMPARE(run.lines, (QStringList{u"ready"_s, u"error"_s, dir + failingFile, systemReason(error)}));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("50\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Anna\r\n"));
    QVERIFY(!QFileInfo::exists(journalFile(dir)));
    // Of all names with "tavrec6." in them, the second filter keeps those with a leading dot. That
    // takes in temporaries such as ".tavrec6.txt.new" and ".ntavrec6.txt.new", so only the lock
    // file may remain.
    const QStringList left = entries(dir).filter(u"tavrec6."_s).filter(QRegularExpression(u"^\\."_s));
    QCOMPARE(left, QStringList{QString::fromUtf16(records::kLockFileName)});
    if (cause == u"read-only"_s) {
        // The save may not have loosened the read-only mode on the way to its refusal.
        QCOMPARE(modeOf(scoreFile(dir)), mode_t(0444));
        QCOMPARE(modeOf(nameFile(dir)), mode_t(0444));
    }
}

void TestRecordFiles::readOnlyIsDecidedByTheModeBits_data()
{
    using records::WriterClass;
    QTest::addColumn<uint>("mode");
    QTest::addColumn<WriterClass>("writer");
    QTest::addColumn<bool>("writable");

    // For root any write bit will do: 0644 and 0464 pass, and only 0444, with none at all, counts
    // as read-only.
    QTest::newRow("root, no write bit at all") << 0444u << WriterClass::Root << false;
    QTest::newRow("root, the owner's write bit") << 0644u << WriterClass::Root << true;
    QTest::newRow("root, only the group's") << 0464u << WriterClass::Root << true;
    QTest::newRow("owner with write") << 0644u << WriterClass::Owner << true;
    // The first class that fits decides. The owner of a 0464 file is refused although the group
    // may write, just as a group member is refused by 0646 although others may.
    QTest::newRow("owner without, group with") << 0464u << WriterClass::Owner << false;
    QTest::newRow("group with write") << 0664u << WriterClass::Group << true;
    QTest::newRow("group without, others with") << 0646u << WriterClass::Group << false;
    QTest::newRow("others with write") << 0646u << WriterClass::Other << true;
    QTest::newRow("others without") << 0664u << WriterClass::Other << false;
}

void TestRecordFiles::readOnlyIsDecidedByTheModeBits()
{
    QFETCH(uint, mode);
    QFETCH(records::WriterClass, writer);
    QFETCH(bool, writable);
    QCOMPARE(records::modeLetsWrite(mode_t(mode), writer), writable);
}

void TestRecordFiles::onlyAStrictlyHigherScoreBeatsTheRecord_data()
{
    // These are the same comparisons as in savesOnlyAHigherScore, made on the function alone, so a
    // failure here points to the reading of the numbers and not to the files.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("score");
    QTest::addColumn<bool>("beats");
    QTest::newRow("no record yet, score 0") << u""_s << u"0"_s << false;
    QTest::newRow("no record yet, score 1") << u""_s << u"1"_s << true;
    // The record is passed as it was read from the file, with its line break, which must not
    // disturb the number.
    QTest::newRow("12 with its line break against 9 (numbers, not text)") << u"12\r\n"_s << u"9"_s << false;
    QTest::newRow("12 against 13") << u"12\r\n"_s << u"13"_s << true;
    QTest::newRow("equal scores keep the old record") << u"7\r\n"_s << u"7"_s << false;
    QTest::newRow("a record that is no number counts 0") << u"abc"_s << u"1"_s << true;
    QTest::newRow("a number followed by text counts as the number") << u"7 apples"_s << u"7"_s << false;
    QTest::newRow("a number followed by text, beaten") << u"7 apples"_s << u"8"_s << true;
}

void TestRecordFiles::onlyAStrictlyHigherScoreBeatsTheRecord()
{
    QFETCH(QString, record);
    QFETCH(QString, score);
    QFETCH(bool, beats);
    QCOMPARE(records::beatsRecord(record, score), beats);
}

// A whole journal as the game writes it: magic, each file's length and
// bytes, and the SHA-256 of all that, in hex, on a line of its own.
QByteArray journalOf(const QByteArray &score, const QByteArray &name)
{
    // The lengths count bytes and include each line break: for "60\r\n" and "Bruno\r\n" the part
    // after the first line is "4\n60\r\n7\nBruno\r\n". The bytes follow directly after each length
    // line, so a line break inside them cannot be taken for the end.
    const QByteArray body = "quorvella journal 1\n" + QByteArray::number(score.size()) + '\n' + score
                            + QByteArray::number(name.size()) + '\n' + name;
    // The checksum covers everything before it, and its line is 64 hex digits and a line feed.
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + '\n';
}

// A journal (or a commit of the previous version) torn, broken on disk or
// planted as something else: never committed, so start-up removes it and
// reads the files; it never puts a file of its choosing anywhere.
void TestRecordFiles::brokenJournalsCountAsNeverCommitted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    const QString journal = QString::fromUtf16(records::kJournalFileName);
    const QString commit = QString::fromUtf16(records::kCommitFileName);
    // 99 is above the 50 stored in the files, so a journal wrongly obeyed would show in the
    // record.
    const QByteArray whole = journalOf("99\r\n", "Evil\r\n");

    QTest::newRow("journal of garbage") << journal << QByteArray("no journal at all") << u"file"_s;
    // The last line has 65 bytes, so cutting 20 leaves the score and name whole and 45 digits of
    // the checksum. A cut like this can only be noticed by the checksum.
    QTest::newRow("journal torn before its checksum") << journal << whole.left(whole.size() - 20) << u"file"_s;
    QTest::newRow("journal with one byte changed")
        << journal << QByteArray(whole).replace("99", "98") << u"file"_s;
    QTest::newRow("journal empty") << journal << QByteArray() << u"file"_s;
    QTest::newRow("journal a link") << journal << QByteArray() << u"link"_s;
    // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a plain
    // open would hang the test.
    QTest::newRow("journal a FIFO") << journal << QByteArray() << u"fifo"_s;
    QTest::newRow("previous commit of garbage") << commit << QByteArray("no commit at all") << u"file"_s;
    // The second line of such a commit names the backup to be removed. "../victim" would lead out
    // of the record directory to the planted file.
    QTest::newRow("previous commit with a backup outside the directory")
        << commit << QByteArray("quorvella commit 1\n../victim\n4\n99\r\n5\nEvil\r\n") << u"file"_s;
    // The first length says 400, while only 4 bytes follow, so reading must be checked against the
    // end of the file.
    QTest::newRow("previous commit with lengths beyond the file")
        << commit << QByteArray("quorvella commit 1\n\n400\n99\r\n") << u"file"_s;
    QTest::newRow("previous commit a link") << commit << QByteArray() << u"link"_s;
}

void TestRecordFiles::brokenJournalsCountAsNeverCommitted()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u"/records/"_s;
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(tmp.filePath(u"victim"_s), "secret\n"));
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    const QString path = dir + file;
    // The link goes to the victim, so that a read or write through it would show in the victim's
    // bytes.
    if (kind == u"file"_s)
        QVERIFY(putFile(path, bytes));
    else if (kind == u"link"_s)
        QVERIFY(makeLink(tmp.filePath(u"victim"_s), path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0664), 0);

    const records::StoredRecord shown = loadFrom(dir);

    QCOMPARE(shown.score, u"50\r\n"_s);
    QCOMPARE(shown.holder, u"Anna\r\n"_s);
    // exists() follows links and is false for a dangling one, so the second test is needed to be
    // sure that no link is left.
    QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
    // The victim may be neither changed nor removed, whether it was reached through a link or
    // through a backup name.
    QCOMPARE(readBytes(tmp.filePath(u"victim"_s)), QByteArray("secret\n"));
    // The removed journal must not stand in the way of the next save either.
    QCOMPARE(saveTo(dir, u"60"_s, u"Bruno"_s), records::SaveResult::Saved);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("60\r\n"));
}

// A whole journal of this player's game is the record; a commit the
// previous version left pending is finished the same way after an upgrade,
// its backup removed. One as writable as the record files themselves (the
// one mode exFAT gives every file; the previous version's 0664) lets nobody
// in who could not write the record already. Readers show the committed
// pair even while another copy holds the lock and nothing can be finished;
// the next one to take the lock puts it in the files.
void TestRecordFiles::committedJournalsAreFinished_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<uint>("mode"); // of the journal and the record files; 0 as made
    const QString journal = QString::fromUtf16(records::kJournalFileName);
    const QString commit = QString::fromUtf16(records::kCommitFileName);

    QTest::newRow("a journal") << journal << journalOf("60\r\n", "Bruno\r\n") << QString() << 0u;
    QTest::newRow("a journal with an empty name") << journal << journalOf("60\r\n", "\r\n") << QString() << 0u;
    QTest::newRow("a journal writable by all, as the record files are")
        << journal << journalOf("60\r\n", "Bruno\r\n") << QString() << 0666u;
    // This older form starts with its own line and the name of a backup, then has lengths and
    // bytes as a journal does, and no checksum. The backup line may be empty, as in the next two
    // rows.
    QTest::newRow("a previous version's commit and its backup")
        << commit << QByteArray("quorvella commit 1\n.tavrec6.txt.old-1f\n4\n60\r\n7\nBruno\r\n")
        << u".tavrec6.txt.old-1f"_s << 0u;
    QTest::newRow("a previous version's commit made with no score file")
        << commit << QByteArray("quorvella commit 1\n\n4\n60\r\n7\nBruno\r\n") << QString() << 0u;
    QTest::newRow("a previous version's commit, group-writable as the record files are")
        << commit << QByteArray("quorvella commit 1\n\n4\n60\r\n7\nBruno\r\n") << QString() << 0664u;
}

void TestRecordFiles::committedJournalsAreFinished()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, backup);
    QFETCH(uint, mode);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    QVERIFY(putFile(dir + file, bytes));
    // The mode goes to all three files, so the journal is exactly as writable as the record files.
    // One more writable than they are is refused in filesOfAnotherAreNeverObeyed.
    if (mode)
        for (const QString &path : {scoreFile(dir), nameFile(dir), dir + file})
            QVERIFY(setMode(path, mode));
    // The backup holds the old score. It must be gone at the end, while its contents must not come
    // back as the record.
    if (!backup.isEmpty())
        QVERIFY(putFile(dir + backup, "50\r\n"));
    // One row stores an empty name, which is just a line break; the others all hold "Bruno".
    const QString holder = bytes.contains("Bruno") ? u"Bruno\r\n"_s : u"\r\n"_s;
    {
        // While this lock is held, a load has to take the record from the journal in memory: it
        // shows 60, yet the score file still holds 50. The end of the block closes the lock file,
        // which lets the next load finish the work.
        HeldLock other(dir);
        QVERIFY(other.take());
        const records::StoredRecord shown = loadFrom(dir);
        QCOMPARE(shown.score, u"60\r\n"_s);
        QCOMPARE(shown.holder, holder);
        QCOMPARE(readBytes(scoreFile(dir)), QByteArray("50\r\n"));
    }

    // Nothing changed on disk since the block except the lock, so any difference in the files
    // comes from this load.
    const records::StoredRecord shown = loadFrom(dir);

    QCOMPARE(shown.score, u"60\r\n"_s);
    QCOMPARE(shown.holder, holder);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("60\r\n"));
    QCOMPARE(QString::fromLatin1(readBytes(nameFile(dir))), holder);
    // The full listing shows that the journal or commit and its backup are gone. The lock file was
    // made by HeldLock and stays.
    QCOMPARE(entries(dir), (QStringList{QString::fromUtf16(records::kLockFileName),
                                        QString::fromUtf16(records::kNameFileName),
                                        QString::fromUtf16(records::kScoreFileName)}));
}

// A file at a fixed name that this player's game did not make, or that
// others may have written, is never obeyed: a journal or a previous
// version's commit is never shown as the record nor rolled forward, and a
// temporary stops the save before its decision rather than after it. A
// save removes what it can to make its own; where it may not (a sticky
// directory, another user's file) it fails naming the file, and the record
// stands. Another user's files need root, to be made; the player's save in
// the sticky directory runs as the unprivileged account.
void TestRecordFiles::filesOfAnotherAreNeverObeyed_data()
{
    // A name here may be the journal, the older commit or one of the three temporaries, each a
    // fixed name that someone else could occupy first.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("how"); // another user's; writable by the group; a second name
    QTest::addColumn<bool>("sticky"); // the player saves in a sticky directory
    const QString journal = QString::fromUtf16(records::kJournalFileName);
    const QString commit = QString::fromUtf16(records::kCommitFileName);

    QTest::newRow("another user's journal, removed by root's save") << journal << u"other"_s << false;
    QTest::newRow("another user's journal in a sticky directory") << journal << u"other"_s << true;
    QTest::newRow("another user's previous-version commit in a sticky directory")
        << commit << u"other"_s << true;
    QTest::newRow("another user's journal temporary in a sticky directory")
        << journal + u".new"_s << u"other"_s << true;
    QTest::newRow("another user's score temporary in a sticky directory")
        << u".tavrec6.txt.new"_s << u"other"_s << true;
    QTest::newRow("another user's name temporary in a sticky directory")
        << u".ntavrec6.txt.new"_s << u"other"_s << true;
    QTest::newRow("this player's journal, writable by the group, the record files not")
        << journal << u"group-writable"_s << false;
    QTest::newRow("this player's journal with a second name") << journal << u"linked"_s << false;
}

void TestRecordFiles::filesOfAnotherAreNeverObeyed()
{
    QFETCH(QString, file);
    QFETCH(QString, how);
    QFETCH(bool, sticky);
    // Only rows with another owner need root. Every sticky row is one of them, so the chown calls
    // further down are covered as well.
    if (how == u"other"_s && ::geteuid() != 0)
        QSKIP("needs root, for chown");
    constexpr uid_t kOtherPlayer = 4242;
    PlayerArea area;
    QVERIFY(area.isValid());
    const QString dir = area.path(u"records/"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    // 0644 gives the group no write access to the record, so a journal at 0664 is open to more
    // people than the record is.
    QVERIFY(setMode(scoreFile(dir), 0644) && setMode(nameFile(dir), 0644));
    const QString planted = dir + file;
    // Both forms carry the right lengths, 7 for "99999\r\n" and 8 for "Hacker\r\n", so they are
    // refused for whose they are or who can write them, not for their form. A score of 99999 would
    // be plain to see if it were obeyed.
    const QByteArray plant = file == QString::fromUtf16(records::kCommitFileName)
                                 ? QByteArray("quorvella commit 1\n\n7\n99999\r\n8\nHacker\r\n")
                                 : journalOf("99999\r\n", "Hacker\r\n");
    QVERIFY(putFile(planted, plant) && setMode(planted, 0644));
    const QByteArray native = QFile::encodeName(planted);
    if (how == u"other"_s)
        QCOMPARE(::chown(native.constData(), kOtherPlayer, kOtherPlayer), 0);
    else if (how == u"group-writable"_s)
        QVERIFY(setMode(planted, 0664));
    else
        QCOMPARE(::link(native.constData(), QFile::encodeName(area.path(u"elsewhere"_s)).constData()), 0);
    QStringList show{u"show"_s, dir};
    QStringList save{u"save"_s, dir, u"60"_s, u"Bruno"_s};
    // As root owns the directory and it is sticky, the player may add files but not remove the
    // planted one. The record files are the player's own, so nothing else stops the save.
    if (sticky) {
        QCOMPARE(::chown(QFile::encodeName(dir).constData(), 0, kPlayerId), 0);
        QVERIFY(setMode(dir, 03775));
        for (const QString &path : {scoreFile(dir), nameFile(dir)})
            QVERIFY(giveToPlayer(path) && setMode(path, 0664));
        show = asPlayer(show);
        save = asPlayer(save);
    }
    // The tool prints the line break in percent form, "%0D%0A", which keeps each value on one
    // output line.
    const QStringList oldRecord{u"record"_s, u"50%0D%0A"_s, u"Anna%0D%0A"_s};
    const bool aTemporary = file.endsWith(u".new"_s);

    QCOMPARE(runTool(show).lines, oldRecord);
    // A show leaves the other file where it is, unlike a broken journal of one's own, which a load
    // removes.
    QCOMPARE(readBytes(planted), plant);
    const ToolRun saved = runTool(save);

    if (sticky) {
        // The error names the planted file and gives a reason of the store's own, not one of the
        // system's texts.
        QCOMPARE(saved.lines, (QStringList{u"ready"_s, u"error"_s, planted,
                                           QString::fromUtf16(records::kAnotherUsersFile)}));
        QCOMPARE(readBytes(planted), plant);
        QCOMPARE(runTool(show).lines, oldRecord);
        QCOMPARE(filesOf(dir), QByteArray("50\r\nAnna\r\n"));
        // A temporary that cannot be removed must stop the save before the journal is written. A
        // journal left here would be a committed record, although the save had reported an error.
        if (aTemporary)
            QCOMPARE(readBytes(journalFile(dir)), QByteArray(kAbsent));
        return;
    }
    QCOMPARE(saved.lines, (QStringList{u"ready"_s, u"saved"_s}));
    // The save was able to remove the planted file. It compared 60 with the 50 in the record files
    // and not with 99999, or it would have answered "kept".
    QCOMPARE(readBytes(planted), QByteArray(kAbsent));
    QCOMPARE(filesOf(dir), QByteArray("60\r\nBruno\r\n"));
}

// A save whose lock file was removed after its commit (another player may
// remove it in a shared directory) lost its turn: another copy that made a
// lock file anew and took it may have finished this journal and committed a
// newer, higher record. The first stops rolling forward (its own commit was
// finished by the other, or stands for the next to finish) and still says
// "saved": its record was committed. What other copies do meanwhile runs
// between its commit and its roll forward.
void TestRecordFiles::aSaveThatLostItsLockPutsNothingOverANewerRecord_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QByteArray>("filesAfter");
    QTest::addColumn<QByteArray>("journalAfter");
    QTest::addColumn<QByteArray>("shownAtLast");

    // The other copy finishes completely, so its pair is in the files and no journal is left.
    QTest::newRow("another copy stores 90 whole")
        << u"save"_s << QByteArray("90\r\nSecondo\r\n") << QByteArray(kAbsent) << QByteArray("90\r\nSecondo\r\n");
    // The other copy has committed but not yet touched the files. The first save must leave both
    // the old pair and the journal for 90 alone.
    QTest::newRow("another copy commits 90 and holds its lock")
        << u"commit"_s << QByteArray("50\r\nAnna\r\n") << journalOf("90\r\n", "Secondo\r\n")
        << QByteArray("90\r\nSecondo\r\n");
    // Only the lock file vanished. The first save stops all the same, and its journal for 80 stays
    // until a later load finishes it.
    QTest::newRow("nobody takes the lock")
        << u"nothing"_s << QByteArray("50\r\nAnna\r\n") << journalOf("80\r\n", "Primo\r\n")
        << QByteArray("80\r\nPrimo\r\n");
}

void TestRecordFiles::aSaveThatLostItsLockPutsNothingOverANewerRecord()
{
    QFETCH(QString, meanwhile);
    QFETCH(QByteArray, filesAfter);
    QFETCH(QByteArray, journalAfter);
    QFETCH(QByteArray, shownAtLast);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    // Lives outside the lambda so that the other copy's lock is still held when the first save
    // goes on and while its results are compared.
    std::unique_ptr<HeldLock> othersLock;
    // Handed to the store below, which runs it after its commit. The checks inside return from the
    // lambda only, so after a failure the save still runs to its end.
    const auto otherCopies = [&] {
        // The first save keeps its lock on the removed file, but that file no longer has a name. A
        // lock file made anew is a different file, so a second lock on it is granted at once and
        // does not wait for the first.
        QVERIFY(QFile::remove(lockFile(dir)));
        if (meanwhile == u"save"_s) {
            // A whole save running inside the first one. It could not finish if it had to wait for
            // the lock of the outer save.
            QCOMPARE(saveTo(dir, u"90"_s, u"Secondo"_s), records::SaveResult::Saved);
        } else if (meanwhile == u"commit"_s) {
            othersLock = std::make_unique<HeldLock>(dir);
            QVERIFY(othersLock->take());
            // Stands for the other copy finishing the journal for 80 and committing its own; here
            // the result is put in place by hand.
            QVERIFY(QFile::remove(journalFile(dir)));
            QVERIFY(putFile(journalFile(dir), journalOf("90\r\n", "Secondo\r\n")));
        }
    };
    // A local of its own, declared before the store that is made from it, so that it is destroyed
    // after it.
    FixedRecordDirectory directory(dir);
    records::FileRecordStore first(directory, {}, otherCopies);

    QCOMPARE(first.save(u"80"_s, u"Primo"_s), records::SaveResult::Saved);

    QCOMPARE(filesOf(dir), filesAfter);
    QCOMPARE(readBytes(journalFile(dir)), journalAfter);
    // The lock must be free for the next load to put a pending journal into the files; with it
    // held, that load could only show the record.
    othersLock.reset();
    const records::StoredRecord shown = loadFrom(dir);
    QCOMPARE((shown.score + shown.holder).toLatin1(), shownAtLast);
    QCOMPARE(filesOf(dir), shownAtLast);
}

// Where the directory takes no new files (0555, as the player who owns the
// files; immutable, as root) but the files are writable, the record is
// written over the files themselves; a score file with a second name is
// not written through it.
void TestRecordFiles::aDirectoryThatTakesNoNewFilesIsWrittenInPlace_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("lockFileMade");
    QTest::addColumn<QString>("refusal"); // what goes wrong instead: "" for none

    QTest::newRow("read-only directory, lock file made before") << u"mode"_s << true << QString();
    // With no lock file and none to be created, the save must still go through, and the unchanged
    // listing below shows that it made none.
    QTest::newRow("read-only directory, no lock file yet") << u"mode"_s << false << QString();
    QTest::newRow("immutable directory, as root") << u"immutable"_s << true << QString();
    QTest::newRow("read-only directory, the score file has a second name") << u"mode"_s << true << u"link"_s;
    // The score is written, the name does not fit: the score goes back to its holder.
    QTest::newRow("read-only directory, the name does not fit") << u"mode"_s << true << u"full"_s;
}

void TestRecordFiles::aDirectoryThatTakesNoNewFilesIsWrittenInPlace()
{
    QFETCH(QString, cause);
    QFETCH(bool, lockFileMade);
    QFETCH(QString, refusal);
    if (cause == u"immutable"_s && ::geteuid() != 0)
        QSKIP("needs root, for chattr");
    PlayerArea area;
    QVERIFY(area.isValid());
    const QString dir = area.path(u"records/"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(scoreFile(dir), "100\r\n") && putFile(nameFile(dir), "Centomila\r\n"));
    QStringList owned{dir, scoreFile(dir), nameFile(dir)};
    if (lockFileMade) {
        QVERIFY(putFile(lockFile(dir), "") && setMode(lockFile(dir), 0664));
        owned << lockFile(dir);
    }
    // Links, lock file and owners all come before the directory is closed, because a closed
    // directory takes no further entry.
    if (refusal == u"link"_s)
        QCOMPARE(::link(QFile::encodeName(scoreFile(dir)).constData(),
                        QFile::encodeName(area.path(u"elsewhere"_s)).constData()), 0);
    for (const QString &path : owned)
        QVERIFY(giveToPlayer(path));
    QStringList args{u"save"_s, dir, u"200"_s, u"Nuovo"_s};
    if (refusal == u"full"_s)
        args = QStringList{u"--file-size-limit"_s, u"8"_s, u"save"_s, dir, u"200"_s, u"Annamaria Bellini"_s};
    // An immutable directory, or one without write permission, would keep its contents from being
    // removed. Both are undone whatever the cause was; a chattr without effect is ignored.
    const auto restore = qScopeGuard([&] {
        QProcess::execute(u"chattr"_s, {u"-i"_s, dir});
        setMode(dir, 0775);
    });
    if (cause == u"mode"_s) {
        QVERIFY(setMode(dir, 0555));
        // Root would not be stopped by the mode 0555, so this case runs as the player. The
        // immutable attribute does stop root, so that case keeps its arguments.
        args = asPlayer(args);
    } else if (QProcess::execute(u"chattr"_s, {u"+i"_s, dir}) != 0) {
        QSKIP("chattr +i is not supported on this file system");
    }
    const QStringList before = entries(dir);

    const ToolRun run = runTool(args);

    // Holds for the refusals too: no lock file, journal or temporary may turn up in a directory
    // that takes none.
    QCOMPARE(entries(dir), before);
    if (refusal.isEmpty()) {
        QCOMPARE(run.lines, (QStringList{u"ready"_s, u"saved"_s}));
        QCOMPARE(readBytes(scoreFile(dir)), QByteArray("200\r\n"));
        // The new text is shorter, 7 bytes over 11, so the file has to be cut to length: writing
        // over "Centomila\r\n" alone would leave "la\r\n" at the end.
        QCOMPARE(readBytes(nameFile(dir)), QByteArray("Nuovo\r\n"));
        return;
    }
    // EMLINK tells of the score file's second name and comes before any write. EFBIG names the
    // file that did not fit, the name file.
    const QStringList expected = refusal == u"link"_s
                                     ? QStringList{u"ready"_s, u"error"_s, scoreFile(dir), systemReason(EMLINK)}
                                     : QStringList{u"ready"_s, u"error"_s, nameFile(dir), systemReason(EFBIG)};
    QCOMPARE(run.lines, expected);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("100\r\n"));
    // Both names share the same contents, so this shows from the other side that nothing was
    // written in place.
    if (refusal == u"link"_s)
        QCOMPARE(readBytes(area.path(u"elsewhere"_s)), QByteArray("100\r\n"));
}

// A record that cannot be stored is refused at start-up, before the game,
// for root by the mode bits as for anyone else by the system.
void TestRecordFiles::aRecordThatCannotBeStoredIsRefusedAtStartUp_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<uint>("dirMode");
    QTest::addColumn<uint>("scoreMode");
    QTest::addColumn<uint>("nameMode");
    QTest::addColumn<QString>("failingFile");
    const QString score = QString::fromUtf16(records::kScoreFileName);
    const QString name = QString::fromUtf16(records::kNameFileName);

    // The system itself would let root write these files, so the refusal comes from the mode bits.
    QTest::newRow("score file read-only, as root") << true << 0775u << 0444u << 0664u << score;
    QTest::newRow("name file read-only, as root") << true << 0775u << 0664u << 0444u << name;
    QTest::newRow("score file read-only, as the player") << false << 0775u << 0444u << 0664u << score;
    // Neither a new file nor writing in place is possible here. With both files closed, the score
    // file is the one named.
    QTest::newRow("nothing writable, as the player") << false << 0555u << 0444u << 0444u << score;
}

void TestRecordFiles::aRecordThatCannotBeStoredIsRefusedAtStartUp()
{
    QFETCH(bool, asRoot);
    QFETCH(uint, dirMode);
    QFETCH(uint, scoreMode);
    QFETCH(uint, nameMode);
    QFETCH(QString, failingFile);
    if (asRoot && ::geteuid() != 0)
        QSKIP("needs root");
    PlayerArea area;
    QVERIFY(area.isValid());
    const QString dir = area.path(u"records/"_s);
    QVERIFY(QDir().mkdir(dir));
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    for (const QString &path : {dir, scoreFile(dir), nameFile(dir)})
        QVERIFY(giveToPlayer(path));
    // The files are set before the directory, so that the last row can close it once everything
    // inside is in its final state.
    QVERIFY(setMode(scoreFile(dir), scoreMode) && setMode(nameFile(dir), nameMode) && setMode(dir, dirMode));
    const auto restore = qScopeGuard([&] { setMode(dir, 0775); });

    const QStringList show{u"show"_s, dir};
    const ToolRun run = runTool(asRoot ? show : asPlayer(show));

    // There is no "ready" line as in a save: the record is turned down before anything is shown,
    // and the error comes first.
    QCOMPARE(run.lines, (QStringList{u"error"_s, dir + failingFile, systemReason(EACCES)}));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
    // A refusal may not open up the file either.
    QCOMPARE(modeOf(scoreFile(dir)), mode_t(scoreMode));
}

void TestRecordFiles::saveWaitsForTheLock()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    // Made and taken before the tool starts, so the tool can only find the lock held.
    HeldLock other(dir);
    QVERIFY(other.take());

    QProcess save;
    save.start(toolPath(), {u"save"_s, dir, u"20"_s, u"Venti"_s});
    // Waiting for "ready" keeps the start of the process out of the 300 milliseconds measured
    // next. Otherwise a slow start could pass for waiting on the lock.
    QVERIFY(waitForLine(save, "ready"));
    // Still running after this time and with the file unchanged, the save is held up and has
    // neither given up nor written without the lock.
    QVERIFY(!save.waitForFinished(300));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));

    other.release();
    QVERIFY(save.waitForFinished(60000));
    QCOMPARE(save.exitCode(), 0);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("20\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Venti\r\n"));
}

// Two copies of the game wait on a lock held here and are let go together;
// whichever order they then take it in, the higher score and its own holder
// must be what stays.
void TestRecordFiles::simultaneousSavesKeepTheHigher()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';

    // The order in which the two get the lock is up to the system, so one round would try just one
    // order.
    for (int round = 0; round < 20; ++round) {
        // Starts each round from 10, since the 30 of the round before would turn both saves down.
        QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
        HeldLock gate(dir);
        QVERIFY(gate.take());
        QProcess lower;
        QProcess higher;
        lower.start(toolPath(), {u"save"_s, dir, u"20"_s, u"Venti"_s});
        higher.start(toolPath(), {u"save"_s, dir, u"30"_s, u"Trenta"_s});
        QVERIFY(waitForLine(lower, "ready") && waitForLine(higher, "ready"));
        QTest::qWait(10); // let both reach the lock
        gate.release();
        QVERIFY(lower.waitForFinished(60000) && higher.waitForFinished(60000));
        QCOMPARE(lower.exitCode(), 0);
        QCOMPARE(higher.exitCode(), 0);
        // "ready" was already read, so the verdict is all that remains. 30 beats both 10 and 20,
        // so this copy must store in either order, while the lower one may say "saved" or "kept".
        QCOMPARE(higher.readAllStandardOutput().trimmed(), QByteArray("saved"));

        QCOMPARE(readBytes(scoreFile(dir)), QByteArray("30\r\n"));
        QCOMPARE(readBytes(nameFile(dir)), QByteArray("Trenta\r\n"));
    }
}

// Forty copies let go at once. A copy may give up on a lock that stays
// taken too long ("busy"); of all the others the highest score must stay,
// with its own holder.
void TestRecordFiles::fortyCopiesAtOnceKeepTheHighest()
{
    constexpr int kCopies = 40;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + u'/';
    QVERIFY(putFile(scoreFile(dir), "0\r\n") && putFile(nameFile(dir), "Nessuno\r\n"));
    HeldLock gate(dir);
    QVERIFY(gate.take());
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int score = 1; score <= kCopies; ++score) {
        copies.push_back(std::make_unique<QProcess>());
        // Score and name carry the same number, so a score stored with the holder of another copy
        // would be noticed.
        copies.back()->start(toolPath(), {u"save"_s, dir, QString::number(score), u"Copia %1"_s.arg(score)});
    }
    // All forty must be up before the lock is let go, or the early ones would be done before the
    // late ones compete.
    for (const auto &copy : copies)
        QVERIFY(waitForLine(*copy, "ready"));
    gate.release();
    int highest = 0;
    for (int score = 1; score <= kCopies; ++score) {
        // The copy with score 1 is at index 0.
        QProcess &copy = *copies[std::size_t(score - 1)];
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitCode(), 0);
        const QByteArray verdict = copy.readAllStandardOutput().trimmed();
        QVERIFY2(verdict == "saved" || verdict == "kept" || verdict == "busy", verdict.constData());
        // The scores rise with the loop, so the last copy not busy has the highest. One that
        // answered "kept" may count as well, for it found a record at least as high: if 38 is kept
        // because 39 is stored, 39 raises the value next.
        if (verdict != "busy")
            highest = score;
    }
    // If all of them had given up there would be nothing to compare, and the old record of 0 would
    // still stand.
    QVERIFY(highest > 0);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray::number(highest) + "\r\n");
    QCOMPARE(readBytes(nameFile(dir)), "Copia " + QByteArray::number(highest) + "\r\n");
}

// Makes a main() with a QCoreApplication, so QProcess works and no display is needed. The moc
// output is included below because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_recordfiles.moc"
