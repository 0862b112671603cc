// Whether a record file may be replaced or written in place: what stops a
// save for good is found before its decision.

#include "recordscratch.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordtests;
using platform::RuntimeError;

// Two ways of saving are used. saveTo runs inside the test and shows the exception itself; runTool
// starts a separate process, which can run as the unprivileged player or under a file size limit,
// and shows its printed lines and exit code. Rows that need root or chattr are skipped where those
// are not to be had.
class TestWriteChecks : public RecordTest {
    Q_OBJECT

private slots:
    void refusesWhatItCannotReplace_data();
    void refusesWhatItCannotReplace();
    void deniedSaveKeepsOldRecord_data();
    void deniedSaveKeepsOldRecord();
    void realCausesKeepTheOldPair_data();
    void realCausesKeepTheOldPair();
    void readOnlyIsDecidedByTheModeBits_data();
    void readOnlyIsDecidedByTheModeBits();
    void aDirectoryThatTakesNoNewFilesIsWrittenInPlace_data();
    void aDirectoryThatTakesNoNewFilesIsWrittenInPlace();
    void aRecordThatCannotBeStoredIsRefusedAtStartUp_data();
    void aRecordThatCannotBeStoredIsRefusedAtStartUp();
};

// Entries a save cannot take the place of; none of them may cost the old
// record, and the score must not be replaced without its holder's name.
void TestWriteChecks::refusesWhatItCannotReplace_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("asLink");
    QTest::addColumn<int>("error");

    // The link's target is not made, so a save that followed the link would create it; this is
    // checked at the end.
    QTest::newRow("lock file is a link") << QString::fromUtf16(records::kLockFileName) << true << ELOOP;
    // A file cannot be renamed over a directory, and the save must report it under the directory's
    // own name.
    QTest::newRow("score file is a directory") << QString::fromUtf16(records::kScoreFileName) << false << EISDIR;
    QTest::newRow("name file is a directory") << QString::fromUtf16(records::kNameFileName) << false << EISDIR;
}

void TestWriteChecks::refusesWhatItCannotReplace()
{
    QFETCH(QString, blocked);
    QFETCH(bool, asLink);
    QFETCH(int, error);
    const QString dir = recordDir();
    const QString victimPath = beside(u"victim"_s);
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    // The score or name file makes way for the directory here. The lock file was not made, so
    // remove fails for it, and the second half lets that pass. The names are joined to dir without
    // a separator, so dir must end in a slash.
    QVERIFY(QFile::remove(dir + blocked) || !QFileInfo::exists(dir + blocked));
    QVERIFY(asLink ? makeLink(victimPath, dir + blocked) : QDir().mkdir(dir + blocked));

    try {
        saveTo(dir, u"40"_s, u"Ada"_s);
        QFAIL("no error");
    } catch (const RuntimeError &failure) {
        QCOMPARE(failure.kind(), RuntimeError::Kind::File);
        // The error names the entry that is in the way, not the target of a link or a working
        // file.
        QCOMPARE(failure.subject(), dir + blocked);
        QCOMPARE(failure.reason(), systemReason(error));
    }
    // The save must not have made the link's target while trying to open the lock file.
    QCOMPARE(readBytes(victimPath), QByteArray(kAbsent));
    // The blocked entry is left out, as it is no longer a file to read. With the lock file
    // blocked, both record files are compared.
    for (const QString &path : {scoreFile(dir), nameFile(dir)})
        if (path != dir + blocked)
            QCOMPARE(readBytes(path), path == scoreFile(dir) ? QByteArray("10\r\n") : QByteArray("Dieci\r\n"));
    // The refusal must come without leaving a half-made new file behind.
    const QStringList stray = entries(dir).filter(u".new"_s);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u' ')));
}

