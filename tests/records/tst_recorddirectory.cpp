// Where the record lives: the directory resolved and used by its bytes.

#include "recordscratch.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordtests;
using platform::RuntimeError;

// Checks how the record's directory is chosen and then used. The table-driven cases call the
// resolver in this process with paths under a scratch directory and compare either the directory
// it returns or the error it throws. Write access is judged through a separate tool process,
// because the answer depends on the user it runs as. The last case goes through the environment
// variable and a real store, loading and saving in a directory whose name may not be valid UTF-8.
// Qt Test runs each slot once per row of the matching _data function, so the column names and
// types there must agree with the QFETCH lines.
class TestRecordDirectory : public RecordTest {
    Q_OBJECT

private slots:
    void resolvesDirectory_data();
    void resolvesDirectory();
    void resolutionFailureNamesDirectory_data();
    void resolutionFailureNamesDirectory();
    void machineDirectoryNeedsWriteAccess_data();
    void machineDirectoryNeedsWriteAccess();
    void systemDirectoryHonoursOverride_data();
    void systemDirectoryHonoursOverride();
};

// "@" stands for a fresh temporary directory holding "machine/" and the file
// "file"; nothing else exists in it beforehand.
void TestRecordDirectory::resolvesDirectory_data()
{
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
    // The path already ends in its slash, so adding one blindly would give "//".
    QTest::newRow("override root stays one slash")
        << u"/"_s << u""_s << u""_s << u"@/home"_s << u"/"_s;
    QTest::newRow("writable machine directory")
        << u""_s << u"@/machine"_s << u"@/state"_s << u"@/home"_s << u"@/machine/"_s;
    QTest::newRow("machine directory with its trailing slash")
        << u""_s << u"@/machine/"_s << u"@/state"_s << u"@/home"_s << u"@/machine/"_s;
    // An override or machine directory is used as given, but a state home gets a "quorvella"
    // folder of its own: "@/state" becomes "@/state/quorvella/".
    QTest::newRow("absent machine directory falls back to the state home")
        << u""_s << u"@/nowhere"_s << u"@/state"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    QTest::newRow("machine path naming a file falls back")
        << u""_s << u"@/file"_s << u"@/state"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    QTest::newRow("no machine directory at all")
        << u""_s << u""_s << u"@/state"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    QTest::newRow("state home with its trailing slash")
        << u""_s << u""_s << u"@/state/"_s << u"@/home"_s << u"@/state/quorvella/"_s;
    // An unusable state home counts as none, so the choice moves on to ".local/state" under the
    // home.
    QTest::newRow("relative state home is ignored")
        << u""_s << u""_s << u"relative/state"_s << u"@/home"_s << u"@/home/.local/state/quorvella/"_s;
    QTest::newRow("no state home")
        << u""_s << u""_s << u""_s << u"@/home"_s << u"@/home/.local/state/quorvella/"_s;
    QTest::newRow("home with its trailing slash")
        << u""_s << u""_s << u""_s << u"@/home/"_s << u"@/home/.local/state/quorvella/"_s;
}

void TestRecordDirectory::resolvesDirectory()
{
    QFETCH(QString, overrideDir);
    QFETCH(QString, machineDir);
    QFETCH(QString, stateHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    // Only "machine" and "file" are made here. The override, state and home directories are left
    // absent, so finding the result on disk below shows that the resolver created it.
    QVERIFY(QDir().mkdir(beside(u"machine"_s)));
    QVERIFY(putFile(beside(u"file"_s), "x"));
    // Taken by value because replace() changes the string in place. Paths without "@", such as "/"
    // or "relative/state", pass through unchanged.
    const auto place = [&](QString path) { return path.replace(u'@', scratchRoot()); };

    const auto native = [&](const QString &path) { return QFile::encodeName(place(path)); };
    const QString dir = QFile::decodeName(records::resolveRecordDirectory(native(overrideDir), native(machineDir),
                                                                          native(stateHome), native(home)));

    QCOMPARE(dir, place(expected));
    QVERIFY(QFileInfo(dir).isDir());
    // A relative path would be created under the test's working directory, not the scratch one, so
    // that is where a stray would show.
    QVERIFY(!QFileInfo::exists(u"relative"_s));
}

void TestRecordDirectory::resolutionFailureNamesDirectory_data()
{
    QTest::addColumn<QString>("overrideDir");
    QTest::addColumn<QString>("stateHome");
    QTest::addColumn<QString>("expectedSubject");

    // A regular file stands where a parent directory is needed, so creation fails with ENOTDIR.
    // The error must name the whole directory wanted, trailing slash included, not the component
    // that stopped it.
    QTest::newRow("override below a file") << u"@/file/records"_s << u"@/state"_s << u"@/file/records/"_s;
    QTest::newRow("state home below a file") << u""_s << u"@/file"_s << u"@/file/quorvella/"_s;
}

void TestRecordDirectory::resolutionFailureNamesDirectory()
{
    QFETCH(QString, overrideDir);
    QFETCH(QString, stateHome);
    QFETCH(QString, expectedSubject);
    QVERIFY(putFile(beside(u"file"_s), "x"));
    const auto place = [&](QString path) { return path.replace(u'@', scratchRoot()); };

    try {
        records::resolveRecordDirectory(QFile::encodeName(place(overrideDir)), QByteArray(),
                                        QFile::encodeName(place(stateHome)), QFile::encodeName(scratchRoot()));
        // Without this, a resolver that returned normally would pass, as the checks sit in the
        // catch block.
        QFAIL("no error");
    } catch (const RuntimeError &error) {
        QCOMPARE(error.kind(), RuntimeError::Kind::File);
        QCOMPARE(error.subject(), place(expectedSubject));
        QCOMPARE(error.reason(), systemReason(ENOTDIR));
    }
}

// Root may write anywhere, so the player's access is tried by a process of its own.
void TestRecordDirectory::machineDirectoryNeedsWriteAccess_data()
{
    QTest::addColumn<uint>("machineMode");
    QTest::addColumn<bool>("usesMachineDir");

    QTest::newRow("writable") << 0775u << true;
    QTest::newRow("read-only") << 0555u << false;
    // Creating a file in a directory takes search permission as well as write, so 0664 is refused
    // although its write bits are set.
    QTest::newRow("writable but not searchable") << 0664u << false;
}

void TestRecordDirectory::machineDirectoryNeedsWriteAccess()
{
    QFETCH(uint, machineMode);
    QFETCH(bool, usesMachineDir);
    const QString machine = beside(u"machine"_s);
    const QString state = beside(u"state"_s);
    QVERIFY(QDir().mkdir(machine) && QDir().mkdir(state));
    QVERIFY(giveToPlayer(machine) && giveToPlayer(state));
    QVERIFY(setMode(machine, machineMode));
    // A failing QCOMPARE returns from the function at once; the guard gives the directory its
    // usual mode back on that path too.
    const auto restore = qScopeGuard([&] { setMode(machine, 0755); });

    // The empty first argument means no override, which makes the machine directory the first
    // candidate.
    const ToolRun run = runTool(asPlayer({u"resolve"_s, QString(), machine, state, beside(u"home"_s)}));

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines, QStringList{usesMachineDir ? machine + u'/' : state + u"/quorvella/"_s});
}

