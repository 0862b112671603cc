// A lab's shared folder: every machine's own pair, merged by readers;
// cloned machines; a folder that goes away and comes back; files planted
// by other machines; a worker stuck on a folder that hangs.

#include "fakes.h"
#include "hangingshare.h"
#include "history/historystore.h"
#include "platform/boundedwork.h"
#include "platform/posixfiles.h"
#include "platform/numbers.h"
#include "records/labfolder.h"
#include "records/recordstore.h"
#include "referee/labhistory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kAnna = u"a1a1a1a1a1a1a1a1"_s;
const QString kBruno = u"b2b2b2b2b2b2b2b2"_s;
const QString kChiara = u"c3c3c3c3c3c3c3c3"_s;

QByteArray slashed(const QString &path)
{
    return QFile::encodeName(path) + '/';
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets a file's time of last write, as a file server would give it.
void setWritten(const QString &path, qint64 seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// One machine of the lab: its tag, its own disk, its worker and store.
class Machine {
public:
    Machine(const QString &lab, const QString &tag, std::chrono::milliseconds patience = 2s)
        : m_tag(tag), m_worker(patience), m_store(slashed(lab), slashed(m_local.path()), tag, m_worker)
    {
    }
    records::LabRecordStore &store() { return m_store; }
    QString local() const { return m_local.path(); }
    platform::BoundedWorker &worker() { return m_worker; }
    const QString &tag() const { return m_tag; }

private:
    QString m_tag;
    QTemporaryDir m_local;
    platform::BoundedWorker m_worker;
    records::LabRecordStore m_store;
};

// A lab folder made as its setting's service makes it.
class Lab {
public:
    Lab() { records::makeLabFolder(slashed(path())); }
    QString path() const { return m_dir.path(); }
    QString machine(const QString &name) const { return m_dir.filePath(u"macchine/"_s + name); }
    QString scoreOf(const QString &name) const { return machine(name) + u"/tavrec6.txt"_s; }
    // Moved out of its place and back, as a share unmounted and mounted again.
    void goAway() const { QVERIFY(QDir().rename(path(), path() + u".away"_s)); }
    void comeBack() const { QVERIFY(QDir().rename(path() + u".away"_s, path())); }

private:
    QTemporaryDir m_dir;
};

history::GameRecord gameOf(const QString &tag, const QString &key, const QString &player)
{
    history::GameRecord game;
    game.id = tag + u'-' + key;
    game.startedAt = QDateTime::currentDateTime();
    game.player = player;
    game.right = 3;
    game.total = 3;
    return game;
}

QStringList idsIn(const history::History &read)
{
    QStringList ids;
    for (const history::GameRecord &game : read.games)
        ids.append(game.id);
    ids.sort();
    return ids;
}

} // namespace

class TestLabFolder : public QObject {
    Q_OBJECT

private slots:
    void theBestOfEveryMachinesPairIsShown();
    void equalScoresLetTheEarlierStand();
    void filesPlantedByOthersCountForNothing();
    void aSaveCutOffHalfwayShowsItsWholePairToOthers();
    void aClonedMachineTakesANameOfItsOwn();
    void clonesSavingAtOnceEachWriteTheirOwnPair();
    void aFolderAwayKeepsTheRecordOnTheMachineUntilItIsBack();
    void aFolderThatCannotBeWrittenIsAway();
    void aShareThatHangsIsToldAwayNotWaitedOn();
    void gamesKeptAwayAreDeliveredOnce();
    void aClonesGamesAreCountedOnceUnderItsName();
    void aStuckWorkerHoldsUpNobody();
    void aPlainFolderIsNoLab();
    void theSettingIsFollowedOnlyWhenRootAloneWritesIt();
};

void TestLabFolder::theBestOfEveryMachinesPairIsShown()
{
    Lab lab;
    Machine anna(lab.path(), kAnna), bruno(lab.path(), kBruno), chiara(lab.path(), kChiara);
    QCOMPARE(anna.store().load().score, QString());
    QCOMPARE(anna.store().save(u"40"_s, u"Anna"_s), records::SaveResult::Saved);
    // Bruno read the record before Anna's: his 30 beat nothing he knew of, and is kept.
    QCOMPARE(bruno.store().save(u"30"_s, u"Bruno"_s), records::SaveResult::Kept);
    QCOMPARE(chiara.store().load().score, u"40\r\n"_s);
    QCOMPARE(chiara.store().save(u"55"_s, u"Chiara"_s), records::SaveResult::Saved);
    for (Machine *machine : {&anna, &bruno, &chiara}) {
        const records::StoredRecord shown = machine->store().load();
        QCOMPARE(shown.score, u"55\r\n"_s);
        QCOMPARE(shown.holder, u"Chiara\r\n"_s);
    }
    // Each machine wrote its own pair and nothing else.
    QCOMPARE(readFile(lab.scoreOf(kAnna)), QByteArray("40\r\n"));
    QCOMPARE(readFile(lab.scoreOf(kChiara)), QByteArray("55\r\n"));
    QCOMPARE(readFile(lab.scoreOf(kBruno)), QByteArray());
    QVERIFY(!QFile::exists(lab.path() + u"/tavrec6.txt"_s));
}

void TestLabFolder::equalScoresLetTheEarlierStand()
{
    Lab lab;
    Machine anna(lab.path(), kAnna), bruno(lab.path(), kBruno);
    anna.store().load();
    bruno.store().load();
    // Both saved 70 at once, each having read no record.
    QCOMPARE(anna.store().save(u"70"_s, u"Anna"_s), records::SaveResult::Saved);
    writeFile(lab.scoreOf(kBruno), "70\r\n");
    writeFile(lab.machine(kBruno) + u"/ntavrec6.txt"_s, "Bruno\r\n");
    // Bruno's file server time is the earlier, whatever the names say.
    setWritten(lab.scoreOf(kBruno), 1'800'000'000);
    setWritten(lab.scoreOf(kAnna), 1'800'000'005);
    QCOMPARE(anna.store().load().holder, u"Bruno\r\n"_s);
    QCOMPARE(records::readLabRecords(slashed(lab.path())).front().name, kBruno);
    // Anna's 70 again beats nothing.
    QCOMPARE(anna.store().save(u"70"_s, u"Anna"_s), records::SaveResult::Kept);
    // At the same time to the nanosecond, the lower name: every reader picks the same.
    setWritten(lab.scoreOf(kAnna), 1'800'000'000);
    QCOMPARE(bruno.store().load().holder, u"Anna\r\n"_s);
}

void TestLabFolder::filesPlantedByOthersCountForNothing()
{
    Lab lab;
    Machine anna(lab.path(), kAnna);
    QCOMPARE(anna.store().save(u"20"_s, u"Anna"_s), records::SaveResult::Saved);
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath(u"tavrec6.txt"_s), "999\r\n");
    writeFile(elsewhere.filePath(u"ntavrec6.txt"_s), "Intruso\r\n");
    // A machine folder that is a link; record files that are links, a FIFO,
    // a directory, a huge file; a journal claiming a record; garbage.
    QVERIFY(QFile::link(elsewhere.path(), lab.machine(u"dddddddddddddddd"_s)));
    QDir().mkpath(lab.machine(u"eeeeeeeeeeeeeeee"_s));
    QVERIFY(QFile::link(elsewhere.filePath(u"tavrec6.txt"_s), lab.scoreOf(u"eeeeeeeeeeeeeeee"_s)));
    writeFile(lab.machine(u"eeeeeeeeeeeeeeee"_s) + u"/ntavrec6.txt"_s, "Intruso\r\n");
    QDir().mkpath(lab.machine(u"ffffffffffffffff"_s));
    QCOMPARE(::mkfifo(QFile::encodeName(lab.scoreOf(u"ffffffffffffffff"_s)).constData(), 0644), 0);
    writeFile(lab.machine(u"ffffffffffffffff"_s) + u"/ntavrec6.txt"_s, "Intruso\r\n");
    QDir().mkpath(lab.machine(u"0000000000000000"_s));
    writeFile(lab.scoreOf(u"0000000000000000"_s), "9" + QByteArray(records::FileRecordStore::kReadLimit + 1, '9'));
    writeFile(lab.machine(u"0000000000000000"_s) + u"/ntavrec6.txt"_s, "Intruso\r\n");
    QDir().mkpath(lab.machine(u"1111111111111111"_s));
    writeFile(lab.scoreOf(u"1111111111111111"_s), "10\r\n");
    writeFile(lab.machine(u"1111111111111111"_s) + u"/ntavrec6.txt"_s, "Onesto\r\n");
    writeFile(lab.machine(u"1111111111111111"_s) + u"/.tavrec6.journal"_s,
              "quorvella journal 1\n5\n999\r\n9\nIntruso\r\n" + QByteArray(64, '0') + '\n');
    QDir().mkpath(lab.machine(u"2222222222222222"_s) + u"/tavrec6.txt"_s);
    QDir().mkpath(lab.machine(u"3333333333333333"_s));
    writeFile(lab.scoreOf(u"3333333333333333"_s), QByteArray("\xff\xfe\x00garbage", 10));
    writeFile(lab.machine(u"3333333333333333"_s) + u"/ntavrec6.txt"_s, QByteArray(3, '\0'));
    // A name no machine has, holding a record.
    QDir().mkpath(lab.machine(u"../../x"_s));
    QDir().mkpath(lab.machine(u"Zeta"_s));
    writeFile(lab.scoreOf(u"Zeta"_s), "500\r\n");
    writeFile(lab.machine(u"Zeta"_s) + u"/ntavrec6.txt"_s, "Intruso\r\n");

    const records::StoredRecord shown = anna.store().load();
    QCOMPARE(shown.score, u"20\r\n"_s);
    QCOMPARE(shown.holder, u"Anna\r\n"_s);
    const QList<records::MachineRecord> all = records::readLabRecords(slashed(lab.path()));
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[1].name, u"1111111111111111"_s);
    QCOMPARE(all[1].record.score, u"10\r\n"_s);
    // Another machine's journal is never obeyed, nor removed.
    QVERIFY(QFile::exists(lab.machine(u"1111111111111111"_s) + u"/.tavrec6.journal"_s));
    QCOMPARE(anna.store().save(u"21"_s, u"Anna"_s), records::SaveResult::Saved);
}

void TestLabFolder::aSaveCutOffHalfwayShowsItsWholePairToOthers()
{
    Lab lab;
    Machine anna(lab.path(), kAnna), bruno(lab.path(), kBruno);
    QCOMPARE(anna.store().save(u"40"_s, u"Anna"_s), records::SaveResult::Saved);
    // Anna's next save is cut off by the server after its journal and the
    // new score file, before the holder's: her folder holds 93 beside "Anna".
    records::FixedRecordDirectory annasFolder(lab.machine(kAnna));
    records::FileRecordStore cutOff(annasFolder, {}, [&] {
        writeFile(lab.scoreOf(kAnna), "93\r\n");
        throw platform::RuntimeError(platform::RuntimeError::Kind::File, lab.scoreOf(kAnna), u"Input/output error"_s);
    });
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, cutOff.save(u"93"_s, u"Niccolò"_s));
    QCOMPARE(readFile(lab.machine(kAnna) + u"/ntavrec6.txt"_s), QByteArray("Anna\r\n"));
    for (int read = 0; read < 2; ++read) {
        const records::StoredRecord shown = bruno.store().load();
        QCOMPARE(shown.score, u"93\r\n"_s);
        QCOMPARE(shown.holder, u"Niccolò\r\n"_s);
    }
    // Read, never obeyed: the journal stays for Anna's machine to finish.
    QVERIFY(QFile::exists(lab.machine(kAnna) + u"/.tavrec6.journal"_s));
    QCOMPARE(readFile(lab.machine(kAnna) + u"/ntavrec6.txt"_s), QByteArray("Anna\r\n"));
    QCOMPARE(anna.store().load().holder, u"Niccolò\r\n"_s);
    QCOMPARE(readFile(lab.machine(kAnna) + u"/ntavrec6.txt"_s), QByteArray("Niccol\xf2\r\n"));
}

void TestLabFolder::aClonedMachineTakesANameOfItsOwn()
{
    // Two machines from one image: one tag, each its own disk.
    Lab lab;
    Machine first(lab.path(), kAnna), clone(lab.path(), kAnna);
    QCOMPARE(first.store().save(u"12"_s, u"Anna"_s), records::SaveResult::Saved);
    QCOMPARE(clone.store().save(u"15"_s, u"Bruno"_s), records::SaveResult::Saved);
    const QString cloneName = records::claimMachineName(
        slashed(lab.path()), kAnna, records::privateIdentity(slashed(clone.local()), kAnna));
    QVERIFY(cloneName.startsWith(kAnna + u'-'));
    QCOMPARE(readFile(lab.scoreOf(kAnna)), QByteArray("12\r\n"));
    QCOMPARE(readFile(lab.scoreOf(cloneName)), QByteArray("15\r\n"));
    // The first keeps its name, start after start; the identity stays.
    const QByteArray identity = records::privateIdentity(slashed(first.local()), kAnna);
    QCOMPARE(records::privateIdentity(slashed(first.local()), kAnna), identity);
    // Something else at its name is refused, never waited on.
    QTemporaryDir other;
    const QString planted = other.filePath(u"identita-"_s + kAnna);
    QVERIFY(QDir().mkdir(planted));
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, records::privateIdentity(slashed(other.path()), kAnna));
    QVERIFY(QDir().rmdir(planted));
    QVERIFY(QFile::link(first.local() + u"/identita-"_s + kAnna, planted));
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, records::privateIdentity(slashed(other.path()), kAnna));
    QCOMPARE(records::claimMachineName(slashed(lab.path()), kAnna, identity), kAnna);
    QCOMPARE(first.store().load().holder, u"Bruno\r\n"_s);
}

