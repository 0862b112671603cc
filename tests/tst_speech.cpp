// Urgent speech through speech-dispatcher: what the game sends a server
// that speaks SSIP, and what it does without one, or with one that fails it.

#include "platform/speechdispatcher.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Tests the speech client against a small server that runs on its own thread behind a Unix socket.
// The Serving value picks how that server behaves or fails, and it records each line it gets under
// a mutex. A scratch directory and an environment variable lead the client to that socket for the
// length of one test. The tests then judge the client by what say() returns, how long it takes and
// which lines arrived.
enum class Serving {
    AsSpeechDispatcher,
    RefusingThePriority, // answers the priority with an error
    NeverAnswering, // takes the connection and says nothing
    HangingUpAfterOneMessage, // closes the connection once a message is queued
};

// A speech server that answers the commands as speech-dispatcher does, one
// connection at a time, and keeps every line it was sent: a command upper
// case and unquoted, a line of text as it came.
class FakeServer {
public:
    // Binds and listens before the thread starts, so a client can connect as soon as the
    // constructor returns and waits in the backlog until it is accepted. The unlink matters when a
    // second server takes the same path: the destructor leaves the socket file behind, and bind
    // fails on an existing one.
    FakeServer(const QByteArray &path, Serving serving) : m_serving(serving)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be shorter than sun_path, 108 bytes on Linux. The zero-filled structure
        // supplies the terminator.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::unlink(address.sun_path);
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        // The thread keeps this pointer, so the object must stay where it was built. The mutex
        // member already rules out copies and moves.
        m_thread = std::thread([this] { serve(); });
    }
    // The order counts: the flag ends both loops, the join waits until the thread has seen it,
    // within about one 50 ms poll, and only then is the listener closed, so the thread never polls
    // a closed descriptor.
    ~FakeServer()
    {
        m_done = true;
        m_thread.join();
        ::close(m_listener);
    }
    // Returns a copy made under the lock, since the server thread may be appending at the same
    // time.
    QByteArrayList received() const
    {
        const std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Polls for 50 ms at a time instead of blocking in accept, so that m_done is noticed when no
    // client comes.
    void serve()
    {
        while (!m_done) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) > 0) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                talk(client);
                ::close(client);
            }
        }
    }

    // Rebuilds lines from the byte stream, because one recv may bring part of a line or several at
    // once. With "SPEAK\r\nuno\r" pending, SPEAK is handled and "uno\r" waits for the rest.
    void talk(int client)
    {
        QByteArray pending;
        bool inText = false;
        while (!m_done) {
            pollfd ready{client, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            // Zero means that the client closed the connection, a negative value an error. Either
            // way serve() closes this side and waits for the next client.
            if (n <= 0)
                return;
            pending.append(chunk, n);
            qsizetype end;
            while ((end = pending.indexOf("\r\n")) >= 0) {
                QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                // Commands are recorded in one form, so the tests don't depend on the client's
                // case or quoting. Message text is left alone because its exact characters are
                // under test.
                if (!inText)
                    line = line.toUpper().replace('"', "");
                {
                    // Recorded before the reply goes out: once say() has its answer, received()
                    // already holds the line. The lock is released before the send.
                    const std::lock_guard lock(m_mutex);
                    m_received.append(line);
                }
                QByteArray reply;
                bool queued = false;
                // Lines of text get no reply until a lone dot ends the message. A doubled dot is
                // not equal to "." and so counts as text.
                if (inText) {
                    if (line == ".") {
                        inText = false;
                        queued = true;
                        // The hyphen after the code marks a line with more to follow, the space
                        // marks the last one, so the client must read both.
                        reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
                    }
                } else if (line == "SPEAK") {
                    inText = true;
                    reply = "230 OK RECEIVING DATA\r\n";
                } else if (line.startsWith("SET SELF PRIORITY") && m_serving == Serving::RefusingThePriority) {
                    reply = "305 ERR INVALID PARAMETER\r\n";
                } else {
                    reply = "200 OK\r\n";
                }
                // A server that never answers still records and follows the commands. MSG_NOSIGNAL
                // turns a send to a client that has gone into an error, where SIGPIPE would end
                // the test program.
                if (m_serving != Serving::NeverAnswering && !reply.isEmpty())
                    ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                // Leaves after the reply was sent, so the client counts this message as said and
                // meets the closed connection only with the next one.
                if (queued && m_serving == Serving::HangingUpAfterOneMessage)
                    return;
            }
        }
    }

    int m_listener = -1;
    Serving m_serving;
    std::atomic<bool> m_done = false;
    // Mutable so that received(), which is const, can lock it.
    mutable std::mutex m_mutex;
    QByteArrayList m_received;
    std::thread m_thread;
};

