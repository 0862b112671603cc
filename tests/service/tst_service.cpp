// The referee's service as the installed game meets it: started as systemd
// starts it, on a record directory of the test's own, played through
// ServiceReferee; and attacked as a pupil with a shell would attack it,
// from other accounts, by replaying bytes and by killing it.

#include "history/historystore.h"
#include "platform/numbers.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"
#include "referee/protocol.h"
#include "referee/servicereferee.h"
#include "fakes.h"
#include "hangingshare.h"
#include "servicerun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using referee::Refusal;
using referee::protocol::Message;

namespace {

QByteArray fileIn(const QString &dir, const char16_t *name)
{
    QFile file(dir + u'/' + QString::fromUtf16(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

QByteArray pairIn(const QString &dir)
{
    return fileIn(dir, records::kScoreFileName) + '|' + fileIn(dir, records::kNameFileName);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void writePair(const QString &dir, const QByteArray &score, const QByteArray &name)
{
    writeFile(dir + u'/' + QString::fromUtf16(records::kScoreFileName), score);
    writeFile(dir + u'/' + QString::fromUtf16(records::kNameFileName), name);
}

// No record stored: no files yet, or the empty ones a first read leaves.
bool noRecordIn(const QString &dir)
{
    const QByteArray pair = pairIn(dir);
    return pair == "<none>|<none>" || pair == "|";
}

QList<history::GameRecord> gamesIn(const QString &dir)
{
    return history::readPaths({dir}).games;
}

Refusal refusalOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const referee::Refused &refused) {
        return refused.why();
    }
    QTest::qFail("the call was not refused", __FILE__, __LINE__);
    return Refusal::Unreachable;
}

// Waits until the service serves: a greeting answered.
bool serving(const ServiceRun &run)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        RawClient client(run.socketPath());
        if (client.send(Message{"hello", {"1"}}) && client.answer(1s) == Message{"hello", {"1"}})
            return true;
        QTest::qSleep(20);
    }
    return false;
}

// Plays answers to the questions posed, right as many times as asked,
// then wrong ones, and ends the game; gives the outcome.
referee::Outcome play(referee::ServiceReferee &referee, const QString &player, int right, int wrong,
                      history::Ending how = history::Ending::Exit)
{
    referee.begin(player);
    for (int i = 0; i < right + wrong; ++i) {
        const quiz::Question question = referee.nextQuestion();
        referee.answer(QString::number(i < right ? question.expectedProduct : question.expectedProduct + 1));
    }
    return referee.end(how);
}

// The attacks a pupil can make from her own account, each in a process of
// that account, with nothing that allocates after the fork.
enum class Attack { HundredConnections, GarbageFlood, RequestFlood, PartialMessage, NeverReads };

struct Shared {
    std::atomic<int> floodConnections{0};
};

int connectTo(const char *path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendText(int fd, const char *text)
{
    (void)::send(fd, text, std::strlen(text), MSG_NOSIGNAL);
}

// A request in its turn: sent, and its answer read.
void ask(int fd, const char *request)
{
    sendText(fd, request);
    char buffer[256];
    (void)::recv(fd, buffer, sizeof buffer, 0);
}

// Reports that the service closed the connection: 'c' on the pipe.
void reportClose(int fd, int report)
{
    pollfd watched{fd, POLLRDHUP, 0};
    while (::poll(&watched, 1, -1) <= 0 || !(watched.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        char buffer[256];
        (void)::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    }
    (void)::write(report, "c", 1);
}

[[noreturn]] void attackAs(uid_t account, const char *path, Attack attack, int report, Shared *shared)
{
    if (::setgroups(0, nullptr) != 0 || ::setresgid(account, account, account) != 0
        || ::setresuid(account, account, account) != 0)
        ::_exit(1);
    static char garbage[65536];
    std::memset(garbage, 'x', sizeof garbage);
    switch (attack) {
    case Attack::HundredConnections:
        for (int i = 0; i < 100; ++i)
            (void)connectTo(path);
        (void)::write(report, "r", 1);
        break;
    case Attack::GarbageFlood:
        for (bool first = true;; first = false) {
            const int fd = connectTo(path);
            (void)::send(fd, garbage, sizeof garbage, MSG_NOSIGNAL);
            ::close(fd);
            ++shared->floodConnections;
            if (first)
                (void)::write(report, "r", 1);
        }
    case Attack::RequestFlood: {
        const int fd = connectTo(path);
        ask(fd, "hello 1\n1");
        (void)::write(report, "r", 1);
        char buffer[64];
        // A bot as fast as the socket: each request answered, at once.
        for (;;) {
            sendText(fd, "next\n");
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0)
                ::_exit(0);
        }
    }
    case Attack::PartialMessage: {
        const int fd = connectTo(path);
        ask(fd, "hello 1\n1");
        sendText(fd, "begin 9\nAnn");
        (void)::write(report, "r", 1);
        reportClose(fd, report);
        break;
    }
    case Attack::NeverReads: {
        const int fd = connectTo(path);
        ask(fd, "hello 1\n1");
        // A request at a time, in its turn but for the answers, none of
        // which it reads: each holds the long record, and the socket fills.
        const timespec pause{0, 20'000'000};
        for (int i = 0; i < 30; ++i) {
            sendText(fd, "begin 4\nAnna");
            ::nanosleep(&pause, nullptr);
        }
        (void)::write(report, "r", 1);
        reportClose(fd, report);
        break;
    }
    }
    for (;;)
        ::pause();
}

// Whether the pipe gives that many bytes within the wait.
bool bytesCome(int fd, int count, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, int(left.count())) <= 0)
            return false;
        char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            --count;
    }
    return true;
}