// Run by the unprivileged player, who owns the directory and its files.
void TestWriteChecks::deniedSaveKeepsOldRecord_data()
{
    // The modes are uint, which is why the octal numbers in the rows carry a u: the type put in
    // must be the type fetched.
    QTest::addColumn<uint>("dirMode");
    QTest::addColumn<uint>("scoreMode");
    QTest::addColumn<uint>("nameMode");
    QTest::addColumn<bool>("lockFileMade");
    QTest::addColumn<QString>("failingFile");

    // The directory is writable, so a rename could replace even a 0444 file. The refusal therefore
    // has to come from looking at the file's own mode.
    QTest::newRow("score file read-only")
        << 0775u << 0444u << 0664u << true << QString::fromUtf16(records::kScoreFileName);
    QTest::newRow("name file read-only")
        << 0775u << 0664u << 0444u << true << QString::fromUtf16(records::kNameFileName);
}

void TestWriteChecks::deniedSaveKeepsOldRecord()
{
    QFETCH(uint, dirMode);
    QFETCH(uint, scoreMode);
    QFETCH(uint, nameMode);
    QFETCH(bool, lockFileMade);
    QFETCH(QString, failingFile);
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    QStringList owned{dir, scoreFile(dir), nameFile(dir)};
    // The lock file gets 0664 and the player as its owner, so the lock itself cannot be what stops
    // the save.
    if (lockFileMade) {
        QVERIFY(putFile(lockFile(dir), ""));
        QVERIFY(setMode(lockFile(dir), 0664));
        owned << lockFile(dir);
    }
    for (const QString &path : owned)
        QVERIFY(giveToPlayer(path));
    QVERIFY(setMode(scoreFile(dir), scoreMode) && setMode(nameFile(dir), nameMode));
    QVERIFY(setMode(dir, dirMode));
    // Runs on each way out, also when a failed check returns early, so the directory does not stay
    // closed to writing.
    const auto restore = qScopeGuard([&] { setMode(dir, 0775); });
    const QStringList before = entries(dir);

    // 55 beats 10, so the save has a reason to write and only the modes can stop it.
    const ToolRun run = runTool(asPlayer({u"save"_s, dir, u"55"_s, u"Nuovo"_s}));

    QCOMPARE(run.exitCode, 2);
    // The reason is the system's text for EACCES, and the path is the read-only file's.
    QCOMPARE(run.lines, (QStringList{u"ready"_s, u"error"_s, dir + failingFile, systemReason(EACCES)}));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Dieci\r\n"));
    // No journal, working file or other new entry may remain.
    QCOMPARE(entries(dir), before);
}

// What stops the second rename in real life, without any injection: each
// must leave the whole old pair, reported as an error. As root: an
// append-only file, read-only files; as the unprivileged player: a sticky
// shared directory where another player owns the name file.
void TestWriteChecks::realCausesKeepTheOldPair_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("failingFile");
    QTest::addColumn<int>("error");

    // The kernel refuses with EPERM to rename another file over an append-only one, even for root.
    QTest::newRow("name file append-only, as root") << u"append-only"_s << QString::fromUtf16(records::kNameFileName) << EPERM;
    QTest::newRow("score file append-only, as root") << u"append-only"_s << QString::fromUtf16(records::kScoreFileName) << EPERM;
    // Both files are at fault here, and the score file is the one reported.
    QTest::newRow("both files read-only, as root") << u"read-only"_s << QString::fromUtf16(records::kScoreFileName) << EACCES;
    // In a sticky directory an unprivileged user may replace an entry only as owner of that entry
    // or of the directory; the player is neither for the name file.
    QTest::newRow("sticky directory, another player owns the name file")
        << u"sticky"_s << QString::fromUtf16(records::kNameFileName) << EPERM;
}

