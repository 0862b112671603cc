// The store's load and save: files made, read verbatim, never through a link,
// and only a higher score stored.

#include "recordscratch.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordtests;
using platform::RuntimeError;

// The slots come in pairs: Qt Test runs the one ending in _data first, then its partner once for
// each row, and QFETCH reads a column by name and type. A column renamed or retyped must change in
// both. Files are laid out in the scratch directory, loadFrom or saveTo acts on them, and the
// bytes on disk are compared afterwards.
class TestRecordStore : public RecordTest {
    Q_OBJECT

private slots:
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
    void failedWriteKeepsOldRecord_data();
    void failedWriteKeepsOldRecord();
    void onlyAStrictlyHigherScoreBeatsTheRecord_data();
    void onlyAStrictlyHigherScoreBeatsTheRecord();
};

void TestRecordStore::ensureCreatesOnlyMissingFiles_data()
{
    QTest::addColumn<QByteArray>("score");
    QTest::addColumn<QByteArray>("name");

    // kAbsent works in both directions: putFile makes no file for it, and readBytes gives it back
    // for a file that is not there. An empty QByteArray is something else, a file of no bytes.
    QTest::newRow("neither file yet") << QByteArray(kAbsent) << QByteArray(kAbsent);
    QTest::newRow("only the score file") << QByteArray("42\r\n") << QByteArray(kAbsent);
    QTest::newRow("only the name file") << QByteArray(kAbsent) << QByteArray("Anna\r\n");
    QTest::newRow("a whole record") << QByteArray("42\r\n") << QByteArray("Niccol\xF2\r\n");
    // An empty file counts as present, so the load has to leave it as it is.
    QTest::newRow("both empty") << QByteArray("") << QByteArray("");
}

void TestRecordStore::ensureCreatesOnlyMissingFiles()
{
    QFETCH(QByteArray, score);
    QFETCH(QByteArray, name);
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), score) && putFile(nameFile(dir), name));

    // The returned record is not looked at here; what counts is what the load leaves on disk.
    loadFrom(dir);

    for (const auto &[path, before] : {std::pair{scoreFile(dir), score}, std::pair{nameFile(dir), name}}) {
        if (before == kAbsent) {
            QCOMPARE(readBytes(path), QByteArray(""));
            // The comparison is exact: a file made 0644, with the group's write bit taken off by
            // the umask, fails here.
            QCOMPARE(modeOf(path), mode_t(0664));
        } else {
            // Byte for byte: the single byte F2 in the name must not come back re-encoded as
            // UTF-8.
            QCOMPARE(readBytes(path), before);
        }
    }
}

void TestRecordStore::readsWholeFileVerbatim_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("score with its line break") << QByteArray("12\r\n") << u"12\r\n"_s;
    // QCOMPARE takes a null QString and an empty one as equal, so this row does not tell which of
    // them the load returns.
    QTest::newRow("empty file") << QByteArray("") << QString();
    // How stored bytes read is platform::decodeStoredText's table; one of them here.
    QTest::newRow("Windows-1252 name") << QByteArray("Mich\xE8le\r\n") << u"Michèle\r\n"_s;
    // The load neither turns a lone line feed into CR LF nor adds a break at the end.
    QTest::newRow("lone line feed and no final break") << QByteArray("a\nb") << u"a\nb"_s;
}

void TestRecordStore::readsWholeFileVerbatim()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    // recordDir() has to name the same directory in both calls. Only the name file is laid out;
    // the load makes the missing score file itself.
    QVERIFY(putFile(nameFile(recordDir()), bytes));

    QCOMPARE(loadFrom(recordDir()).holder, expected);
}

// A link planted in place of a record file, to a file of someone else's or
// to a name that does not exist yet.
void TestRecordStore::linksAreNeitherReadNorWrittenThrough_data()
{
    QTest::addColumn<bool>("linkScoreFile");
    QTest::addColumn<QByteArray>("victim");

    QTest::newRow("score file links to a file") << true << QByteArray("secret\n");
    QTest::newRow("name file links to a file") << false << QByteArray("secret\n");
    // With no file behind the link, an open that followed it and was allowed to create would make
    // the victim. That is the harm these two rows look for.
    QTest::newRow("score file links to nothing yet") << true << QByteArray(kAbsent);
    QTest::newRow("name file links to nothing yet") << false << QByteArray(kAbsent);
}

