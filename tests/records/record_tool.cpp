// Runs one record operation in a process of its own, for the tests that need
// another copy of the game, an unprivileged player or a process that dies.
//
//   record_tool [--as-player] [--file-size-limit BYTES] COMMAND ARGUMENT...
//     save DIR SCORE NAME        prints "ready", then "saved" or "kept"
//     crash DIR SCORE NAME       prepares a save and dies before committing it
//     resolve OVERRIDE MACHINE STATE_HOME HOME   prints the record directory
//
// A RuntimeError prints "error", its subject and its reason, one a line, and
// exits with 2. --as-player makes a root process the unprivileged player
// (uid and gid 65534, no supplementary groups); any other user already is one.

#include "platform/runtime.h"
#include "platform/textfiles.h"
#include "records/recordfiles.h"

#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr uid_t kPlayerId = 65534;

void printLine(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool becomePlayer()
{
    if (::geteuid() != 0)
        return true;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kPlayerId) != 0 || ::setuid(kPlayerId) != 0)
        return false;
    // Changing ids makes the process undumpable, which stops the leak checker
    // of a sanitised build from examining it at exit.
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}

int run(QStringList args)
{
    if (!args.isEmpty() && args.front() == u"--as-player"_s) {
        args.pop_front();
        if (!becomePlayer()) {
            std::perror("record_tool: cannot become the player");
            return 70;
        }
    }
    if (args.size() >= 2 && args.front() == u"--file-size-limit"_s) {
        // Beyond the limit a write fails with EFBIG, as on a full disk.
        const rlim_t limit = args.at(1).toULongLong();
        args.remove(0, 2);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            std::perror("record_tool: setrlimit");
            return 70;
        }
    }
    if (args.isEmpty())
        return 64;
    const QString command = args.takeFirst();
    platform::TextFiles files;
    qint16 fileNum = 0;
    try {
        if (command == u"save"_s && args.size() == 3) {
            printLine(u"ready"_s);
            const bool saved = records::saveRecord(files, args[0], args[1], args[2], fileNum);
            printLine(saved ? u"saved"_s : u"kept"_s);
            return 0;
        }
        if (command == u"crash"_s && args.size() == 3) {
            auto *writer = new records::RecordWriter(args[0]);
            writer->prepare(files, args[1], args[2], fileNum);
            std::_Exit(0); // as a crash would: nothing is cleaned up
        }
        if (command == u"resolve"_s && args.size() == 4) {
            printLine(records::resolveRecordDirectory(args[0], args[1], args[2], args[3]));
            return 0;
        }
    } catch (const platform::RuntimeError &error) {
        printLine(u"error"_s);
        printLine(error.subject());
        printLine(error.reason());
        return 2;
    }
    return 64;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return run(args);
}