qint64 millisecondsOf(const std::function<void()> &call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool traced(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed() != "0";
    return false;
}

} // namespace

class TestService : public QObject {
    Q_OBJECT

private slots:
    void aWholeGameIsSavedAndKept();
    void aLabMachineKeepsItsGamesWhileTheFolderIsAwayAndDeliversThemOnce();
    void aLabFolderThatHangsHoldsUpNoOtherGame();
    void aFileErrorIsTheOneTheStoreWouldThrow();
    void whatBreaksTheProtocolDropsTheClientAlone_data();
    void whatBreaksTheProtocolDropsTheClientAlone();
    void eachAccountHasItsBounds();
    void otherAccountsAttacksDoNotDelayAGamesEnd();
    void aReplayedExchangeIsJudgedAsANewGame();
    void aFloodOfEndsLeavesTheHistorysReadersTheirTurn();
    void aServiceKilledMidGameLosesNothingStored();
    void aServiceKilledAtEachStepOfAnEndLeavesAWholeRecord();
    void aStopOrAnIdleEndKeepsTheGamesInProgress();
    void startsOnlyAsSystemdStartsIt_data();
    void startsOnlyAsSystemdStartsIt();
};

void TestService::aWholeGameIsSavedAndKept()
{
    ServiceRun run;
    run.start();
    referee::ServiceReferee referee(run.socketPath());
    referee.connect();
    const referee::Outcome outcome = play(referee, u"Zoë Niccolò"_s, 2, 1);
    QCOMPARE(outcome.rightCount, 2);
    QCOMPARE(outcome.wrongCount, 1);
    QVERIFY(outcome.recordBeaten);
    QCOMPARE(outcome.saved, records::SaveResult::Saved);
    QCOMPARE(pairIn(run.recordDir()), QByteArray("2\r\n|Zo\xeb Niccol\xf2\r\n"));
    // The next game on the same connection reads the record as stored.
    const records::StoredRecord record = referee.begin(u"Luca"_s);
    QCOMPARE(record.score, u"2\r\n"_s);
    QCOMPARE(record.holder, u"Zoë Niccolò\r\n"_s);
    referee.nextQuestion();
    referee.pause();
    QCOMPARE(refusalOf([&] { referee.answer(u"6"); }), Refusal::Paused);
    referee.resume();
    referee.answer(u"6");
    QCOMPARE(refusalOf([&] { referee.answer(u"6"); }), Refusal::NotAwaiting);
    QCOMPARE(referee.end(history::Ending::NewGame).recordBeaten, false);
    // After its end a game holds the clock as the game's own process lets it, and poses nothing.
    referee.pause();
    referee.resume();
    QCOMPARE(refusalOf([&] { referee.nextQuestion(); }), Refusal::NoGame);

    const QList<history::GameRecord> games = gamesIn(run.recordDir());
    QCOMPARE(games.size(), 2);
    QCOMPARE(games[0].player, u"Zoë Niccolò"_s);
    QCOMPARE(games[0].right, 2);
    QCOMPARE(games[0].wrongAnswers.size(), 1);
    QVERIFY(games[0].newRecord);
    QCOMPARE(games[1].ending, history::Ending::NewGame);
}