void TestRecordStore::linksAreNeitherReadNorWrittenThrough()
{
    QFETCH(bool, linkScoreFile);
    QFETCH(QByteArray, victim);
    const QString dir = recordDir();
    const QString victimPath = beside(u"victim"_s);
    // In the kAbsent rows this makes nothing, and the link below is left dangling.
    QVERIFY(putFile(victimPath, victim));
    const QString link = linkScoreFile ? scoreFile(dir) : nameFile(dir);
    QVERIFY(makeLink(victimPath, link));
    // True only if the operation throws a file error that names the link itself, not its target,
    // with the system's text for ELOOP. An operation that returns normally gives false.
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

    // In the kAbsent rows this shows that the target was not created, since readBytes must still
    // answer kAbsent.
    QCOMPARE(readBytes(victimPath), victim);
    // The load must not have put a file in the link's place either; a save does that, a load does
    // not.
    QVERIFY(QFileInfo(link).isSymLink());
}

void TestRecordStore::savesOnlyAHigherScore_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("score");
    QTest::addColumn<bool>("written");

    QTest::newRow("no record file") << QByteArray(kAbsent) << u"1"_s << true;
    // A missing record counts as 0, and 0 is not higher than 0, so nothing is written.
    QTest::newRow("no record file, score 0") << QByteArray(kAbsent) << u"0"_s << false;
    QTest::newRow("empty record file") << QByteArray("") << u"1"_s << true;
    // As text "9" would sort after "12"; as numbers 9 is lower, and the record stays.
    QTest::newRow("higher record") << QByteArray("12\r\n") << u"9"_s << false;
    QTest::newRow("lower record") << QByteArray("12\r\n") << u"13"_s << true;
    QTest::newRow("equal record") << QByteArray("7\r\n") << u"7"_s << false;
    QTest::newRow("record that is no number") << QByteArray("abc") << u"1"_s << true;
    // The leading 7 is what counts: 7 does not beat it, and 8 in the next row does.
    QTest::newRow("record with words after it, same score") << QByteArray("7 apples") << u"7"_s << false;
    QTest::newRow("record with words after it, higher score") << QByteArray("7 apples") << u"8"_s << true;
}

void TestRecordStore::savesOnlyAHigherScore()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, score);
    QFETCH(bool, written);
    const QString dir = recordDir();
    // Both files are missing together or present together, so a row without a record has no
    // leftover holder.
    const QByteArray storedName = stored == kAbsent ? QByteArray(kAbsent) : QByteArray("Vecchio\r\n");
    QVERIFY(putFile(scoreFile(dir), stored) && putFile(nameFile(dir), storedName));

    QCOMPARE(saveTo(dir, score, u"Nuova"_s), written ? records::SaveResult::Saved : records::SaveResult::Kept);

    if (written) {
        // The stored score is its digits and a CR LF: "13" becomes the four bytes "13\r\n".
        QCOMPARE(readBytes(scoreFile(dir)), score.toLatin1() + "\r\n");
        QCOMPARE(readBytes(nameFile(dir)), QByteArray("Nuova\r\n"));
        QCOMPARE(modeOf(scoreFile(dir)), mode_t(0664));
        QCOMPARE(modeOf(nameFile(dir)), mode_t(0664));
    } else {
        // For the row with no record and score 0 both files must still be absent: a save that
        // keeps the old record does not make empty ones.
        QCOMPARE(readBytes(scoreFile(dir)), stored);
        QCOMPARE(readBytes(nameFile(dir)), storedName);
    }
    // Whether saved or kept, no working file with ".new" in its name may stay behind; the message
    // lists those that did.
    const QStringList stray = entries(dir).filter(u".new"_s);
    QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u' ')));
    // A journal still there after the save would mean that the save did not finish its work.
    QVERIFY(!QFileInfo::exists(journalFile(dir)));
}

void TestRecordStore::storesNameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // The line break is written even after an empty name, so the file is two bytes long and not
    // empty.
    QTest::newRow("empty name") << QString() << QByteArray("\r\n");
    QTest::newRow("blanks at both ends kept") << u"  Anna  "_s << QByteArray("  Anna  \r\n");
    // Which bytes a name is stored as is platform::encodeStoredText's table;
    // one of them here, through the store.
    QTest::newRow("UTF-8 where Windows-1252 cannot") << u"Łucja"_s << QByteArray("\xC5\x81ucja\r\n");
}

void TestRecordStore::storesNameBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    const QString dir = recordDir();

    // No record exists yet, so 31 beats 0 and the name is sure to be written.
    QCOMPARE(saveTo(dir, u"31"_s, name), records::SaveResult::Saved);

    QCOMPARE(readBytes(nameFile(dir)), bytes);
    // The way back: the load must recognise C5 81 as UTF-8 to give the same letter again, and it
    // returns the line break as part of the holder.
    QCOMPARE(loadFrom(dir).holder, name + u"\r\n"_s);
}

