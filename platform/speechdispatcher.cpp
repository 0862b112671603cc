/*
 * Speaks a text over a Unix stream socket in strict turns: a command or message body is sent whole
 * and its reply read before the next one goes out. say() connects and sets up the session if no
 * socket is open, then sends SPEAK and the body. m_socket is the only connection state, with -1
 * for closed. A step that fails closes the socket, so the next say() starts a fresh session.
 */
#include "platform/speechdispatcher.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// No answer from the server may keep the window waiting longer than this.
constexpr int kReplyTimeoutMs = 300;

bool sendAll(int fd, const QByteArray &data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send() may take only part of the data, so the loop goes on from what was sent.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE, which would
        // end the program.
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads the server's reply up to its last line ("NNN text", where the lines
// before it read "NNN-text"); whether it is a success (2xx).
bool readReply(int fd)
{
    QByteArray reply;
    while (true) {
        const qsizetype end = reply.lastIndexOf("\r\n");
        if (end >= 0) {
            // For "250-a\r\n250 OK\r\n", end is 13, before 5 and start 7, so last is "250 OK",
            // whose blank at index 3 marks the final line. An end of 0 is kept apart because
            // lastIndexOf() takes a start of -1 as the last character.
            const qsizetype before = end > 0 ? reply.lastIndexOf("\r\n", end - 1) : -1;
            const qsizetype start = before < 0 ? 0 : before + 2;
            const QByteArray last = reply.mid(start, end - start);
            if (last.size() >= 4 && last.at(3) == ' ')
                return last.startsWith('2');
        }
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, kReplyTimeoutMs) <= 0)
            return false;
        char chunk[512];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes mean that the server closed the connection. The size limit stops a reply that
        // never reaches a last line.
        if (n <= 0 || reply.size() > 4096)
            return false;
        reply.append(chunk, n);
    }
}

} // namespace

SpeechDispatcher::SpeechDispatcher(QString language) : m_language(std::move(language)) {}

SpeechDispatcher::~SpeechDispatcher()
{
    disconnect();
}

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

QByteArray SpeechDispatcher::messageBody(const QString &text)
{
    QByteArray body;
    for (const QString &line : text.split(u'\n')) {
        // Trimming comes before the dot test, so an indented dot is doubled too: " .a\nb" becomes
        // "..a", "b" and the closing ".", each with CR LF.
        QByteArray encoded = line.trimmed().toUtf8();
        if (encoded.startsWith('.'))
            encoded.prepend('.');
        body += encoded + "\r\n";
    }
    return body + ".\r\n";
}

bool SpeechDispatcher::say(const QString &text)
{
    if (!connectOnce())
        return false;
    // The body goes out only after SPEAK is accepted; otherwise the server would take its lines
    // for commands.
    if (command("SPEAK\r\n") && sendAll(m_socket, messageBody(text)) && readReply(m_socket))
        return true;
    // Closing also discards a reply that comes late, which the next command would otherwise take
    // for its own.
    disconnect();
    return false;
}

bool SpeechDispatcher::connectOnce()
{
    // Tried again at each message: a screen reader started after the game
    // brings its server then.
    if (m_socket >= 0)
        return true;
    const QByteArray path = socketPath(qgetenv("SPEECHD_ADDRESS"), qgetenv("XDG_RUNTIME_DIR"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that at least one byte of the zeroed structure is
    // left to end it.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return false;
    // 300 ms gives 300000 microseconds. tv_usec must stay below one million, so a timeout of a
    // second or more would need the seconds field as well.
    const timeval timeout{0, kReplyTimeoutMs * 1000};
    ::setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        disconnect();
        return false;
    }
    const QByteArray language = m_language.toUtf8();
    // These settings belong to the connection, so every new one repeats them; the first refusal
    // ends the set-up.
    if (command("SET SELF CLIENT_NAME user:quorvella:avvisi\r\n") && command("SET SELF PRIORITY IMPORTANT\r\n")
        && command("SET SELF LANGUAGE " + language + "\r\n"))
        return true;
    disconnect();
    return false;
}

bool SpeechDispatcher::command(const QByteArray &line)
{
    return sendAll(m_socket, line) && readReply(m_socket);
}

void SpeechDispatcher::disconnect()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // Makes a second call harmless and lets connectOnce() open a new socket.
    m_socket = -1;
}

} // namespace platform
