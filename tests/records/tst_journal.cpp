// The journal: its bytes, the ones that count for nothing, the ones finished,
// another's never obeyed, and a save that lost its lock.

#include "recordscratch.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordtests;

namespace {

// Whole journals as the game writes them: the magic line, each file's
// length and bytes, and the SHA-256 of all that in hex on a line of its
// own, the checksums worked out once outside the program. Readers are
// handed them and the writer must give them again.
constexpr char kJournal60Bruno[] = "quorvella journal 1\n4\n60\r\n7\nBruno\r\n"
                                   "2e454bc64ba366aca0afe51b31fd7aeb1acc7e08400d9165009cbacc6b94ad5e\n";
constexpr char kJournal60NoName[] = "quorvella journal 1\n4\n60\r\n2\n\r\n"
                                    "f3db89360de951ed43faaa5fdaea2a8f9144ce14ddb6f51e29f4ccf151838d9e\n";
constexpr char kJournal31Lucja[] = "quorvella journal 1\n4\n31\r\n8\n\xC5\x81ucja\r\n"
                                   "0488a47c4618951f3d85aaadf0cb4044dd8b0f627b2e59d2c3333866b9896153\n";
constexpr char kJournal99Evil[] = "quorvella journal 1\n4\n99\r\n6\nEvil\r\n"
                                  "79c4540b324c407522c94daaea82153e3257edd9a341f53a07fbfc4f639633ba\n";
constexpr char kJournal99999Hacker[] = "quorvella journal 1\n7\n99999\r\n8\nHacker\r\n"
                                       "84fcb11b36de006cb1ffcc6a70c50633c60193697d6e92cbc3c27413b7680f1f\n";
constexpr char kJournal90Secondo[] = "quorvella journal 1\n4\n90\r\n9\nSecondo\r\n"
                                     "3b9e7eed0779d93855651547137d31920339e1bc62c1040e2681ce74ff686b96\n";
constexpr char kJournal80Primo[] = "quorvella journal 1\n4\n80\r\n7\nPrimo\r\n"
                                   "93bf8294ae2745a90eb209dc5617eaa2f2f8ae939a355283b028a86d3d05dc10\n";

} // namespace

class TestJournal : public RecordTest {
    Q_OBJECT

private slots:
    void aSaveCommitsTheJournalReadersKnow_data();
    void aSaveCommitsTheJournalReadersKnow();
    void brokenJournalsCountAsNeverCommitted_data();
    void brokenJournalsCountAsNeverCommitted();
    void committedJournalsAreFinished_data();
    void committedJournalsAreFinished();
    void filesOfAnotherAreNeverObeyed_data();
    void filesOfAnotherAreNeverObeyed();
    void aSaveThatLostItsLockPutsNothingOverANewerRecord_data();
    void aSaveThatLostItsLockPutsNothingOverANewerRecord();
};

// The journal a save commits, as it stands at its name before the roll
// forward, is byte for byte the one readers of every version know.
void TestJournal::aSaveCommitsTheJournalReadersKnow_data()
{
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("journal");

    QTest::newRow("a name") << u"60"_s << u"Bruno"_s << QByteArray(kJournal60Bruno);
    QTest::newRow("an empty name") << u"60"_s << QString() << QByteArray(kJournal60NoName);
    QTest::newRow("a name stored as UTF-8") << u"31"_s << u"Łucja"_s << QByteArray(kJournal31Lucja);
    QTest::newRow("a longer score") << u"99999"_s << u"Hacker"_s << QByteArray(kJournal99999Hacker);
}

void TestJournal::aSaveCommitsTheJournalReadersKnow()
{
    QFETCH(QString, score);
    QFETCH(QString, name);
    QFETCH(QByteArray, journal);
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    QByteArray committed;
    FixedRecordDirectory directory(dir);
    records::FileRecordStore store(directory, {}, [&] { committed = readBytes(journalFile(dir)); });

    QCOMPARE(store.save(score, name), records::SaveResult::Saved);

    QCOMPARE(committed, journal);
    QVERIFY(!QFileInfo::exists(journalFile(dir)));
    const std::optional<records::StoredRecord> inJournal = records::recordInJournal(journal);
    QVERIFY(inJournal);
    QCOMPARE(inJournal->score, score + u"\r\n"_s);
    QCOMPARE(inJournal->holder, name + u"\r\n"_s);
}