void TestLabFolder::clonesSavingAtOnceEachWriteTheirOwnPair()
{
    // Real processes, all of this machine's id, each with its own disk, all
    // saving at once: none fails, none writes another's file, the best stands.
    Lab lab;
    QVERIFY(QProcess::execute(QStringLiteral(RECORD_TOOL), {u"make-lab"_s, lab.path()}) == 0);
    std::vector<std::unique_ptr<QTemporaryDir>> disks;
    std::vector<std::unique_ptr<QProcess>> tools;
    const int kClones = 8;
    for (int i = 0; i < kClones; ++i) {
        disks.push_back(std::make_unique<QTemporaryDir>());
        tools.push_back(std::make_unique<QProcess>());
        tools.back()->start(QStringLiteral(RECORD_TOOL), {u"--local"_s, disks.back()->path(), u"save"_s, lab.path(),
                                                          QString::number(50 + i), u"Clone %1"_s.arg(i)});
    }
    int saved = 0;
    for (auto &tool : tools) {
        QVERIFY(tool->waitForFinished(30000));
        const QList<QByteArray> lines = tool->readAllStandardOutput().split('\n');
        QVERIFY2(lines.size() >= 2 && (lines[1] == "saved" || lines[1] == "kept"), tool->readAllStandardError());
        saved += lines[1] == "saved" ? 1 : 0;
    }
    QVERIFY(saved >= 1);
    QProcess show;
    show.start(QStringLiteral(RECORD_TOOL), {u"--local"_s, disks.front()->path(), u"show"_s, lab.path()});
    QVERIFY(show.waitForFinished(30000));
    QCOMPARE(show.readAllStandardOutput(), QByteArray("record\n57%0D%0A\nClone%207%0D%0A\n"));
    // Each wrote under a name of its own: no two identities in one folder.
    const QStringList folders = QDir(lab.path() + u"/macchine"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), kClones);
    QSet<QByteArray> identities;
    for (const QString &folder : folders)
        identities.insert(readFile(lab.machine(folder) + u"/identita"_s));
    QCOMPARE(identities.size(), folders.size());
}