void TestService::aLabMachineKeepsItsGamesWhileTheFolderIsAwayAndDeliversThemOnce()
{
    if (::geteuid() != 0)
        QSKIP("needs root to own the setting");
    ServiceRun run;
    const QString lab = run.base() + u"/laboratorio"_s;
    QVERIFY(QDir().mkdir(lab));
    writeFile(run.settingPath(), "# il laboratorio\n" + QFile::encodeName(lab) + '\n');
    run.start({u"--lab-retry"_s, u"1"_s});
    referee::ServiceReferee referee(run.socketPath());
    referee.connect();
    QCOMPARE(play(referee, u"Anna"_s, 2, 1).saved, records::SaveResult::Saved);
    const QString own = lab + u"/macchine/"_s + history::machineTag();
    QCOMPARE(pairIn(own), QByteArray("2\r\n|Anna\r\n"));
    QVERIFY(noRecordIn(run.recordDir()));

    // The folder goes while a game is played: it goes on, and its end says so.
    referee.begin(u"Bruno"_s);
    QVERIFY(QDir().rename(lab, lab + u".via"_s));
    for (int i = 0; i < 3; ++i)
        referee.answer(QString::number(referee.nextQuestion().expectedProduct));
    const referee::Outcome away = referee.end(history::Ending::TimeUp);
    QVERIFY(away.recordBeaten);
    QCOMPARE(away.saved, records::SaveResult::Away);
    // An end with no record says it too; a new game from the menu says nothing.
    QCOMPARE(play(referee, u"Chiara"_s, 0, 1).saved, records::SaveResult::Away);
    QCOMPARE(play(referee, u"Dario"_s, 1, 0, history::Ending::NewGame).saved, records::SaveResult::Kept);
    QVERIFY(QDir().rename(lab + u".via"_s, lab));
    // Back, and no game played: the service delivers by itself.
    QVERIFY(QTest::qWaitFor([&] { return gamesIn(lab).size() == 4; }, 10000));
    QCOMPARE(pairIn(own), QByteArray("3\r\n|Bruno\r\n"));

    // Back: the next game starts on the record kept away, delivered once.
    const records::StoredRecord record = referee.begin(u"Elena"_s);
    QCOMPARE(record.score, u"3\r\n"_s);
    QCOMPARE(record.holder, u"Bruno\r\n"_s);
    QCOMPARE(referee.end(history::Ending::Exit).saved, records::SaveResult::Kept);
    QCOMPARE(pairIn(own), QByteArray("3\r\n|Bruno\r\n"));
    QStringList players;
    for (const history::GameRecord &game : gamesIn(lab))
        players.append(game.player);
    players.sort();
    QCOMPARE(players, (QStringList{u"Anna"_s, u"Bruno"_s, u"Chiara"_s, u"Dario"_s, u"Elena"_s}));
    QCOMPARE(gamesIn(run.recordDir() + u"/uscita"_s), QList<history::GameRecord>{});
}

