/*
 * Runs a separate helper program for one command at a time and turns its ending into an answer or
 * a file error. ask() calls run(), which starts the process, feeds it the input and gathers its
 * output within a time and size limit, then hands status and output to answerOf(). The process is
 * waited for before run() returns, unless waiting itself fails. During idle waits the pause
 * function is called, so other code may run in the middle of a request.
 */
#include "recordhelper/helperclient.h"

#include "platform/posixfiles.h"
#include "platform/system.h"
#include "records/recordfiles.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace recordhelper {

using platform::Descriptor;

// Gives the helper's path only when its setgid bit can take effect: a regular file with the bit
// set, on a volume not mounted nosuid, where the kernel would ignore it. An empty result means
// there is no such helper.
QByteArray installedHelper(const QString &programDir)
{
    const QByteArray path = QFile::encodeName(programDir) + '/' + kHelperFileName;
    struct stat info {};
    struct statvfs volume {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_ISGID)
        || ::statvfs(path.constData(), &volume) != 0 || (volume.f_flag & ST_NOSUID))
        return {};
    // A sandbox that forbids gaining privileges would start it as the player.
    if (::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1)
        return {};
    return path;
}

namespace {

constexpr int kPollMilliseconds = 10;

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// An empty pause function is replaced by the default one, so run() can call m_pause without
// testing it.
HelperClient::HelperClient(QByteArray helper, QList<QByteArray> environment, records::LockPause pause)
    : m_helper(std::move(helper)), m_environment(std::move(environment)),
      m_pause(pause ? std::move(pause) : records::LockPause(platform::pauseKeepingWindowsPainted))
{
}

// Starts the helper with the command, hands it the input through a socket
// (a send to a helper gone early fails instead of raising SIGPIPE in the
// game) and collects its answer, pausing between looks so the windows paint.
HelperClient::Run HelperClient::run(const char *command, const QByteArray &input, qsizetype answerLimit) const
{
    const QString shown = records::displayPath(m_helper);
    int request[2];
    int answer[2];
    // Both channels are close-on-exec, so the helper does not inherit the game's ends of them.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0)
        platform::throwFileError(shown, errno);
    Descriptor toHelper(request[0]);
    Descriptor helperInput(request[1]);
    if (::pipe2(answer, O_CLOEXEC) != 0)
        platform::throwFileError(shown, errno);
    Descriptor fromHelper(answer[0]);
    Descriptor helperOutput(answer[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so they stay open in the helper as its
    // standard input and output.
    posix_spawn_file_actions_adddup2(&actions, helperInput.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, helperOutput.get(), STDOUT_FILENO);
    // posix_spawn takes pointers to mutable characters, so the arguments and environment are
    // copied into locals that outlive the call.
    QByteArray program = m_helper;
    QByteArray commandName(command);
    std::vector<char *> argv{program.data(), commandName.data(), nullptr};
    QList<QByteArray> environment = m_environment;
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence the throw with that
    // value below.
    const int spawned = ::posix_spawn(&pid, m_helper.constData(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        platform::throwFileError(shown, spawned);
    // The game must give up its own copies of the helper's ends: while it held the pipe's write
    // end, reading would never reach the end of the output.
    helperInput.reset();
    helperOutput.reset();
    setNonBlocking(toHelper.get());
    setNonBlocking(fromHelper.get());

    Run result;
    qsizetype sent = 0;
    // With nothing to send, closing at once gives the helper its end of input.
    if (input.isEmpty())
        toHelper.reset();
    QElapsedTimer running;
    running.start();
    bool overlong = false;
    // Sending and reading share one loop, so a helper that answers before it has read all its
    // input cannot leave both sides blocked on full buffers.
    while (fromHelper.isValid() && running.elapsed() < kRunLimit.count() && !overlong) {
        pollfd watched[2] = {{fromHelper.get(), POLLIN, 0}, {toHelper.get(), POLLOUT, 0}};
        const int ready = ::poll(watched, toHelper.isValid() ? 2 : 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            break;
        // Any event counts, errors and hang-ups too, so that the send below meets the failure and
        // closes the socket.
        if (toHelper.isValid() && watched[1].revents) {
            const ssize_t wrote = ::send(toHelper.get(), input.constData() + sent, std::size_t(input.size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote > 0)
                sent += wrote;
            // Done, or the helper stopped reading: either way it has all it will take.
            if (sent == input.size() || (wrote < 0 && errno != EAGAIN && errno != EINTR))
                toHelper.reset();
        }
        if (watched[0].revents) {
            char buffer[16384];
            const ssize_t got = ::read(fromHelper.get(), buffer, sizeof buffer);
            if (got > 0) {
                result.output.append(buffer, got);
                // The limit is checked after appending, so the output may pass it by up to one
                // buffer before the loop stops.
                overlong = result.output.size() > answerLimit;
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                fromHelper.reset();
            }
        }
        // Pausing only when poll timed out keeps a long transfer from being slowed between chunks.
        if (ready == 0)
            m_pause(std::chrono::milliseconds{0});
    }
    // Closed before the wait, so a helper still reading meets the end of input and one still
    // writing meets a broken pipe, instead of blocking until it is killed.
    toHelper.reset();
    fromHelper.reset();
    // A helper that closed its output is ending; one past its time, or
    // answering more than any answer holds, is ended.
    bool killed = false;
    for (;;) {
        // WNOHANG keeps the wait from freezing the game; the pause below sets its pace.
        const pid_t done = ::waitpid(pid, &result.status, WNOHANG);
        if (done == pid)
            break;
        // The child can no longer be waited for, for instance because it was already reaped
        // elsewhere; -1 stands for an unknown status, which answerOf() reports as ECHILD.
        if (done < 0 && errno != EINTR) {
            result.status = -1;
            break;
        }
        // The flag is set only once kill succeeds, so a failed one is tried again on the next
        // round.
        if (!killed && (overlong || running.elapsed() >= kRunLimit.count()))
            killed = ::kill(pid, SIGKILL) == 0;
        m_pause(std::chrono::milliseconds{1});
    }
    // A cut-off answer is dropped, so its beginning cannot be parsed as a message.
    if (overlong)
        result.output.clear();
    return result;
}

namespace {

// The message the helper answered when it ended with that status; else a
// file error on the helper itself saying how it ended.
Message answerOf(const QByteArray &helper, int status, const QByteArray &output)
{
    const QString shown = records::displayPath(helper);
    if (status == -1)
        platform::throwFileError(shown, ECHILD);
    // This must come before WEXITSTATUS, which has a meaning only for a process that exited by
    // itself.
    if (WIFSIGNALED(status))
        platform::throwFileError(shown, u"interrotto dal segnale %1"_s.arg(WTERMSIG(status)));
    const std::optional<Message> message = parseMessage(output);
    const int exit = WEXITSTATUS(status);
    // An error answer has three parts: the error number, the subject it concerns and a text. A
    // positive number is thrown as the system error; otherwise the text is used, empty if it is
    // not valid UTF-8.
    if (exit == int(Exit::FileError) && message && message->word == kErrorAnswer && message->parts.size() == 3) {
        bool numbered = false;
        const int error = message->parts[0].toInt(&numbered);
        const QString subject = fromUtf8(message->parts[1]).value_or(QString());
        if (numbered && error > 0)
            platform::throwFileError(subject, error);
        platform::throwFileError(subject, fromUtf8(message->parts[2]).value_or(QString()));
    }
    // Both are needed: the exit status for success and an output that parses. One without the
    // other is an error on the helper itself.
    if (exit != int(Exit::Answered) || !message)
        platform::throwFileError(shown, u"terminato con lo stato %1, senza una risposta valida"_s.arg(exit));
    return *message;
}

} // namespace

Message HelperClient::ask(const char *command, const QByteArray &input, qsizetype answerLimit) const
{
    const Run done = run(command, input, answerLimit);
    return answerOf(m_helper, done.status, done.output);
}

void HelperClient::unexpected(const Message &answer) const
{
    platform::throwFileError(records::displayPath(m_helper),
                             u"risposta inattesa: %1"_s.arg(QString::fromLatin1(answer.word)));
}


} // namespace recordhelper