// A scratch runtime directory whose socket SPEECHD_ADDRESS names for the
// length of a test.
class SpeechAddress {
public:
    SpeechAddress() { qputenv("SPEECHD_ADDRESS", "unix_socket:" + socket); }
    // Unsets the variable so that the next test doesn't inherit this socket. The directory goes
    // afterwards, with the members.
    ~SpeechAddress() { qunsetenv("SPEECHD_ADDRESS"); }
    SpeechAddress(const SpeechAddress &) = delete;
    SpeechAddress &operator=(const SpeechAddress &) = delete;

    // Must stay declared before socket, whose initializer builds its path from this directory.
    QTemporaryDir runtime;
    const QByteArray socket = QFile::encodeName(runtime.filePath(u"speechd.sock"_s));
};

// Written as FakeServer records a command: upper case and without quotes.
const QByteArray kPriority = "SET SELF PRIORITY IMPORTANT";

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT

private slots:
    void theServerIsFoundWhereScreenReadersFindIt_data();
    void theServerIsFoundWhereScreenReadersFindIt();
    void aMessageIsTrimmedLines();
    void aWarningGoesAtTheImportantPriority();
    void withoutAServerNothingIsSaidAndNothingWaits_data();
    void withoutAServerNothingIsSaidAndNothingWaits();
    void aServerThatWentAwayIsFoundAgainWhenBack();
};

void TestSpeech::theServerIsFoundWhereScreenReadersFindIt_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("runtimeDir");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("the runtime directory") << QByteArray() << QByteArray("/run/user/1000")
                                           << QByteArray("/run/user/1000/speech-dispatcher/speechd.sock");
    // An address given wins over the runtime directory.
    QTest::newRow("an address given") << QByteArray("unix_socket:/tmp/s.sock") << QByteArray("/run/user/1000")
                                      << QByteArray("/tmp/s.sock");
    // An address of another kind gives an empty path and doesn't fall back on the runtime
    // directory, although one is set.
    QTest::newRow("a network address: none for us") << QByteArray("inet_socket:127.0.0.1:6560") << QByteArray("/r")
                                                    << QByteArray();
    QTest::newRow("neither") << QByteArray() << QByteArray() << QByteArray();
}

void TestSpeech::theServerIsFoundWhereScreenReadersFindIt()
{
    QFETCH(QByteArray, address);
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QByteArray, path);
    QCOMPARE(platform::SpeechDispatcher::socketPath(address, runtimeDir), path);
}

void TestSpeech::aMessageIsTrimmedLines()
{
    QCOMPARE(platform::SpeechDispatcher::spokenLines(u"  Attenzione, manca un minuto! "_s),
             QByteArray("Attenzione, manca un minuto!"));
    // Each line is trimmed by itself, so " .due" loses its blank, and any line break becomes \r\n.
    // The dots stay single here; they are doubled only in what the server receives.
    QCOMPARE(platform::SpeechDispatcher::spokenLines(u"uno\n .due\r\n."_s), QByteArray("uno\r\n.due\r\n."));
}