// A journal (or a commit of the previous version) torn, broken on disk or
// planted as something else: never committed, so start-up removes it and
// reads the files; it never puts a file of its choosing anywhere.
void TestJournal::brokenJournalsCountAsNeverCommitted_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("kind");
    const QString journal = QString::fromUtf16(records::kJournalFileName);
    const QString commit = QString::fromUtf16(records::kCommitFileName);
    const QByteArray whole = QByteArray(kJournal99Evil);

    QTest::newRow("journal of garbage") << journal << QByteArray("no journal at all") << u"file"_s;
    QTest::newRow("journal torn before its checksum") << journal << whole.left(whole.size() - 20) << u"file"_s;
    QTest::newRow("journal with one byte changed")
        << journal << QByteArray(whole).replace("99", "98") << u"file"_s;
    QTest::newRow("journal empty") << journal << QByteArray() << u"file"_s;
    QTest::newRow("journal a link") << journal << QByteArray() << u"link"_s;
    QTest::newRow("journal a FIFO") << journal << QByteArray() << u"fifo"_s;
    QTest::newRow("previous commit of garbage") << commit << QByteArray("no commit at all") << u"file"_s;
    QTest::newRow("previous commit with a backup outside the directory")
        << commit << QByteArray("quorvella commit 1\n../victim\n4\n99\r\n5\nEvil\r\n") << u"file"_s;
    QTest::newRow("previous commit with lengths beyond the file")
        << commit << QByteArray("quorvella commit 1\n\n400\n99\r\n") << u"file"_s;
    QTest::newRow("previous commit a link") << commit << QByteArray() << u"link"_s;
}

void TestJournal::brokenJournalsCountAsNeverCommitted()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    const QString dir = recordDir();
    QVERIFY(putFile(beside(u"victim"_s), "secret\n"));
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    const QString path = dir + file;
    if (kind == u"file"_s)
        QVERIFY(putFile(path, bytes));
    else if (kind == u"link"_s)
        QVERIFY(makeLink(beside(u"victim"_s), path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0664), 0);

    const records::StoredRecord shown = loadFrom(dir);

    QCOMPARE(shown.score, u"50\r\n"_s);
    QCOMPARE(shown.holder, u"Anna\r\n"_s);
    QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
    QCOMPARE(readBytes(beside(u"victim"_s)), QByteArray("secret\n"));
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
void TestJournal::committedJournalsAreFinished_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("backup");
    QTest::addColumn<uint>("mode"); // of the journal and the record files; 0 as made
    const QString journal = QString::fromUtf16(records::kJournalFileName);
    const QString commit = QString::fromUtf16(records::kCommitFileName);

    QTest::newRow("a journal") << journal << QByteArray(kJournal60Bruno) << QString() << 0u;
    QTest::newRow("a journal with an empty name") << journal << QByteArray(kJournal60NoName) << QString() << 0u;
    QTest::newRow("a journal writable by all, as the record files are")
        << journal << QByteArray(kJournal60Bruno) << QString() << 0666u;
    QTest::newRow("a previous version's commit and its backup")
        << commit << QByteArray("quorvella commit 1\n.tavrec6.txt.old-1f\n4\n60\r\n7\nBruno\r\n")
        << u".tavrec6.txt.old-1f"_s << 0u;
    QTest::newRow("a previous version's commit made with no score file")
        << commit << QByteArray("quorvella commit 1\n\n4\n60\r\n7\nBruno\r\n") << QString() << 0u;
    QTest::newRow("a previous version's commit, group-writable as the record files are")
        << commit << QByteArray("quorvella commit 1\n\n4\n60\r\n7\nBruno\r\n") << QString() << 0664u;
}