void TestService::aLabFolderThatHangsHoldsUpNoOtherGame()
{
    if (!HangingShare::canMount())
        QSKIP("needs root, sshfs, OpenSSH's sftp-server and FUSE");
    ServiceRun run;
    HangingShare share(run.base());
    QVERIFY(share.isMounted());
    writeFile(run.settingPath(), QFile::encodeName(share.mount()) + '\n');
    run.start({u"--lab-retry"_s, u"3600"_s});
    referee::ServiceReferee anna(run.socketPath()), bruno(run.socketPath());
    anna.connect();
    bruno.connect();
    QCOMPARE(anna.begin(u"Anna"_s).score, QString());
    QCOMPARE(bruno.begin(u"Bruno"_s).score, QString());
    anna.answer(QString::number(anna.nextQuestion().expectedProduct));
    bruno.answer(QString::number(bruno.nextQuestion().expectedProduct));

    // The server hangs as both games end: Anna's end waits on the folder
    // for its patience alone, Bruno's game goes on and ends meanwhile; no
    // answer comes too late for a client, and both games are kept here.
    share.hang();
    QCOMPARE(anna.end(history::Ending::Exit).saved, records::SaveResult::Away);
    bruno.answer(QString::number(bruno.nextQuestion().expectedProduct));
    QCOMPARE(bruno.end(history::Ending::Exit).saved, records::SaveResult::Away);
    QCOMPARE(play(anna, u"Chiara"_s, 0, 1).saved, records::SaveResult::Away);
    QStringList kept;
    const QString outbox = run.recordDir() + u"/uscita"_s;
    for (const history::GameRecord &game : history::readPaths({outbox, outbox + u"/consegna"_s}).games)
        kept.append(game.player);
    kept.sort();
    QCOMPARE(kept, (QStringList{u"Anna"_s, u"Bruno"_s, u"Chiara"_s}));

    // The server goes on: an end once the folder is reached delivers
    // everything, each game once, and the best record kept while it hung.
    share.goOn();
    QVERIFY(QTest::qWaitFor([&] { return play(anna, u"Dario"_s, 0, 1).saved == records::SaveResult::Kept; }, 20000));
    QStringList delivered;
    QVERIFY(QTest::qWaitFor([&] {
        delivered.clear();
        for (const history::GameRecord &game : gamesIn(share.served())) {
            if (game.player != u"Dario")
                delivered.append(game.player);
        }
        delivered.sort();
        return delivered.size() >= 3;
    }, 20000));
    QCOMPARE(delivered, (QStringList{u"Anna"_s, u"Bruno"_s, u"Chiara"_s}));
    const records::StoredRecord record = anna.begin(u"Elena"_s);
    QCOMPARE(record.score, u"2\r\n"_s);
    QCOMPARE(record.holder, u"Bruno\r\n"_s);
}

void TestService::aFileErrorIsTheOneTheStoreWouldThrow()
{
    ServiceRun run;
    QVERIFY(QDir().mkdir(run.recordDir() + u'/' + QString::fromUtf16(records::kScoreFileName)));
    run.start();
    records::FixedRecordDirectory directory(run.recordDir() + u'/');
    records::FileRecordStore inProcess(directory);
    QString expected;
    try {
        inProcess.load();
    } catch (const platform::RuntimeError &error) {
        expected = error.subject() + u": "_s + error.reason();
    }
    QVERIFY(!expected.isEmpty());
    referee::ServiceReferee referee(run.socketPath());
    referee.connect();
    try {
        referee.begin(u"Anna"_s);
        QFAIL("a record was read");
    } catch (const platform::RuntimeError &error) {
        QCOMPARE(error.kind(), platform::RuntimeError::Kind::File);
        QCOMPARE(error.subject() + u": "_s + error.reason(), expected);
    }
    // The connection stays: the error was an answer.
    QCOMPARE(refusalOf([&] { referee.nextQuestion(); }), Refusal::NoGame);
}