void TestLabFolder::aFolderAwayKeepsTheRecordOnTheMachineUntilItIsBack()
{
    Lab lab;
    Machine anna(lab.path(), kAnna), bruno(lab.path(), kBruno);
    QCOMPARE(bruno.store().save(u"30"_s, u"Bruno"_s), records::SaveResult::Saved);
    QCOMPARE(anna.store().load().score, u"30\r\n"_s);
    QVERIFY(!anna.store().isAway());
    // The game goes on while the folder goes; its end finds it away.
    lab.goAway();
    QVERIFY(!anna.store().reachable());
    QCOMPARE(anna.store().save(u"44"_s, u"Anna"_s), records::SaveResult::Away);
    QVERIFY(anna.store().isAway());
    // Away, the machine shows its own record kept and the last one it read.
    QCOMPARE(anna.store().load().score, u"44\r\n"_s);
    QCOMPARE(anna.store().save(u"41"_s, u"Anna"_s), records::SaveResult::Away);
    lab.comeBack();
    QVERIFY(anna.store().reachable());
    // Back: the next start delivers the machine's best, once.
    const records::StoredRecord shown = bruno.store().load();
    QCOMPARE(shown.score, u"30\r\n"_s);
    QCOMPARE(anna.store().load().score, u"44\r\n"_s);
    QVERIFY(!anna.store().isAway());
    QCOMPARE(readFile(lab.scoreOf(kAnna)), QByteArray("44\r\n"));
    QCOMPARE(readFile(anna.local() + u"/uscita/record-"_s + kAnna + u"/tavrec6.txt"_s), QByteArray());
    QCOMPARE(bruno.store().load().holder, u"Anna\r\n"_s);
    // Delivered already: another start writes nothing.
    setWritten(lab.scoreOf(kAnna), 1'800'000'000);
    QCOMPARE(anna.store().load().score, u"44\r\n"_s);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(lab.scoreOf(kAnna)).constData(), &info), 0);
    QCOMPARE(qint64(info.st_mtim.tv_sec), 1'800'000'000);
}