void TestRecordDirectory::systemDirectoryHonoursOverride_data()
{
    // The name travels as bytes because a lone e9 would not survive a trip through a UTF-8
    // QString.
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("plain name") << QByteArray("rec");
    // Latin-1 bytes that are no UTF-8: the same directory must be used, not a lookalike.
    QTest::newRow("name that is not UTF-8") << QByteArray("rec\xe9");
}

void TestRecordDirectory::systemDirectoryHonoursOverride()
{
    QFETCH(QByteArray, name);
    const QByteArray dir = QFile::encodeName(scratchRoot()) + '/' + name;
    QVERIFY(::mkdir(dir.constData(), 0755) == 0);
    for (const auto &[file, bytes] : {std::pair{records::kScoreFileName, "7\r\n"}, std::pair{records::kNameFileName, "Old\r\n"}}) {
        QFile out;
        // Opened by its bytes and handed to QFile as a descriptor, which AutoCloseHandle makes
        // QFile close. That happens at the end of each pass, so both files are flushed before the
        // store loads them.
        const int fd = ::open((dir + '/' + QFile::encodeName(QString::fromUtf16(file))).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0664);
        QVERIFY(fd >= 0 && out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QCOMPARE(out.write(bytes), qint64(std::strlen(bytes)));
    }
    const QByteArray previous = qgetenv("QUORVELLA_RECORD_DIR");
    // qgetenv gives an empty array both for an unset variable and for one set to nothing; this
    // flag keeps the two apart when restoring.
    const bool wasSet = qEnvironmentVariableIsSet("QUORVELLA_RECORD_DIR");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("QUORVELLA_RECORD_DIR", previous);
        else
            qunsetenv("QUORVELLA_RECORD_DIR");
    });
    qputenv("QUORVELLA_RECORD_DIR", dir);

    // Built after the variable is set, so the override is in place whenever it is read.
    records::SystemRecordDirectory directory;
    QCOMPARE(directory.path(), dir + '/');
    records::FileRecordStore store(directory);
    const records::StoredRecord record = store.load();
    QCOMPARE(record.score, u"7\r\n"_s);
    QCOMPARE(record.holder, u"Old\r\n"_s);
    // 8 beats the stored 7, so the save has to write into the directory and not merely read from
    // it.
    QCOMPARE(store.save(u"8"_s, u"New"_s), records::SaveResult::Saved);
    // U+FFFD is what decoding the lone e9 as UTF-8 leaves, so a path passed through a QString
    // would have ended up under this name.
    QVERIFY(!QFileInfo::exists(beside(u"rec\uFFFD"_s))); // no lookalike made beside it
    QCOMPARE(store.load().score, u"8\r\n"_s);
    // A path Qt cannot name is removed here, by its bytes.
    for (const char *file : {"/tavrec6.txt", "/ntavrec6.txt", "/.tavrec6.lock"})
        QCOMPARE(::unlink((dir + file).constData()), 0);
    // rmdir succeeds only on an empty directory, so this also shows that the store left nothing
    // besides the three files removed above.
    QCOMPARE(::rmdir(dir.constData()), 0);
}

QTEST_GUILESS_MAIN(TestRecordDirectory)
#include "tst_recorddirectory.moc"