void TestWriteChecks::realCausesKeepTheOldPair()
{
    QFETCH(QString, cause);
    QFETCH(QString, failingFile);
    QFETCH(int, error);
    if (::geteuid() != 0)
        QSKIP("needs root, for chattr, chown and root's own way past permissions");
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    QStringList args{u"save"_s, dir, u"60"_s, u"Bruno"_s};
    // Set up before the flags are, so a skip or a failed check also takes them off again. An
    // append-only file can be neither deleted nor rewritten, and would stay behind in the scratch
    // directory. Where the flag was not set, chattr -a changes nothing.
    const auto undo = qScopeGuard([&] {
        QProcess::execute(u"chattr"_s, {u"-a"_s, scoreFile(dir), nameFile(dir)});
        setMode(dir, 0755);
    });
    if (cause == u"append-only"_s) {
        if (QProcess::execute(u"chattr"_s, {u"+a"_s, dir + failingFile}) != 0)
            QSKIP("chattr +a is not supported on this file system");
    } else if (cause == u"read-only"_s) {
        // Root could open these files for writing all the same, so EACCES cannot come from the
        // system here: the save has to judge by the mode bits.
        QVERIFY(setMode(scoreFile(dir), 0444) && setMode(nameFile(dir), 0444));
    } else {
        // A bare number is enough for chown; no account with this id has to exist.
        constexpr uid_t kOtherPlayer = 4242;
        const QByteArray native = QFile::encodeName(dir);
        // Root owns the directory and the player's group may write in it. 03775 is 0775 with the
        // setgid bit (02000) and the sticky bit (01000).
        QVERIFY(::chown(native.constData(), 0, kPlayerId) == 0 && setMode(dir, 03775));
        // The score file belongs to the player and could be replaced, so the name file is the one
        // obstacle.
        QVERIFY(giveToPlayer(scoreFile(dir)) && setMode(scoreFile(dir), 0664));
        // The group's write bit in 0664 lets the player write into this file but not rename
        // another over it, and the whole save must be refused.
        QVERIFY(::chown(QFile::encodeName(nameFile(dir)).constData(), kOtherPlayer, kPlayerId) == 0);
        QVERIFY(setMode(nameFile(dir), 0664));
        args = asPlayer(args);
    }

    const ToolRun run = runTool(args);

    // 60 beats 50, so the refusal is not a matter of score; the failing file and reason are the
    // row's own.
    QCOMPARE(run.lines, (QStringList{u"ready"_s, u"error"_s, dir + failingFile, systemReason(error)}));
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("50\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Anna\r\n"));
    QVERIFY(!QFileInfo::exists(journalFile(dir)));
    // Of the hidden entries with "tavrec6." in their names only the lock file may be left. The
    // test did not make it; the save did.
    const QStringList left = entries(dir).filter(u"tavrec6."_s).filter(QRegularExpression(u"^\\."_s));
    QCOMPARE(left, QStringList{QString::fromUtf16(records::kLockFileName)});
    // The save must not have changed the modes to get its way.
    if (cause == u"read-only"_s) {
        QCOMPARE(modeOf(scoreFile(dir)), mode_t(0444));
        QCOMPARE(modeOf(nameFile(dir)), mode_t(0444));
    }
}

void TestWriteChecks::readOnlyIsDecidedByTheModeBits_data()
{
    using records::WriterClass;
    QTest::addColumn<uint>("mode");
    QTest::addColumn<WriterClass>("writer");
    QTest::addColumn<bool>("writable");

    // Root passes if any of the three write bits is set, and fails if none is: 0444 is refused,
    // 0464 is enough.
    QTest::newRow("root, no write bit at all") << 0444u << WriterClass::Root << false;
    QTest::newRow("root, the owner's write bit") << 0644u << WriterClass::Root << true;
    QTest::newRow("root, only the group's") << 0464u << WriterClass::Root << true;
    QTest::newRow("owner with write") << 0644u << WriterClass::Owner << true;
    // 0464 gives write to the group but not to the owner. As in the system's own check, the owner
    // is judged by the owner's bits and does not fall back on the group's.
    QTest::newRow("owner without, group with") << 0464u << WriterClass::Owner << false;
    QTest::newRow("group with write") << 0664u << WriterClass::Group << true;
    // The same rule one step down: 0646 lets others write, but a member of the group is judged by
    // the group's 4.
    QTest::newRow("group without, others with") << 0646u << WriterClass::Group << false;
    QTest::newRow("others with write") << 0646u << WriterClass::Other << true;
    QTest::newRow("others without") << 0664u << WriterClass::Other << false;
}

