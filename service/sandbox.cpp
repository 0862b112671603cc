/*
 * Narrows the process's rights step by step and stops at the first step that fails, so an empty
 * result means all of them passed. Groups go before capabilities: setgroups needs CAP_SETGID,
 * which dropCapabilities gives up. The helpers change the running process itself, and nothing here
 * undoes a step when a later one fails.
 */
#include "service/sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace service {

namespace {

QByteArray failure(const char *what)
{
    return QByteArray(what) + ": " + std::strerror(errno);
}

// Every capability given up, effective, permitted and inheritable: a
// process may always give its own up.
bool dropCapabilities()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    // The raw system call acts on the calling thread alone; threads started afterwards inherit the
    // emptied sets.
    return ::syscall(SYS_capset, &header, none) == 0;
}

// The supplementary groups need CAP_SETGID to go; without it, the unit gives none.
QByteArray dropGroups()
{
    if (::setgroups(0, nullptr) == 0)
        return {};
    const int count = ::getgroups(0, nullptr);
    gid_t groups[64];
    if (count < 0 || count > 64 || ::getgroups(count, groups) != count)
        return failure("getgroups");
    // The process's own group adds no access, so finding it listed is accepted.
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getgid())
            return "keeps supplementary groups (give it none in its unit)";
    return {};
}

} // namespace

QByteArray secureStart(bool allowRoot)
{
    if (::geteuid() == 0 && !allowRoot)
        return "refuses to run as root: run it as its own system user";
    ::umask(022);
    // Ignored, these turn into write errors, EPIPE and EFBIG, where the default action would end
    // the process.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
        return failure("signal");
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return failure("getrlimit");
    // Raising the soft limit up to the hard one needs no privilege.
    files.rlim_cur = files.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
        return failure("setrlimit");
    if (const QByteArray groups = dropGroups(); !groups.isEmpty())
        return groups;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return failure("no new privileges");
    if (!dropCapabilities())
        return failure("capabilities");
    return {};
}

} // namespace service
