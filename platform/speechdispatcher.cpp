#include "platform/speechdispatcher.h"

#include <QStringList>

#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/un.h>

#include <libspeechd.h>

using namespace Qt::Literals::StringLiterals;

namespace platform {

struct SpeechDispatcher::Connection {
    explicit Connection(QByteArray spokenLanguage) : language(std::move(spokenLanguage)) {}
    ~Connection() { close(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Tried again at each message: a screen reader started after the game
    // brings its server then.
    bool open(QByteArray socket)
    {
        if (server)
            return true;
        // The library would cut a longer path short, and reach another socket.
        if (size_t(socket.size()) >= sizeof(sockaddr_un::sun_path))
            return false;
        SPDConnectionAddress address{};
        address.method = SPD_METHOD_UNIX_SOCKET;
        address.unix_socket_name = socket.data();
        char *error = nullptr;
        server = spd_open2("quorvella", "avvisi", "user", SPD_MODE_SINGLE, &address, 0, &error);
        std::free(error);
        if (!server)
            return false;
        // The library's socket would outlive the program in any it started.
        ::fcntl(server->socket, F_SETFD, FD_CLOEXEC);
        if (spd_set_language(server, language.constData()) == 0)
            return true;
        close();
        return false;
    }

    bool say(const QByteArray &text)
    {
        if (spd_say(server, SPD_IMPORTANT, text.constData()) >= 0)
            return true;
        close();
        return false;
    }

    void close()
    {
        if (server)
            spd_close(server);
        server = nullptr;
    }

    const QByteArray language;
    SPDConnection *server = nullptr;
};

namespace {

// The library writes without MSG_NOSIGNAL: a server gone would end the
// program by SIGPIPE. The signal a write raises goes to the thread that
// wrote, and this thread is the worker's own, ended after one message.
void ignoreBrokenPipesOnThisThread()
{
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

} // namespace

SpeechDispatcher::SpeechDispatcher(QString language)
    : m_connection(std::make_shared<Connection>(language.toUtf8()))
{
}

SpeechDispatcher::~SpeechDispatcher() = default;

QByteArray SpeechDispatcher::socketPath(const QByteArray &address, const QByteArray &runtimeDir)
{
    if (!address.isEmpty()) {
        const QByteArray prefix = "unix_socket:";
        // An address of another kind gives an empty path, with no fallback to the runtime
        // directory, and connectOnce() then gives up.
        return address.startsWith(prefix) ? address.mid(prefix.size()) : QByteArray();
    }
    if (runtimeDir.isEmpty())
        return {};
    return runtimeDir + "/speech-dispatcher/speechd.sock";
}

QByteArray SpeechDispatcher::spokenLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n'))
        lines.append(line.trimmed());
    return lines.join(u"\r\n"_s).toUtf8();
}

bool SpeechDispatcher::say(const QString &text)
{
    QByteArray socket = socketPath(qgetenv("SPEECHD_ADDRESS"), qgetenv("XDG_RUNTIME_DIR"));
    if (socket.isEmpty())
        return false;
    const std::optional<bool> said = m_worker.run<bool>(
        [connection = m_connection, socket = std::move(socket), lines = spokenLines(text)] {
            ignoreBrokenPipesOnThisThread();
            return connection->open(socket) && connection->say(lines);
        });
    return said.value_or(false);
}

} // namespace platform