void TestWriteChecks::readOnlyIsDecidedByTheModeBits()
{
    QFETCH(uint, mode);
    QFETCH(records::WriterClass, writer);
    QFETCH(bool, writable);
    QCOMPARE(records::modeLetsWrite(mode_t(mode), writer), writable);
}

// Where the directory takes no new files (0555, as the player who owns the
// files; immutable, as root) but the files are writable, the record is
// written over the files themselves; a score file with a second name is
// not written through it.
void TestWriteChecks::aDirectoryThatTakesNoNewFilesIsWrittenInPlace_data()
{
    // "mode" takes the directory's write bits away and saves as the player; "immutable" sets that
    // flag and saves as root, whom mode bits would not stop.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("lockFileMade");
    QTest::addColumn<QString>("refusal"); // what goes wrong instead: "" for none

    QTest::newRow("read-only directory, lock file made before") << u"mode"_s << true << QString();
    // The lock file cannot be made in a 0555 directory, and the save must succeed without it.
    QTest::newRow("read-only directory, no lock file yet") << u"mode"_s << false << QString();
    QTest::newRow("immutable directory, as root") << u"immutable"_s << true << QString();
    QTest::newRow("read-only directory, the score file has a second name") << u"mode"_s << true << u"link"_s;
    // The score is written, the name does not fit: the score goes back to its holder.
    QTest::newRow("read-only directory, the name does not fit") << u"mode"_s << true << u"full"_s;
}

void TestWriteChecks::aDirectoryThatTakesNoNewFilesIsWrittenInPlace()
{
    QFETCH(QString, cause);
    QFETCH(bool, lockFileMade);
    QFETCH(QString, refusal);
    if (cause == u"immutable"_s && ::geteuid() != 0)
        QSKIP("needs root, for chattr");
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "100\r\n") && putFile(nameFile(dir), "Centomila\r\n"));
    QStringList owned{dir, scoreFile(dir), nameFile(dir)};
    if (lockFileMade) {
        QVERIFY(putFile(lockFile(dir), "") && setMode(lockFile(dir), 0664));
        owned << lockFile(dir);
    }
    // The second name is outside the record directory, and both lead to the same bytes: writing in
    // place would change what "elsewhere" holds too.
    if (refusal == u"link"_s)
        QCOMPARE(::link(QFile::encodeName(scoreFile(dir)).constData(),
                        QFile::encodeName(beside(u"elsewhere"_s)).constData()), 0);
    for (const QString &path : owned)
        QVERIFY(giveToPlayer(path));
    QStringList args{u"save"_s, dir, u"200"_s, u"Nuovo"_s};
    // With 8 bytes allowed, "200\r\n" fits with 5, and the name with its line break needs 19. So
    // the score is written first and the name then fails.
    if (refusal == u"full"_s)
        args = QStringList{u"--file-size-limit"_s, u"8"_s, u"save"_s, dir, u"200"_s, u"Annamaria Bellini"_s};
    // The flag has to go first: while the directory is immutable its mode cannot be changed.
    const auto restore = qScopeGuard([&] {
        QProcess::execute(u"chattr"_s, {u"-i"_s, dir});
        setMode(dir, 0775);
    });
    if (cause == u"mode"_s) {
        // Done last, since a directory without write bits takes no more files from an unprivileged
        // test.
        QVERIFY(setMode(dir, 0555));
        args = asPlayer(args);
    } else if (QProcess::execute(u"chattr"_s, {u"+i"_s, dir}) != 0) {
        QSKIP("chattr +i is not supported on this file system");
    }
    const QStringList before = entries(dir);

    const ToolRun run = runTool(args);

    // For all rows, refused or saved: writing in place may add no entry, not even a lock file or a
    // journal.
    QCOMPARE(entries(dir), before);
    if (refusal.isEmpty()) {
        QCOMPARE(run.lines, (QStringList{u"ready"_s, u"saved"_s}));
        QCOMPARE(readBytes(scoreFile(dir)), QByteArray("200\r\n"));
        QCOMPARE(readBytes(nameFile(dir)), QByteArray("Nuovo\r\n"));
        return;
    }
    // The system itself would let a file with two names be written, so EMLINK is the save's own
    // finding. EFBIG comes from the write that passed the limit.
    const QStringList expected = refusal == u"link"_s
                                     ? QStringList{u"ready"_s, u"error"_s, scoreFile(dir), systemReason(EMLINK)}
                                     : QStringList{u"ready"_s, u"error"_s, nameFile(dir), systemReason(EFBIG)};
    QCOMPARE(run.lines, expected);
    // In the "full" row the file held 200 for a moment and must have been put back to 100; in the
    // "link" row it was not to be touched.
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("100\r\n"));
    if (refusal == u"link"_s)
        QCOMPARE(readBytes(beside(u"elsewhere"_s)), QByteArray("100\r\n"));
}