void TestRecordStore::replacesPlantedLinkNotItsTarget_data()
{
    QTest::addColumn<bool>("linkScoreFile");
    QTest::addColumn<QByteArray>("victim");

    // A higher "score" behind the link must not stop the save either.
    QTest::newRow("score file links to a file") << true << QByteArray("999\r\n");
    QTest::newRow("name file links to a file") << false << QByteArray("secret\n");
    QTest::newRow("score file links to nothing yet") << true << QByteArray(kAbsent);
}

void TestRecordStore::replacesPlantedLinkNotItsTarget()
{
    QFETCH(bool, linkScoreFile);
    QFETCH(QByteArray, victim);
    const QString dir = recordDir();
    const QString victimPath = beside(u"victim"_s);
    QVERIFY(putFile(victimPath, victim));
    // The file that is not linked holds "5". Where the name file is the link, that is the stored
    // score, and 40 beats it. Where the score file is the link, it is merely an old holder.
    QVERIFY(putFile(linkScoreFile ? nameFile(dir) : scoreFile(dir), "5\r\n"));
    QVERIFY(makeLink(victimPath, linkScoreFile ? scoreFile(dir) : nameFile(dir)));

    // Unlike a load, a save goes through despite the link. Had it read 999 through the link, 40
    // would have lost and the result would be Kept.
    QCOMPARE(saveTo(dir, u"40"_s, u"Ada"_s), records::SaveResult::Saved);

    QCOMPARE(readBytes(victimPath), victim);
    // Both names must now be regular files of their own: the link itself was replaced, and its
    // target kept its bytes.
    QVERIFY(isRegularFile(scoreFile(dir)));
    QVERIFY(isRegularFile(nameFile(dir)));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("40\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Ada\r\n"));
}

// Beyond the file size limit a write fails as on a full disk: the journal,
// which holds both new files, cannot be written, and nothing has changed.
void TestRecordStore::failedWriteKeepsOldRecord_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failingFile");

    // With a limit of 8 bytes, "1234567890\r\n" is 12 bytes and too long by itself, while "Al\r\n"
    // is 4.
    QTest::newRow("score does not fit") << u"1234567890"_s << u"Al"_s
                                        << QString::fromUtf16(records::kJournalFileName);
    // Here the score "12\r\n" takes 4 bytes and the name with its line break 19.
    QTest::newRow("name does not fit") << u"12"_s << u"Annamaria Bellini"_s
                                       << QString::fromUtf16(records::kJournalFileName);
}

void TestRecordStore::failedWriteKeepsOldRecord()
{
    QFETCH(QString, score);
    QFETCH(QString, name);
    QFETCH(QString, failingFile);
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    // A save makes the lock file if it is missing. Made beforehand, it is in both listings, and
    // they can be compared whole.
    QVERIFY(putFile(lockFile(dir), ""));
    const QStringList before = entries(dir);

    // The limit is set for the tool's process, so the test itself can go on writing files of any
    // length.
    const ToolRun run = runTool({u"--file-size-limit"_s, u"8"_s, u"save"_s, dir, score, name});

    QCOMPARE(run.exitCode, 2);
    // The tool prints "ready", then "error", the path and the reason, one to a line. The path is
    // the journal's, so the failure came before either record file was touched.
    QCOMPARE(run.lines, (QStringList{u"ready"_s, u"error"_s, dir + failingFile, systemReason(EFBIG)}));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
    QCOMPARE(readBytes(nameFile(dir)), QByteArray("Dieci\r\n"));
    // The half-written journal must be gone as well.
    QCOMPARE(entries(dir), before);
}

void TestRecordStore::onlyAStrictlyHigherScoreBeatsTheRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("score");
    QTest::addColumn<bool>("beats");
    // The comparison by itself, without files: the record is passed as a load returns it, line
    // break included.
    QTest::newRow("no record yet, score 0") << u""_s << u"0"_s << false;
    QTest::newRow("no record yet, score 1") << u""_s << u"1"_s << true;
    QTest::newRow("12 with its line break against 9 (numbers, not text)") << u"12\r\n"_s << u"9"_s << false;
    QTest::newRow("12 against 13") << u"12\r\n"_s << u"13"_s << true;
    QTest::newRow("equal scores keep the old record") << u"7\r\n"_s << u"7"_s << false;
    QTest::newRow("a record that is no number counts 0") << u"abc"_s << u"1"_s << true;
    QTest::newRow("a number followed by text counts as the number") << u"7 apples"_s << u"7"_s << false;
    QTest::newRow("a number followed by text, beaten") << u"7 apples"_s << u"8"_s << true;
}

void TestRecordStore::onlyAStrictlyHigherScoreBeatsTheRecord()
{
    QFETCH(QString, record);
    QFETCH(QString, score);
    QFETCH(bool, beats);
    // Arguments in this order: the stored record first, then the new score.
    QCOMPARE(records::beatsRecord(record, score), beats);
}

// Builds a main with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
