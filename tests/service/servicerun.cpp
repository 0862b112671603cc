/*
 * Runs the service program as a child process in a scratch directory and talks to it over a Unix
 * socket. The socket is bound and listening before the first start and is handed over as
 * descriptor 3 with LISTEN_FDS and LISTEN_PID, the way systemd passes sockets. It stays open in
 * the test between runs, so a client can connect while no service is running and be answered by
 * the next one. RawClient sends bytes as they are, so broken messages can be tried too, and each
 * wait for an answer or a close has a deadline.
 */
#include "servicerun.h"

#include <QFile>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace {

// The structure starts zeroed and at most its size less one is copied, so the path stays
// terminated; a longer path is cut short.
sockaddr_un addressOf(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
    return address;
}

} // namespace

ServiceRun::ServiceRun() : m_base(u"/tmp/quorvella-service-XXXXXX"_s)
{
    m_recordDir = m_base.path() + u"/record"_s;
    m_socketPath = QFile::encodeName(m_base.path() + u"/referee.socket"_s);
    m_logPath = m_base.path() + u"/journal"_s;
    ::chmod(QFile::encodeName(m_base.path()).constData(), 0755);
    ::mkdir(QFile::encodeName(m_recordDir).constData(), 0755);
    // Closed at an exec by its flag; what the service gets is the copy made as descriptor 3 in
    // start().
    m_listening = platform::Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(m_socketPath);
    // Connecting needs write permission on the socket file, so 0666 opens it to clients under
    // other users.
    if (::bind(m_listening.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listening.get(), 128) != 0 || ::chmod(m_socketPath.constData(), 0666) != 0)
        qFatal("the test's socket: %s", std::strerror(errno));
}

ServiceRun::~ServiceRun()
{
    kill();
}

// A service still running is killed first. The socket, the record directory and the log carry
// over, so a second start shows what a restart finds.
void ServiceRun::start(const QStringList &options)
{
    kill();
    // The test's own setting, absent unless the test writes it: never the machine's.
    std::vector<QByteArray> arguments{QByteArrayLiteral(SERVICE_PROGRAM), "--record-dir",
                                      QFile::encodeName(m_recordDir), "--setting", QFile::encodeName(settingPath()),
                                      "--allow-root"};
    for (const QString &option : options)
        arguments.push_back(option.toUtf8());
    // These pointers lead into the strings in arguments, which must not change from here to the
    // exec.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Everything is ready before the fork: the child only copies and execs.
    std::vector<char *> envp;
    // LISTEN_ variables the test itself inherited are left out, so the two added below are the
    // only ones.
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LISTEN_", 7) != 0)
            envp.push_back(*entry);
    char listenFds[] = "LISTEN_FDS=1";
    // The pid is known only after the fork, and the exec keeps it. The child completes this text
    // in its own copy of the memory; the 32 bytes leave room for the digits.
    char listenPid[32] = "LISTEN_PID=";
    envp.push_back(listenFds);
    envp.push_back(listenPid);
    envp.push_back(nullptr);
    const int log = ::open(QFile::encodeName(m_logPath).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    m_pid = ::fork();
    if (m_pid == 0) {
        // The pid in decimal, without anything that may allocate.
        char digits[16];
        // Digits come out last first: 4071 gives 1, 7, 0, 4, and the second loop writes them back
        // in reverse.
        int count = 0;
        for (pid_t pid = ::getpid(); pid > 0; pid /= 10)
            digits[count++] = char('0' + pid % 10);
        char *at = listenPid + std::strlen(listenPid);
        while (count > 0)
            *at++ = digits[--count];
        *at = '\0';
        // dup2 onto itself would leave the descriptor to close at the exec.
        const bool alreadyThree = m_listening.get() == 3;
        // The log is copied to stderr first, so it does no harm if the log was itself descriptor
        // 3. dup2 leaves the copy open across the exec.
        if (::dup2(log, STDERR_FILENO) != STDERR_FILENO
            || (alreadyThree ? ::fcntl(3, F_SETFD, 0) != 0 : ::dup2(m_listening.get(), 3) != 3))
            ::_exit(127);
        ::execve(argv.front(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(log);
}

void ServiceRun::kill()
{
    // Needed for more than tidiness: kill with -1 would signal every process the test may signal,
    // and with 0 its own group.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool ServiceRun::endsWithin(std::chrono::milliseconds wait)
{
    // A successful waitpid also reaps the child, so the pid is forgotten below and a later kill()
    // cannot hit a process that got the same number.
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, int(wait.count()));
    if (ended)
        m_pid = -1;
    return ended;
}

QByteArray ServiceRun::log() const
{
    QFile file(m_logPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

RawClient::RawClient(const QByteArray &socketPath)
    : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    // If the connection fails the descriptor is given up, and the client is left without one.
    const sockaddr_un address = addressOf(socketPath);
    if (::connect(m_fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        m_fd.reset();
}

bool RawClient::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into a false result instead of a SIGPIPE that would end the test.
        const ssize_t wrote = ::send(m_fd.get(), bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        sent += wrote;
    }
    return true;
}

std::optional<referee::protocol::Message> RawClient::answer(std::chrono::milliseconds wait)
{
    using referee::protocol::MessageReader;
    MessageReader reader(referee::protocol::answerShapes());
    // One deadline for the whole answer: a service that sends a byte now and then does not prolong
    // it. Running out of time, a closed connection and a malformed answer all give nullopt.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char byte = 0;
    while (reader.status() != MessageReader::Status::Whole) {
        pollfd watched{m_fd.get(), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&watched, 1, int(left.count())) <= 0)
            return std::nullopt;
        // A byte at a time: nothing after the answer is taken from the socket.
        if (::recv(m_fd.get(), &byte, 1, 0) != 1 || reader.add(QByteArrayView(&byte, 1)) == MessageReader::Status::Broken)
            return std::nullopt;
    }
    return reader.take();
}

bool RawClient::isClosedWithin(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    char buffer[4096];
    for (;;) {
        pollfd watched{m_fd.get(), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&watched, 1, int(left.count())) <= 0)
            return false;
        // Bytes still arriving are thrown away until the end shows. An error such as a reset
        // counts as closed too.
        const ssize_t got = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
        if (got <= 0)
            return true;
    }
}