// A record that cannot be stored is refused at start-up, before the game,
// for root by the mode bits as for anyone else by the system.
void TestWriteChecks::aRecordThatCannotBeStoredIsRefusedAtStartUp_data()
{
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<uint>("dirMode");
    QTest::addColumn<uint>("scoreMode");
    QTest::addColumn<uint>("nameMode");
    QTest::addColumn<QString>("failingFile");
    const QString score = QString::fromUtf16(records::kScoreFileName);
    const QString name = QString::fromUtf16(records::kNameFileName);

    QTest::newRow("score file read-only, as root") << true << 0775u << 0444u << 0664u << score;
    QTest::newRow("name file read-only, as root") << true << 0775u << 0664u << 0444u << name;
    QTest::newRow("score file read-only, as the player") << false << 0775u << 0444u << 0664u << score;
    // Neither way is open: 0555 forbids new files to rename, and 0444 forbids writing in place.
    // The score file is reported.
    QTest::newRow("nothing writable, as the player") << false << 0555u << 0444u << 0444u << score;
}

void TestWriteChecks::aRecordThatCannotBeStoredIsRefusedAtStartUp()
{
    QFETCH(bool, asRoot);
    QFETCH(uint, dirMode);
    QFETCH(uint, scoreMode);
    QFETCH(uint, nameMode);
    QFETCH(QString, failingFile);
    // Only the root rows are skipped here; the others save nothing as root and go through
    // asPlayer.
    if (asRoot && ::geteuid() != 0)
        QSKIP("needs root");
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    for (const QString &path : {dir, scoreFile(dir), nameFile(dir)})
        QVERIFY(giveToPlayer(path));
    // The directory's mode comes last, after the files inside have theirs.
    QVERIFY(setMode(scoreFile(dir), scoreMode) && setMode(nameFile(dir), nameMode) && setMode(dir, dirMode));
    const auto restore = qScopeGuard([&] { setMode(dir, 0775); });

    // "show" only loads the record, so the refusal comes without any score to save.
    const QStringList show{u"show"_s, dir};
    const ToolRun run = runTool(asRoot ? show : asPlayer(show));

    // No "ready" comes before the error, unlike in a save: the tool stops while loading.
    QCOMPARE(run.lines, (QStringList{u"error"_s, dir + failingFile, systemReason(EACCES)}));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
    // The load must not have made the file writable to get past the refusal.
    QCOMPARE(modeOf(scoreFile(dir)), mode_t(scoreMode));
}

QTEST_GUILESS_MAIN(TestWriteChecks)
#include "tst_writechecks.moc"
