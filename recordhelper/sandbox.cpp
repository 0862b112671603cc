#include "recordhelper/sandbox.h"

#include <QString>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recordhelper {

namespace {

gid_t g_realGroup = 0;
gid_t g_recordGroup = 0;

bool openStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this very one.
        if (::open("/dev/null", O_RDWR) != fd)
            return false;
    }
    if (::close_range(STDERR_FILENO + 1, ~0U, 0) == 0)
        return true;
    // A kernel without close_range: every number the limit allows.
    const long last = ::sysconf(_SC_OPEN_MAX);
    for (long fd = STDERR_FILENO + 1; fd < (last > 0 ? last : 1024); ++fd)
        ::close(int(fd));
    return true;
}

// A setgid program is not dumpable, and so not traceable by its caller, from
// the moment of its exec; said again, since every open descriptor of the
// record directory relies on it.
bool setAsidePrivilege(Start &start)
{
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return false;
    g_realGroup = ::getgid();
    g_recordGroup = ::getegid();
    start.privileged = g_realGroup != g_recordGroup;
    return !start.privileged || ::setresgid(g_realGroup, g_realGroup, g_recordGroup) == 0;
}

bool cleanEnvironment(Start &start)
{
    if (const char *dir = std::getenv("QUORVELLA_RECORD_DIR"))
        start.callerRecordDir = dir;
    if (::clearenv() != 0 || ::setenv("PATH", "/usr/bin:/bin", 1) != 0)
        return false;
    ::umask(007);
    return std::setlocale(LC_ALL, "C") != nullptr;
}

// A caller's ignored or blocked signal must not change how a save ends: a
// write past a file-size limit fails (EFBIG) instead of killing the save
// halfway, and so does a write to a closed pipe (EPIPE).
bool resetSignals()
{
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0)
        return false;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            std::signal(signal, SIG_DFL); // numbers the C library keeps for itself refuse, harmlessly
    return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR && std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

// As far as the caller's hard limits let it: a lower one makes the save fail
// cleanly, never tear.
bool raiseLimits()
{
    for (const int resource : {RLIMIT_FSIZE, RLIMIT_NOFILE}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) != 0)
            return false;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(resource, &limit) != 0)
            return false;
    }
    return true;
}

} // namespace

bool secureStart(Start &start)
{
    return openStandardDescriptors() && setAsidePrivilege(start) && cleanEnvironment(start) && resetSignals()
           && raiseLimits();
}

bool takePrivilege()
{
    return g_realGroup == g_recordGroup || ::setresgid(gid_t(-1), g_recordGroup, gid_t(-1)) == 0;
}

bool dropPrivilegeForGood()
{
    if (::setresgid(g_realGroup, g_realGroup, g_realGroup) != 0)
        return false;
    gid_t real = 0, effective = 0, saved = 0;
    return ::getresgid(&real, &effective, &saved) == 0 && real == g_realGroup && effective == g_realGroup
           && saved == g_realGroup;
}

ReadResult readInput(qsizetype limit, QByteArray &bytes)
{
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            return ReadResult::Whole;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        if (bytes.size() + got > limit)
            return ReadResult::TooLong;
        bytes.append(buffer, got);
    }
}

void writeOutput(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (wrote > 0)
            done += wrote;
        else if (wrote == 0 || errno != EINTR)
            return;
    }
}

int errorNumberOf(const QString &reason)
{
    for (int error = 1; error < 256; ++error)
        if (QString::fromLocal8Bit(std::strerror(error)) == reason)
            return error;
    return 0;
}

} // namespace recordhelper