void TestLabFolder::aFolderThatCannotBeWrittenIsAway()
{
    // A pupil's process, as the unprivileged player, on a folder that only
    // root may write (a share gone read-only): the record stays on its disk.
    if (::geteuid() != 0)
        QSKIP("needs root to be another user");
    Lab lab;
    QTemporaryDir local;
    QCOMPARE(::chmod(QFile::encodeName(local.path()).constData(), 0777), 0);
    QCOMPARE(::chmod(QFile::encodeName(lab.path()).constData(), 0755), 0);
    QProcess tool;
    tool.start(QStringLiteral(RECORD_TOOL),
               {u"--as-player"_s, u"--local"_s, local.path(), u"save"_s, lab.path(), u"33"_s, u"Anna"_s});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.readAllStandardOutput(), QByteArray("ready\naway\n"));
    QCOMPARE(readFile(local.path() + u"/uscita/record-"_s + history::machineTag() + u"/tavrec6.txt"_s),
             QByteArray("33\r\n"));
    QCOMPARE(QDir(lab.path() + u"/macchine"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestLabFolder::aShareThatHangsIsToldAwayNotWaitedOn()
{
    // The lab's tool, a process of its own, on a share whose server hangs:
    // it answers within its patience, and the record goes on the share later.
    if (!HangingShare::canMount())
        QSKIP("needs root, sshfs, OpenSSH's sftp-server and FUSE");
    QTemporaryDir base, local;
    HangingShare share(base.path());
    QVERIFY(share.isMounted());
    const auto save = [&](QProcess &tool, const QString &score) {
        tool.start(QStringLiteral(RECORD_TOOL), {u"--local"_s, local.path(), u"save"_s, share.mount(), score, u"Anna"_s});
    };
    QProcess first;
    save(first, u"7"_s);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.readAllStandardOutput(), QByteArray("ready\nsaved\n"));
    share.hang();
    QProcess second;
    save(second, u"9"_s);
    QByteArray told;
    QVERIFY(QTest::qWaitFor([&] { return (told += second.readAllStandardOutput()) == "ready\naway\n"; }, 20000));
    share.goOn();
    QVERIFY(second.waitForFinished(30000));
    QProcess show;
    show.start(QStringLiteral(RECORD_TOOL), {u"--local"_s, local.path(), u"show"_s, share.mount()});
    QVERIFY(show.waitForFinished(30000));
    QCOMPARE(show.readAllStandardOutput(), QByteArray("record\n9%0D%0A\nAnna%0D%0A\n"));
}

void TestLabFolder::gamesKeptAwayAreDeliveredOnce()
{
    Lab lab;
    Machine anna(lab.path(), kAnna);
    referee::LabHistoryWriter writer(slashed(lab.path()), slashed(anna.local()), kAnna, anna.worker());
    writer.keep(gameOf(kAnna, u"1"_s, u"Anna"_s));
    const QStringList paths = referee::labHistoryPaths(slashed(lab.path()), slashed(anna.local()));
    lab.goAway();
    writer.keep(gameOf(kAnna, u"2"_s, u"Anna"_s));
    writer.keep(gameOf(kAnna, u"3"_s, u"Luca"_s));
    lab.comeBack();
    // The teacher's view meanwhile: the folder's games and the outbox's, each once.
    QCOMPARE(idsIn(history::readPaths(paths)), (QStringList{kAnna + u"-1"_s, kAnna + u"-2"_s, kAnna + u"-3"_s}));
    QCOMPARE(idsIn(history::readPaths({lab.path()})), QStringList{kAnna + u"-1"_s});
    // A delivery cut off after its append, made again: nothing twice.
    writer.deliver();
    const QString delivered = lab.path() + u'/' + history::historyFileName(kAnna);
    const QString again = anna.local() + u"/uscita/consegna/"_s + history::historyFileName(kAnna);
    QVERIFY(QFile::copy(delivered, again));
    writer.keep(gameOf(kAnna, u"4"_s, u"Anna"_s));
    writer.deliver();
    const history::History read = history::readPaths(paths);
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(idsIn(read), (QStringList{kAnna + u"-1"_s, kAnna + u"-2"_s, kAnna + u"-3"_s, kAnna + u"-4"_s}));
    QCOMPARE(idsIn(history::readPaths({lab.path()})), idsIn(read));
    QVERIFY(!QFile::exists(again));
    QVERIFY(!QFile::exists(anna.local() + u"/uscita/"_s + history::historyFileName(kAnna)));
    // Kept with the host name of the machine that kept it.
    QCOMPARE(read.games.front().machineName, QSysInfo::machineHostName());
}

void TestLabFolder::aClonesGamesAreCountedOnceUnderItsName()
{
    Lab lab;
    Machine first(lab.path(), kAnna), clone(lab.path(), kAnna);
    referee::LabHistoryWriter firstWriter(slashed(lab.path()), slashed(first.local()), kAnna, first.worker());
    referee::LabHistoryWriter cloneWriter(slashed(lab.path()), slashed(clone.local()), kAnna, clone.worker());
    firstWriter.keep(gameOf(kAnna, u"1"_s, u"Anna"_s));
    cloneWriter.keep(gameOf(kAnna, u"2"_s, u"Bruno"_s));
    firstWriter.keep(gameOf(kAnna, u"3"_s, u"Anna"_s));
    const history::History read = history::readPaths({lab.path()});
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.games.size(), 3);
    const QString cloneName = records::claimMachineName(
        slashed(lab.path()), kAnna, records::privateIdentity(slashed(clone.local()), kAnna));
    QVERIFY(QFile::exists(lab.path() + u'/' + history::historyFileName(cloneName)));
    QVERIFY(idsIn(read).contains(cloneName + u"-2"_s));
}