void TestJournal::committedJournalsAreFinished()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, backup);
    QFETCH(uint, mode);
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    QVERIFY(putFile(dir + file, bytes));
    if (mode)
        for (const QString &path : {scoreFile(dir), nameFile(dir), dir + file})
            QVERIFY(setMode(path, mode));
    if (!backup.isEmpty())
        QVERIFY(putFile(dir + backup, "50\r\n"));
    const QString holder = bytes.contains("Bruno") ? u"Bruno\r\n"_s : u"\r\n"_s;
    {
        HeldLock other(dir);
        QVERIFY(other.take());
        const records::StoredRecord shown = loadFrom(dir);
        QCOMPARE(shown.score, u"60\r\n"_s);
        QCOMPARE(shown.holder, holder);
        QCOMPARE(readBytes(scoreFile(dir)), QByteArray("50\r\n"));
    }

    const records::StoredRecord shown = loadFrom(dir);

    QCOMPARE(shown.score, u"60\r\n"_s);
    QCOMPARE(shown.holder, holder);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("60\r\n"));
    QCOMPARE(QString::fromLatin1(readBytes(nameFile(dir))), holder);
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
void TestJournal::filesOfAnotherAreNeverObeyed_data()
{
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

void TestJournal::filesOfAnotherAreNeverObeyed()
{
    QFETCH(QString, file);
    QFETCH(QString, how);
    QFETCH(bool, sticky);
    if (how == u"other"_s && ::geteuid() != 0)
        QSKIP("needs root, for chown");
    constexpr uid_t kOtherPlayer = 4242;
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    QVERIFY(setMode(scoreFile(dir), 0644) && setMode(nameFile(dir), 0644));
    const QString planted = dir + file;
    const QByteArray plant = file == QString::fromUtf16(records::kCommitFileName)
                                 ? QByteArray("quorvella commit 1\n\n7\n99999\r\n8\nHacker\r\n")
                                 : QByteArray(kJournal99999Hacker);
    QVERIFY(putFile(planted, plant) && setMode(planted, 0644));
    const QByteArray native = QFile::encodeName(planted);
    if (how == u"other"_s)
        QCOMPARE(::chown(native.constData(), kOtherPlayer, kOtherPlayer), 0);
    else if (how == u"group-writable"_s)
        QVERIFY(setMode(planted, 0664));
    else
        QCOMPARE(::link(native.constData(), QFile::encodeName(beside(u"elsewhere"_s)).constData()), 0);
    QStringList show{u"show"_s, dir};
    QStringList save{u"save"_s, dir, u"60"_s, u"Bruno"_s};
    if (sticky) {
        QCOMPARE(::chown(QFile::encodeName(dir).constData(), 0, kPlayerId), 0);
        QVERIFY(setMode(dir, 03775));
        for (const QString &path : {scoreFile(dir), nameFile(dir)})
            QVERIFY(giveToPlayer(path) && setMode(path, 0664));
        show = asPlayer(show);
        save = asPlayer(save);
    }
    const QStringList oldRecord{u"record"_s, u"50%0D%0A"_s, u"Anna%0D%0A"_s};
    const bool aTemporary = file.endsWith(u".new"_s);

    QCOMPARE(runTool(show).lines, oldRecord);
    QCOMPARE(readBytes(planted), plant);
    const ToolRun saved = runTool(save);

    if (sticky) {
        QCOMPARE(saved.lines, (QStringList{u"ready"_s, u"error"_s, planted,
                                           QString::fromUtf16(records::kAnotherUsersFile)}));
        QCOMPARE(readBytes(planted), plant);
        QCOMPARE(runTool(show).lines, oldRecord);
        QCOMPARE(filesOf(dir), QByteArray("50\r\nAnna\r\n"));
        if (aTemporary)
            QCOMPARE(readBytes(journalFile(dir)), QByteArray(kAbsent));
        return;
    }
    QCOMPARE(saved.lines, (QStringList{u"ready"_s, u"saved"_s}));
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
void TestJournal::aSaveThatLostItsLockPutsNothingOverANewerRecord_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QByteArray>("filesAfter");
    QTest::addColumn<QByteArray>("journalAfter");
    QTest::addColumn<QByteArray>("shownAtLast");

    QTest::newRow("another copy stores 90 whole")
        << u"save"_s << QByteArray("90\r\nSecondo\r\n") << QByteArray(kAbsent) << QByteArray("90\r\nSecondo\r\n");
    QTest::newRow("another copy commits 90 and holds its lock")
        << u"commit"_s << QByteArray("50\r\nAnna\r\n") << QByteArray(kJournal90Secondo)
        << QByteArray("90\r\nSecondo\r\n");
    QTest::newRow("nobody takes the lock")
        << u"nothing"_s << QByteArray("50\r\nAnna\r\n") << QByteArray(kJournal80Primo)
        << QByteArray("80\r\nPrimo\r\n");
}

void TestJournal::aSaveThatLostItsLockPutsNothingOverANewerRecord()
{
    QFETCH(QString, meanwhile);
    QFETCH(QByteArray, filesAfter);
    QFETCH(QByteArray, journalAfter);
    QFETCH(QByteArray, shownAtLast);
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "50\r\n") && putFile(nameFile(dir), "Anna\r\n"));
    std::unique_ptr<HeldLock> othersLock;
    const auto otherCopies = [&] {
        QVERIFY(QFile::remove(lockFile(dir)));
        if (meanwhile == u"save"_s) {
            QCOMPARE(saveTo(dir, u"90"_s, u"Secondo"_s), records::SaveResult::Saved);
        } else if (meanwhile == u"commit"_s) {
            othersLock = std::make_unique<HeldLock>(dir);
            QVERIFY(othersLock->take());
            QVERIFY(QFile::remove(journalFile(dir)));
            QVERIFY(putFile(journalFile(dir), QByteArray(kJournal90Secondo)));
        }
    };
    FixedRecordDirectory directory(dir);
    records::FileRecordStore first(directory, {}, otherCopies);

    QCOMPARE(first.save(u"80"_s, u"Primo"_s), records::SaveResult::Saved);

    QCOMPARE(filesOf(dir), filesAfter);
    QCOMPARE(readBytes(journalFile(dir)), journalAfter);
    othersLock.reset();
    const records::StoredRecord shown = loadFrom(dir);
    QCOMPARE((shown.score + shown.holder).toLatin1(), shownAtLast);
    QCOMPARE(filesOf(dir), shownAtLast);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
