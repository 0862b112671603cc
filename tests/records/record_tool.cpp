// Runs one record operation in a process of its own, for the tests that need
// another copy of the game, an unprivileged player or a process that dies.
//
//   record_tool [--as-player] [--file-size-limit BYTES] COMMAND ARGUMENT...
//     save DIR SCORE NAME        prints "ready", then "saved", "kept" or "busy"
//                                ("away" in a lab folder that cannot be reached)
//     show DIR                   reads the record as start-up does (finishing an
//                                interrupted save) and prints "record", then the
//                                score and the holder, each percent-encoded UTF-8
//     make-lab DIR               makes DIR a lab folder (records/labfolder.h)
//     name DIR                   prints the name this machine writes under in
//                                the lab folder DIR
//
// In a lab folder (one with "macchine", or the one the machine's lab
// setting names, reached or not), each process is the machine its
// /etc/machine-id names, with its private identity and outbox in --local
// DIR (by default the player's own state directory, as resolve gives it).
//     resolve OVERRIDE MACHINE STATE_HOME HOME   prints the record directory
//
//
// Each line is written whole by one writev. A RuntimeError prints "error",
// its subject and its reason, one a line, and
// exits with 2. --as-player makes a root process the unprivileged player
// (uid and gid 65534, no supplementary groups); any other user already is one.

#include "fakes.h"
#include "history/gamerecord.h"
#include "platform/numbers.h"
#include "records/labfolder.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr uid_t kPlayerId = 65534;

// Lines go out by writev, so that a fault injected into write hits the
// record's files and never the report of what happened to them.
void printBytes(QByteArray bytes)
{
    bytes += '\n';
    const iovec line{bytes.data(), size_t(bytes.size())};
    while (::writev(STDOUT_FILENO, &line, 1) < 0 && errno == EINTR) {
    }
}

void printLine(const QString &text)
{
    printBytes(text.toLocal8Bit());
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

QByteArray withSlash(const QByteArray &dir)
{
    return dir.endsWith('/') ? dir : dir + '/';
}

QByteArray localDirOr(const QByteArray &given)
{
    if (!given.isEmpty())
        return withSlash(given);
    const QByteArray home = qgetenv("HOME");
    return records::resolveRecordDirectory({}, {}, qgetenv("XDG_STATE_HOME"),
                                           home.isEmpty() ? QFile::encodeName(QDir::homePath()) : home);
}

// Whether dir is the lab's folder this machine's setting names, as the
// service knows it even while the folder cannot be reached.
bool isSettingsLab(const QByteArray &dir)
{
    return records::readLabSetting().folder == withSlash(dir);
}

// Whether dir is kept as a lab's folder: the one the machine's setting
// names, reached or not, or one that holds the lab's mark. A machine of a
// lab (--local named) looks from the worker: a folder that cannot be looked
// at in time is a share that hangs, taken for the lab's it would be. Any
// other run looks in this thread, so that no thread runs beside a record
// directory's store, whose calls the fault sequences trace and replay.
bool isLab(const QByteArray &dir, platform::BoundedWorker &worker, bool aLabsMachine)
{
    if (isSettingsLab(dir))
        return true;
    if (!aLabsMachine)
        return records::isLabFolder(withSlash(dir));
    return worker.run<bool>([folder = withSlash(dir)] { return records::isLabFolder(folder); }).value_or(true);
}

records::LabRecordStore labStore(const QByteArray &dir, const QByteArray &localDir, platform::BoundedWorker &worker)
{
    return records::LabRecordStore(withSlash(dir), localDirOr(localDir), history::machineTag(), worker);
}

// Once its answer is printed: a visit still stuck on a hung folder ends
// with the process, never meeting its teardown (nothing of it was announced).
void endIfStuck(const platform::BoundedWorker &worker)
{
    if (worker.isBusy())
        ::_exit(0);
}

void printSaveResult(records::SaveResult result)
{
    switch (result) {
    case records::SaveResult::Saved:
        printLine(u"saved"_s);
        break;
    case records::SaveResult::Kept:
        printLine(u"kept"_s);
        break;
    case records::SaveResult::Busy:
        printLine(u"busy"_s);
        break;
    case records::SaveResult::Away:
        printLine(u"away"_s);
        break;
    }
}

void printRecord(const records::StoredRecord &record)
{
    printLine(u"record"_s);
    printBytes(record.score.toUtf8().toPercentEncoding());
    printBytes(record.holder.toUtf8().toPercentEncoding());
}

int run(QByteArrayList args)
{
    if (!args.isEmpty() && args.front() == "--as-player") {
        args.pop_front();
        if (!becomePlayer()) {
            std::perror("record_tool: cannot become the player");
            return 70;
        }
    }
    if (args.size() >= 2 && args.front() == "--file-size-limit") {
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
    QByteArray localDir;
    if (args.size() >= 2 && args.front() == "--local") {
        localDir = args.at(1);
        args.remove(0, 2);
    }
    if (args.isEmpty())
        return 64;
    const QByteArray command = args.takeFirst();
    try {
        if (command == "make-lab" && args.size() == 1) {
            records::makeLabFolder(withSlash(args[0]));
            return 0;
        }
        if (command == "name" && args.size() == 1) {
            const QByteArray local = localDirOr(localDir);
            printLine(records::claimMachineName(withSlash(args[0]), history::machineTag(),
                                                records::privateIdentity(local, history::machineTag())));
            return 0;
        }
        // A record directory of today's layout is saved and read by a store
        // of its own in this function, as the game's: a sanitised build
        // checks a call through a pointer or a reference by writes of its
        // own, which the fault sequences would count and fault as the store's.
        platform::BoundedWorker worker(records::kLabPatience);
        if (command == "save" && args.size() == 3) {
            const QString score = QString::fromLocal8Bit(args[1]);
            const QString holder = QString::fromLocal8Bit(args[2]);
            if (isLab(args[0], worker, !localDir.isEmpty())) {
                records::LabRecordStore store = labStore(args[0], localDir, worker);
                printLine(u"ready"_s);
                printSaveResult(store.save(score, holder));
                endIfStuck(worker);
                return 0;
            }
            FixedRecordDirectory directory(args[0]);
            records::FileRecordStore store(directory);
            printLine(u"ready"_s);
            printSaveResult(store.save(score, holder));
            return 0;
        }
        if (command == "show" && args.size() == 1) {
            if (isLab(args[0], worker, !localDir.isEmpty())) {
                records::LabRecordStore store = labStore(args[0], localDir, worker);
                printRecord(store.load());
                endIfStuck(worker);
                return 0;
            }
            FixedRecordDirectory directory(args[0]);
            records::FileRecordStore store(directory);
            printRecord(store.load());
            return 0;
        }
        if (command == "resolve" && args.size() == 4) {
            printBytes(records::resolveRecordDirectory(args[0], args[1], args[2], args[3]));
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
    QByteArrayList args;
    for (int i = 1; i < argc; ++i)
        args.append(QByteArray(argv[i]));
    return run(args);
}