void TestSpeech::aWarningGoesAtTheImportantPriority()
{
    const SpeechAddress address;
    QByteArrayList sent;
    {
        const FakeServer server(address.socket, Serving::AsSpeechDispatcher);
        platform::SpeechDispatcher speech(u"it"_s);
        QVERIFY(speech.say(u"Attenzione, manca un minuto!"_s));
        QVERIFY(speech.say(u"Esatte 1, errate 0, totali 1."_s)); // the same connection
        // A line of one dot would end the message early: the server gets it doubled.
        QVERIFY(speech.say(u"uno\n.due\r\n."_s));
        // Taken while the server still exists, since its record goes with it at the end of the
        // block.
        sent = server.received();
    }
    // The name and language appear once because one connection carries all three messages, while
    // the priority is sent again before each SPEAK. In the last message ".due" arrives as "..due"
    // and "." as "..", so only the final lone dot ends it.
    QCOMPARE(sent, QByteArrayList({"SET SELF CLIENT_NAME USER:QUORVELLA:AVVISI", "SET SELF LANGUAGE IT",
                                   kPriority, "SPEAK", "Attenzione, manca un minuto!", ".",
                                   kPriority, "SPEAK", "Esatte 1, errate 0, totali 1.", ".",
                                   kPriority, "SPEAK", "uno", "..due", "..", "."}));
}

void TestSpeech::withoutAServerNothingIsSaidAndNothingWaits_data()
{
    // An empty optional stands for no server at all: the address then names a socket that doesn't
    // exist.
    QTest::addColumn<std::optional<Serving>>("serving");
    QTest::newRow("no server at the socket") << std::optional<Serving>();
    QTest::newRow("a server that refuses the priority") << std::optional(Serving::RefusingThePriority);
    QTest::newRow("a server that never answers") << std::optional(Serving::NeverAnswering);
}

void TestSpeech::withoutAServerNothingIsSaidAndNothingWaits()
{
    QFETCH(std::optional<Serving>, serving);
    const SpeechAddress address;
    // Declared before speech, so the client is destroyed first and the server outlives it.
    std::optional<FakeServer> server;
    if (serving)
        server.emplace(address.socket, *serving);
    platform::SpeechDispatcher speech(u"it"_s);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!speech.say(u"Attenzione, manca un minuto!"_s));
    QVERIFY(timer.elapsed() < 2 * platform::SpeechDispatcher::kPatience.count());
    // A message still stuck: the next one is not said, and waits for nothing.
    QVERIFY(!speech.say(u"Attenzione, mancano dieci secondi!"_s));
    // The timer was not restarted, so both calls share one limit. Against a server that never
    // answers, a second full wait would bring the total to twice kPatience and fail here.
    QVERIFY(timer.elapsed() < 2 * platform::SpeechDispatcher::kPatience.count());
}

void TestSpeech::aServerThatWentAwayIsFoundAgainWhenBack()
{
    const SpeechAddress address;
    // The same client lives through both servers, so it has to drop the dead connection and make a
    // new one by itself.
    platform::SpeechDispatcher speech(u"it"_s);
    QByteArrayList sent;
    {
        const FakeServer server(address.socket, Serving::HangingUpAfterOneMessage);
        QVERIFY(speech.say(u"Attenzione, manca un minuto!"_s));
        QTest::qWait(100); // the server hangs up
        // Written to a closed connection: no SIGPIPE ends the program.
        QVERIFY(!speech.say(u"Attenzione, mancano dieci secondi!"_s));
    }
    {
        // Takes over the same socket path, where the first server's file still lies.
        const FakeServer server(address.socket, Serving::AsSpeechDispatcher);
        QVERIFY(speech.say(u"Tempo scaduto!"_s));
        sent = server.received();
    }
    // The new connection starts by introducing the client again; without that, the second server
    // would see the priority first.
    QCOMPARE(sent.first(), QByteArray("SET SELF CLIENT_NAME USER:QUORVELLA:AVVISI"));
    QCOMPARE(sent.sliced(sent.size() - 2), QByteArrayList({"Tempo scaduto!", "."}));
}

// No widgets are used here, so the variant without a GUI application is enough.
QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