void TestService::whatBreaksTheProtocolDropsTheClientAlone_data()
{
    QTest::addColumn<QList<Message>>("inTurn");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("gameKept");
    const QList<Message> greeted{{"hello", {"1"}}};
    const QList<Message> posed = greeted + QList<Message>{{"begin", {"Anna"}}, {"next", {}}};
    const QList<Message> answered = posed + QList<Message>{{"answer", {"42"}}};
    QTest::newRow("a request before the greeting") << QList<Message>{} << QByteArray("begin 4\nAnna") << false;
    QTest::newRow("another version") << QList<Message>{} << QByteArray("hello 1\n2") << false;
    QTest::newRow("a second greeting") << greeted << QByteArray("hello 1\n1") << false;
    QTest::newRow("an unknown word") << greeted << QByteArray("save 2 4\n99Anna") << false;
    QTest::newRow("a size not canonical") << greeted << QByteArray("answer 02\n42") << false;
    QTest::newRow("a part beyond its word's bound") << greeted << QByteArray("answer 999999\n") << false;
    QTest::newRow("a head line without end") << greeted << QByteArray(1000, '1') << false;
    QTest::newRow("a verdict sent as a request") << posed << QByteArray("verdict 1 2 1\n199") << false;
    QTest::newRow("an ending sent as a request") << answered << QByteArray("ended 2 2 1 5\n9901saved") << true;
    QTest::newRow("an unknown ending") << answered << QByteArray("end 7\nvictory") << true;
    QTest::newRow("two requests at once") << answered << QByteArray("next\nnext\n") << true;
}

// The client is closed, its game abandoned (kept as a closed window when
// answered), and the next client plays.
void TestService::whatBreaksTheProtocolDropsTheClientAlone()
{
    QFETCH(QList<Message>, inTurn);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, gameKept);
    ServiceRun run;
    run.start();
    QVERIFY(serving(run));
    RawClient client(run.socketPath());
    for (const Message &request : inTurn) {
        QVERIFY(client.send(request));
        QVERIFY(client.answer());
    }
    QVERIFY(client.send(bytes));
    QVERIFY2(client.isClosedWithin(5s), "the client was not closed");
    QVERIFY(noRecordIn(run.recordDir()));
    const QList<history::GameRecord> abandoned = gamesIn(run.recordDir());
    QCOMPARE(abandoned.size(), gameKept ? 1 : 0);
    if (gameKept)
        QCOMPARE(abandoned.front().ending, history::Ending::WindowClosed);

    referee::ServiceReferee next(run.socketPath());
    next.connect();
    QCOMPARE(play(next, u"Luca"_s, 1, 0).saved, records::SaveResult::Saved);
}

void TestService::eachAccountHasItsBounds()
{
    ServiceRun run;
    run.start();
    QVERIFY(serving(run));
    std::vector<std::unique_ptr<referee::ServiceReferee>> referees;
    for (int i = 0; i < 8; ++i) {
        referees.push_back(std::make_unique<referee::ServiceReferee>(run.socketPath()));
        referees.back()->connect();
    }
    // A ninth connection of the account is closed at once.
    RawClient ninth(run.socketPath());
    QVERIFY(ninth.isClosedWithin(5s));
    for (int i = 0; i < 4; ++i)
        referees[i]->begin(u"Anna"_s);
    QCOMPARE(refusalOf([&] { referees[4]->begin(u"Anna"_s); }), Refusal::TooManyGames);
    // A game begun again on its connection is still one game.
    referees[0]->begin(u"Anna"_s);
    referees[1]->end(history::Ending::NewGame);
    referees[4]->begin(u"Anna"_s);
    referees.clear();
    // Closed connections count no more.
    referee::ServiceReferee after(run.socketPath());
    after.connect();
    after.begin(u"Anna"_s);
}