void TestLabFolder::aStuckWorkerHoldsUpNobody()
{
    platform::BoundedWorker worker(50ms);
    std::atomic<bool> release = false;
    std::atomic<int> runs = 0;
    // A task that waits as a stat on a dead mount would.
    QCOMPARE(worker.run<int>([&release, &runs] {
                 ++runs;
                 while (!release)
                     std::this_thread::sleep_for(1ms);
                 return 1;
             }),
             std::nullopt);
    QVERIFY(worker.isBusy());
    // While it is stuck, no other task is started behind it.
    QCOMPARE(worker.run<int>([&runs] { return ++runs; }), std::nullopt);
    QCOMPARE(runs.load(), 1);
    release = true;
    QVERIFY(QTest::qWaitFor([&] { return !worker.isBusy(); }, 5000));
    QCOMPARE(worker.run<int>([] { return 7; }), std::optional(7));
    // A task's failure comes back to its caller.
    QVERIFY_THROWS_EXCEPTION(platform::RuntimeError, worker.run<int>([]() -> int {
        platform::throwFileError(u"x"_s, ENOENT);
    }));
}

void TestLabFolder::aPlainFolderIsNoLab()
{
    QTemporaryDir plain;
    QVERIFY(!records::isLabFolder(slashed(plain.path())));
    writeFile(plain.filePath(u"macchine"_s), "a file");
    QVERIFY(!records::isLabFolder(slashed(plain.path())));
    QTemporaryDir elsewhere;
    QVERIFY(QFile::remove(plain.filePath(u"macchine"_s)));
    QVERIFY(QFile::link(elsewhere.path(), plain.filePath(u"macchine"_s)));
    QVERIFY(!records::isLabFolder(slashed(plain.path())));
    // Today's layout stays today's: the plain tool writes the plain files.
    QTemporaryDir today;
    QProcess tool;
    tool.start(QStringLiteral(RECORD_TOOL), {u"save"_s, today.path(), u"9"_s, u"Anna"_s});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.readAllStandardOutput(), QByteArray("ready\nsaved\n"));
    QCOMPARE(readFile(today.filePath(u"tavrec6.txt"_s)), QByteArray("9\r\n"));
    QVERIFY(!QFile::exists(today.filePath(u"macchine"_s)));
}

