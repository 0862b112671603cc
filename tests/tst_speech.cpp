// Urgent speech through speech-dispatcher: what the game sends a server
// that speaks SSIP, and what it does without one.

#include "platform/speechdispatcher.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A speech server that answers every command as speech-dispatcher does and
// keeps what it was sent; refuse makes it answer the priority with an error.
class FakeServer {
public:
    // The socket already listens before the thread starts, so a client may connect as soon as the
    // constructor returns; the connection waits in the backlog until serve() accepts it.
    FakeServer(const QByteArray &path, bool refusePriority) : m_refuse(refusePriority)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // memcpy copies no terminator; the zeroed address supplies it, so the path has to be
        // shorter than sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listener, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeServer()
    {
        // Setting the flag ends the loop in serve(), and the join comes before the close because
        // that thread still uses the listener. If no client has connected, the join lasts until
        // the five-second wait in serve() runs out.
        m_done = true;
        m_thread.join();
        ::close(m_listener);
    }
    QByteArray received() const { return m_received; }

private:
    // Takes one client and answers it until it hangs up or m_done is set, then ends; a second
    // connection is not accepted.
    void serve()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0)
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        QByteArray pending;
        bool inText = false;
        while (!m_done) {
            pollfd ready{client, POLLIN, 0};
            // The short wait lets the loop look at m_done about every 50 ms while the client is
            // silent.
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            // A stream keeps no line boundaries: a chunk may end inside a line or hold several, so
            // the unfinished rest stays in pending for the next read.
            pending.append(chunk, n);
            m_received.append(chunk, n);
            qsizetype end;
            while ((end = pending.indexOf("\r\n")) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 2);
                QByteArray reply;
                // Between SPEAK and a lone dot the lines are text and get no reply. A text line
                // sent as ".." does not equal ".", so a doubled dot keeps the message open.
                if (inText) {
                    if (line == ".") {
                        inText = false;
                        // The hyphen in "225-1" marks a line with more to follow; the space in the
                        // second line marks the last one of the reply.
                        reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
                    }
                } else if (line == "SPEAK") {
                    inText = true;
                    reply = "230 OK RECEIVING DATA\r\n";
                } else if (line.startsWith("SET SELF PRIORITY") && m_refuse) {
                    reply = "305 ERR INVALID PARAMETER\r\n";
                } else {
                    reply = "200 OK\r\n";
                }
                if (!reply.isEmpty())
                    ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            }
        }
        ::close(client);
    }

    int m_listener = -1;
    bool m_refuse = false;
    // Atomic because the destroying thread writes it while serve() reads it.
    std::atomic<bool> m_done = false;
    QByteArray m_received;
    std::thread m_thread;
};

} // namespace

class TestSpeech : public QObject {
    Q_OBJECT

private slots:
    void theServerIsFoundWhereScreenReadersFindIt_data();
    void theServerIsFoundWhereScreenReadersFindIt();
    void aMessageIsOneSsipBody();
    void aWarningGoesAtTheImportantPriority();
    void withoutAServerNothingIsSaidAndNothingWaits_data();
    void withoutAServerNothingIsSaidAndNothingWaits();
};

// An empty path in the last column means that there is no socket to try. A given address wins over
// the runtime directory, and a network address does not fall back to that directory.
void TestSpeech::theServerIsFoundWhereScreenReadersFindIt_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<QByteArray>("runtimeDir");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("the runtime directory") << QByteArray() << QByteArray("/run/user/1000")
                                           << QByteArray("/run/user/1000/speech-dispatcher/speechd.sock");
    QTest::newRow("an address given") << QByteArray("unix_socket:/tmp/s.sock") << QByteArray("/run/user/1000")
                                      << QByteArray("/tmp/s.sock");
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

void TestSpeech::aMessageIsOneSsipBody()
{
    // A line that starts with a dot would end the message early.
    QCOMPARE(platform::SpeechDispatcher::messageBody(u"Attenzione, manca un minuto!"_s),
             QByteArray("Attenzione, manca un minuto!\r\n.\r\n"));
    // Traced: the lone "\n" becomes "\r\n", the "\r\n" already there is not doubled, ".due" and
    // "." each gain a dot, and "\r\n.\r\n" closes the message.
    QCOMPARE(platform::SpeechDispatcher::messageBody(u"uno\n.due\r\n."_s), QByteArray("uno\r\n..due\r\n..\r\n.\r\n"));
}

void TestSpeech::aWarningGoesAtTheImportantPriority()
{
    QTemporaryDir runtime;
    const QByteArray socket = QFile::encodeName(runtime.filePath(u"speechd.sock"_s));
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + socket);
    QByteArray sent;
    {
        FakeServer server(socket, false);
        platform::SpeechDispatcher speech(u"it"_s);
        QVERIFY(speech.say(u"Attenzione, manca un minuto!"_s));
        QVERIFY(speech.say(u"Esatte 1, errate 0, totali 1."_s)); // the same connection
        QTest::qWait(100);
        sent = server.received();
    }
    qunsetenv("SPEECHD_ADDRESS");
    // The SET commands appear once although two messages were said: the setup belongs to the
    // connection, not to the message.
    QCOMPARE(sent, QByteArray("SET SELF CLIENT_NAME user:quorvella:avvisi\r\n"
                              "SET SELF PRIORITY IMPORTANT\r\n"
                              "SET SELF LANGUAGE it\r\n"
                              "SPEAK\r\nAttenzione, manca un minuto!\r\n.\r\n"
                              "SPEAK\r\nEsatte 1, errate 0, totali 1.\r\n.\r\n"));
}

void TestSpeech::withoutAServerNothingIsSaidAndNothingWaits_data()
{
    QTest::addColumn<bool>("serverThere");
    QTest::newRow("no server at the socket") << false;
    QTest::newRow("a server that refuses the priority") << true;
}

void TestSpeech::withoutAServerNothingIsSaidAndNothingWaits()
{
    QFETCH(bool, serverThere);
    QTemporaryDir runtime;
    const QByteArray socket = QFile::encodeName(runtime.filePath(u"speechd.sock"_s));
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + socket);
    // A FakeServer cannot be copied or moved, so emplace builds it in place; while the optional is
    // empty, nothing listens at the path.
    std::optional<FakeServer> server;
    if (serverThere)
        server.emplace(socket, true);
    platform::SpeechDispatcher speech(u"it"_s);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!speech.say(u"Attenzione, manca un minuto!"_s));
    QVERIFY(!speech.say(u"Attenzione, mancano dieci secondi!"_s));
    // The limit covers both calls together, so neither may sit through a long timeout, whether the
    // connection fails or the server answers with an error.
    QVERIFY(timer.elapsed() < 1000);
    qunsetenv("SPEECHD_ADDRESS");
}

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