void TestService::otherAccountsAttacksDoNotDelayAGamesEnd()
{
    if (::geteuid() != 0)
        QSKIP("the attacks come from other accounts: root makes them");
    ServiceRun run;
    // A record held by a long name: every begun answer is as long.
    writePair(run.recordDir(), "0\r\n", QByteArray(60000, 'a') + "\r\n");
    run.start();
    QVERIFY(serving(run));
    auto *shared = static_cast<Shared *>(
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    QVERIFY(shared != MAP_FAILED);
    new (shared) Shared;
    int reports[2];
    QCOMPARE(::pipe2(reports, O_CLOEXEC), 0);
    const QByteArray path = run.socketPath();
    std::vector<pid_t> attackers;
    const Attack attacks[] = {Attack::HundredConnections, Attack::GarbageFlood, Attack::RequestFlood,
                              Attack::PartialMessage, Attack::NeverReads};
    uid_t account = 60000;
    for (const Attack attack : attacks) {
        const pid_t pid = ::fork();
        if (pid == 0)
            attackAs(account, path.constData(), attack, reports[1], shared);
        attackers.push_back(pid);
        ++account;
    }
    const auto stopAttacks = qScopeGuard([&] {
        for (const pid_t pid : attackers) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::close(reports[0]);
        ::close(reports[1]);
        ::munmap(shared, sizeof(Shared));
    });
    QVERIFY2(bytesCome(reports[0], int(std::size(attacks)), 10s), "an attack did not start");

    referee::ServiceReferee referee(run.socketPath());
    qint64 slowest = 0;
    const auto timed = [&](const std::function<void()> &call) { slowest = std::max(slowest, millisecondsOf(call)); };
    timed([&] { referee.connect(); });
    timed([&] { referee.begin(u"Anna"_s); });
    for (int i = 0; i < 3; ++i) {
        quiz::Question question;
        timed([&] { question = referee.nextQuestion(); });
        timed([&] { referee.answer(QString::number(question.expectedProduct)); });
    }
    referee::Outcome outcome;
    timed([&] { outcome = referee.end(history::Ending::Exit); });
    QCOMPARE(outcome.saved, records::SaveResult::Saved);
    QVERIFY2(slowest < 2000, qPrintable(u"a call took %1 ms"_s.arg(slowest)));
    // The partial message and the unread answers are closed in their time.
    QVERIFY2(bytesCome(reports[0], 2, 10s), "a client that holds up its connection was never closed");
    // Hundreds of clients closed, and the journal holds a count of them, not a line each.
    QVERIFY(shared->floodConnections > 100);
    const qsizetype lines = run.log().count('\n');
    QVERIFY2(lines < 40, qPrintable(u"%1 lines"_s.arg(lines)));
}

// A pupil who kept the bytes of a game of hers sends them again, with
// other numbers: the service poses its own questions and judges them, and
// no count or verdict of hers is anything but a request it refuses.
void TestService::aReplayedExchangeIsJudgedAsANewGame()
{
    ServiceRun run;
    writePair(run.recordDir(), "5\r\n", "Marco\r\n");
    run.start();
    QVERIFY(serving(run));
    QList<Message> exchange{{"hello", {"1"}}, {"begin", {"Anna"}}};
    // No product of 6 ends in 1: every one of these answers is wrong, whatever the questions.
    for (int i = 0; i < 10; ++i)
        exchange << Message{"next", {}} << Message{"answer", {QByteArray::number(6 * i + 1)}};
    exchange << Message{"end", {"exit"}};

    RawClient replay(run.socketPath());
    int verdicts = 0;
    for (const Message &request : exchange) {
        QVERIFY(replay.send(request));
        const std::optional<Message> answer = replay.answer();
        QVERIFY(answer);
        if (answer->word == "verdict") {
            QCOMPARE(answer->parts[0], QByteArray("0"));
            ++verdicts;
        }
        if (answer->word == "ended")
            QCOMPARE(*answer, (Message{"ended", {"0", "10", "0", "kept"}}));
    }
    QCOMPARE(verdicts, 10);
    // Her old counts, sent as requests, are no requests.
    QVERIFY(replay.send(Message{"begin", {"Anna"}}));
    QVERIFY(replay.answer());
    QVERIFY(replay.send(Message{"ended", {"30", "0", "1", "saved"}}));
    QVERIFY(replay.isClosedWithin(5s));
    QCOMPARE(pairIn(run.recordDir()), QByteArray("5\r\n|Marco\r\n"));
    const QList<history::GameRecord> games = gamesIn(run.recordDir());
    QCOMPARE(games.size(), 1);
    QCOMPARE(games.front().right, 0);
    QCOMPARE(games.front().wrong, 10);
}

// A pupil's program ends games as fast as the service answers, while a
// teacher's view reads the history of a class (10,000 games of 25
// answers), without a lock, as every reader does. Each read finds the file
// at rest long enough to read it whole, and every game the pupil was told
// of is kept.
void TestService::aFloodOfEndsLeavesTheHistorysReadersTheirTurn()
{
    ServiceRun run;
    {
        QList<history::GameRecord> classGames = sampleGames(10000);
        for (qsizetype i = 0; i < classGames.size(); ++i) {
            classGames[i].account = 2000 + i % 25;
            classGames[i].questions = QList<history::AnsweredQuestion>(25, {7, u"42"_s, true, 1500});
        }
        const platform::Descriptor dir(::open(QFile::encodeName(run.recordDir()).constData(), O_RDONLY | O_DIRECTORY));
        QCOMPARE(history::appendGames(dir.get(), classGames), std::nullopt);
    }
    run.start();
    std::atomic<int> told = 0;
    QStringList problems;
    qsizetype fewest = -1;
    {
        // Stopped and joined as the block ends, whatever ends it.
        const std::jthread flood([&](std::stop_token stopping) {
            try {
                referee::ServiceReferee bot(run.socketPath());
                bot.connect();
                while (!stopping.stop_requested()) {
                    bot.begin(u"Bot"_s);
                    bot.answer(QString::number(bot.nextQuestion().expectedProduct));
                    bot.end(history::Ending::Exit);
                    ++told;
                }
            } catch (const referee::Refused &) {
            }
        });
        QVERIFY(QTest::qWaitFor([&] { return told > 0; }, 5000));
        for (int read = 0; read < 3; ++read) {
            const history::History found = history::readPaths({run.recordDir()});
            problems += found.problems;
            fewest = fewest < 0 ? found.games.size() : std::min(fewest, found.games.size());
        }
    }
    QCOMPARE(problems, QStringList());
    QVERIFY2(fewest >= 10000, qPrintable(QString::number(fewest)));
    QCOMPARE(gamesIn(run.recordDir()).size(), 10000 + told);
}

void TestService::aServiceKilledMidGameLosesNothingStored()
{
    ServiceRun run;
    run.start();
    referee::ServiceReferee referee(run.socketPath());
    referee.connect();
    QCOMPARE(play(referee, u"Anna"_s, 1, 0).saved, records::SaveResult::Saved);
    referee.begin(u"Bruno"_s);
    const quiz::Question question = referee.nextQuestion();
    referee.answer(QString::number(question.expectedProduct));
    referee.nextQuestion();
    run.kill();
    QCOMPARE(refusalOf([&] { referee.answer(u"6"); }), Refusal::Broken);
    QCOMPARE(refusalOf([&] { referee.end(history::Ending::Exit); }), Refusal::Broken);
    QCOMPARE(pairIn(run.recordDir()), QByteArray("1\r\n|Anna\r\n"));
    QCOMPARE(gamesIn(run.recordDir()).size(), 1);
    // Activated again, on the same socket: the same referee plays the next game.
    run.start();
    QCOMPARE(play(referee, u"Carla"_s, 2, 0).saved, records::SaveResult::Saved);
    QCOMPARE(pairIn(run.recordDir()), QByteArray("2\r\n|Carla\r\n"));
    QCOMPARE(gamesIn(run.recordDir()).size(), 2);
    // Started anew between two games: the next begins on a new connection.
    run.kill();
    run.start();
    QCOMPARE(play(referee, u"Dario"_s, 3, 0).saved, records::SaveResult::Saved);
}

// strace, attached to the service between its answers, kills it at the
// Nth call of each kind that a save and a history write make, and at its
// answer; a service started again finds a whole record, old or new, and
// the game kept at most once.
void TestService::aServiceKilledAtEachStepOfAnEndLeavesAWholeRecord()
{
    if (QStandardPaths::findExecutable(u"strace"_s).isEmpty())
        QSKIP("strace is not installed");
    ServiceRun run;
    const QString dir = run.recordDir();
    int kills = 0;
    for (const QString &call : {u"fsync"_s, u"fdatasync"_s, u"renameat"_s, u"renameat2"_s, u"unlinkat"_s,
                                u"pwrite64"_s, u"sendto"_s}) {
        for (int when = 1;; ++when) {
            for (const QString &file : QDir(dir).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(dir + u'/' + file);
            writePair(dir, "0\r\n", "Anna\r\n");
            run.start();
            referee::ServiceReferee referee(run.socketPath());
            referee.connect();
            referee.begin(u"Bruno"_s);
            referee.answer(QString::number(referee.nextQuestion().expectedProduct));
            QProcess strace;
            strace.start(u"strace"_s, {u"-qq"_s, u"-o"_s, u"/dev/null"_s, u"-p"_s, QString::number(run.pid()),
                                       u"-e"_s, u"trace="_s + call,
                                       u"-e"_s, u"inject=%1:signal=SIGKILL:when=%2"_s.arg(call).arg(when)});
            QVERIFY(QTest::qWaitFor([&] { return traced(run.pid()); }, 5000));
            bool answered = false;
            try {
                answered = referee.end(history::Ending::Exit).saved == records::SaveResult::Saved;
            } catch (const referee::Refused &refused) {
                QCOMPARE(refused.why(), Refusal::Broken);
            }
            strace.kill();
            strace.waitForFinished();
            run.start();
            referee::ServiceReferee after(run.socketPath());
            after.connect();
            // The first read finishes a save left committed, or forgets one that was not.
            const records::StoredRecord seen = after.begin(u"Carla"_s);
            const QByteArray pair = (seen.score + u'|' + seen.holder).toUtf8();
            const QByteArray context = (call + u" #"_s + QString::number(when) + u": "_s).toUtf8() + pair;
            QVERIFY2(pair == "0\r\n|Anna\r\n" || pair == "1\r\n|Bruno\r\n", context.constData());
            QVERIFY2(pairIn(dir) == pair, context.constData());
            const qsizetype kept = gamesIn(dir).size();
            QVERIFY2(kept <= 1 && (!answered || (kept == 1 && pair == "1\r\n|Bruno\r\n")), context.constData());
            after.end(history::Ending::NewGame);
            if (answered)
                break;
            ++kills;
        }
    }
    // The save and the history write were reached.
    QVERIFY2(kills >= 5, qPrintable(QString::number(kills)));
}

void TestService::aStopOrAnIdleEndKeepsTheGamesInProgress()
{
    ServiceRun run;
    run.start({u"--idle-exit"_s, u"1"_s});
    referee::ServiceReferee referee(run.socketPath());
    referee.connect();
    referee.begin(u"Anna"_s);
    referee.answer(QString::number(referee.nextQuestion().expectedProduct));
    ::kill(run.pid(), SIGTERM);
    QCOMPARE(refusalOf([&] { referee.nextQuestion(); }), Refusal::Broken);
    const QList<history::GameRecord> games = gamesIn(run.recordDir());
    QCOMPARE(games.size(), 1);
    QCOMPARE(games.front().ending, history::Ending::WindowClosed);
    QVERIFY(noRecordIn(run.recordDir()));

    // Idle for its second, it ends by itself.
    run.start({u"--idle-exit"_s, u"1"_s});
    QVERIFY(serving(run));
    QVERIFY(run.endsWithin(5s));
}

void TestService::startsOnlyAsSystemdStartsIt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("no socket given") << QStringList{u"--record-dir"_s, u"/tmp"_s, u"--allow-root"_s}
                                     << QByteArray("needs exactly one socket from systemd");
    QTest::newRow("an unknown option") << QStringList{u"--record-directory=/tmp"_s} << QByteArray("Unknown option");
    QTest::newRow("a time that is no number")
        << QStringList{u"--idle-exit"_s, u"soon"_s} << QByteArray("--idle-exit takes a number of seconds");
    if (::geteuid() == 0)
        QTest::newRow("root") << QStringList{u"--record-dir"_s, u"/tmp"_s} << QByteArray("refuses to run as root");
}

void TestService::startsOnlyAsSystemdStartsIt()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QProcess service;
    service.start(QStringLiteral(SERVICE_PROGRAM), arguments);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(service.exitCode(), EXIT_FAILURE);
    QVERIFY2(service.readAllStandardError().contains(said), said.constData());
}

QTEST_GUILESS_MAIN(TestService)
#include "tst_service.moc"