void TestLabFolder::theSettingIsFollowedOnlyWhenRootAloneWritesIt()
{
    if (::geteuid() != 0)
        QSKIP("needs root to own the setting");
    QTemporaryDir etc;
    const QByteArray path = QFile::encodeName(etc.filePath(u"condivisa.conf"_s));
    QCOMPARE(::chmod(QFile::encodeName(etc.path()).constData(), 0755), 0);
    QCOMPARE(records::readLabSetting(path).folder, QByteArray());
    QCOMPARE(records::readLabSetting(path).problem, QString());
    writeFile(etc.filePath(u"condivisa.conf"_s), "# la cartella del laboratorio\n\n  /srv/laboratorio  \n/altro\n");
    QCOMPARE(::chmod(path.constData(), 0644), 0);
    QCOMPARE(records::readLabSetting(path).folder, QByteArray("/srv/laboratorio/"));
    // Writable by others, or in a folder others may write: not followed, and told.
    for (const auto &[file, folder] : {std::pair{0664, 0755}, std::pair{0646, 0755}, std::pair{0644, 0777}}) {
        QCOMPARE(::chmod(path.constData(), mode_t(file)), 0);
        QCOMPARE(::chmod(QFile::encodeName(etc.path()).constData(), mode_t(folder)), 0);
        const records::LabSetting setting = records::readLabSetting(path);
        QCOMPARE(setting.folder, QByteArray());
        QVERIFY(!setting.problem.isEmpty());
    }
    QCOMPARE(::chmod(QFile::encodeName(etc.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(path.constData(), 0644), 0);
    QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
    QVERIFY(!records::readLabSetting(path).problem.isEmpty());
    QCOMPARE(::chown(path.constData(), 0, 0), 0);
    writeFile(etc.filePath(u"condivisa.conf"_s), "srv/relativa\n");
    QVERIFY(!records::readLabSetting(path).problem.isEmpty());
    // A link in its place is not the setting.
    QVERIFY(QFile::remove(etc.filePath(u"condivisa.conf"_s)));
    QTemporaryDir other;
    writeFile(other.filePath(u"x"_s), "/srv/laboratorio\n");
    QVERIFY(QFile::link(other.filePath(u"x"_s), etc.filePath(u"condivisa.conf"_s)));
    QCOMPARE(records::readLabSetting(path).folder, QByteArray());
    QVERIFY(!records::readLabSetting(path).problem.isEmpty());
}

QTEST_GUILESS_MAIN(TestLabFolder)
#include "tst_labfolder.moc"
