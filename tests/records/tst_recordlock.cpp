// The lock saves take turns on: released after a failure, waited for, and
// raced by many copies.

#include "recordscratch.h"

using namespace Qt::Literals::StringLiterals;
using namespace recordtests;
using platform::RuntimeError;

class TestRecordLock : public RecordTest {
    Q_OBJECT

private slots:
    void failedSaveReleasesLock();
    void saveWaitsForTheLock();
    void simultaneousSavesKeepTheHigher();
    void fortyCopiesAtOnceKeepTheHighest();
};

void TestRecordLock::failedSaveReleasesLock()
{
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "10\r\n"));

    QVERIFY_THROWS_EXCEPTION(RuntimeError, saveTo(dir, u"many"_s, u"Ada"_s));

    HeldLock other(dir);
    QVERIFY(other.take(LOCK_EX | LOCK_NB));
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray("10\r\n"));
}

void TestRecordLock::saveWaitsForTheLock()
{
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "10\r\n") && putFile(nameFile(dir), "Dieci\r\n"));
    HeldLock other(dir);
    QVERIFY(other.take());

    QProcess save;
    save.start(toolPath(), {u"save"_s, dir, u"20"_s, u"Venti"_s});
    QVERIFY(waitForLine(save, "ready"));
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
void TestRecordLock::simultaneousSavesKeepTheHigher()
{
    const QString dir = recordDir();

    for (int round = 0; round < 20; ++round) {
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
        QCOMPARE(higher.readAllStandardOutput().trimmed(), QByteArray("saved"));

        QCOMPARE(readBytes(scoreFile(dir)), QByteArray("30\r\n"));
        QCOMPARE(readBytes(nameFile(dir)), QByteArray("Trenta\r\n"));
    }
}

// Forty copies let go at once. A copy may give up on a lock that stays
// taken too long ("busy"); of all the others the highest score must stay,
// with its own holder.
void TestRecordLock::fortyCopiesAtOnceKeepTheHighest()
{
    constexpr int kCopies = 40;
    const QString dir = recordDir();
    QVERIFY(putFile(scoreFile(dir), "0\r\n") && putFile(nameFile(dir), "Nessuno\r\n"));
    HeldLock gate(dir);
    QVERIFY(gate.take());
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int score = 1; score <= kCopies; ++score) {
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->start(toolPath(), {u"save"_s, dir, QString::number(score), u"Copia %1"_s.arg(score)});
    }
    for (const auto &copy : copies)
        QVERIFY(waitForLine(*copy, "ready"));
    gate.release();
    int highest = 0;
    for (int score = 1; score <= kCopies; ++score) {
        QProcess &copy = *copies[std::size_t(score - 1)];
        QVERIFY(copy.waitForFinished(60000));
        QCOMPARE(copy.exitCode(), 0);
        const QByteArray verdict = copy.readAllStandardOutput().trimmed();
        QVERIFY2(verdict == "saved" || verdict == "kept" || verdict == "busy", verdict.constData());
        if (verdict != "busy")
            highest = score;
    }
    QVERIFY(highest > 0);
    QCOMPARE(readBytes(scoreFile(dir)), QByteArray::number(highest) + "\r\n");
    QCOMPARE(readBytes(nameFile(dir)), "Copia " + QByteArray::number(highest) + "\r\n");
}

QTEST_GUILESS_MAIN(TestRecordLock)
#include "tst_recordlock.moc"
