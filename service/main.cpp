// quorvella-referee: the referee's service. Started by systemd's socket
// activation as its own system user, it holds every game of the machine's
// windows, and it alone writes the record directory (refereeservice.h).
// On a lab's machine (the setting names the lab's shared folder) it keeps
// the record and the history in that folder instead, as records/labfolder.h
// and referee/labhistory.h tell, with the record directory as its outbox.
//
//   quorvella-referee [--record-dir DIR] [--setting FILE] [--lab-retry SECONDS]
//                     [--idle-exit SECONDS] [--allow-root]

#include "history/gamerecord.h"
#include "history/historywriter.h"
#include "platform/randomsource.h"
#include "platform/numbers.h"
#include "records/labfolder.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"
#include "referee/desk.h"
#include "referee/labhistory.h"
#include "service/journal.h"
#include "service/pacedhistory.h"
#include "service/refereeservice.h"
#include "service/sandbox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <systemd/sd-daemon.h>

using namespace Qt::Literals::StringLiterals;

namespace {

int fail(const QByteArray &why)
{
    std::fprintf(stderr, "quorvella-referee: %s\n", why.constData());
    return EXIT_FAILURE;
}

// The one socket systemd passes, a listening Unix stream socket; -1 else.
int listeningSocket(QByteArray &why)
{
    const int count = ::sd_listen_fds(1);
    if (count != 1) {
        why = count < 0 ? QByteArray("LISTEN_FDS: ") + std::strerror(-count)
                        : "needs exactly one socket from systemd (LISTEN_FDS=1), given " + QByteArray::number(count);
        return -1;
    }
    const int fd = SD_LISTEN_FDS_START;
    if (::sd_is_socket_unix(fd, SOCK_STREAM, 1, nullptr, 0) <= 0) {
        why = "the socket given is not a listening Unix stream socket";
        return -1;
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0 || ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        why = QByteArray("the socket: ") + std::strerror(errno);
        return -1;
    }
    return fd;
}

// SIGTERM and SIGINT as a descriptor the loop polls, so that a stop
// abandons the games in progress as closed windows.
platform::Descriptor stopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &stops, nullptr) != 0)
        return platform::Descriptor();
    return platform::Descriptor(::signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"quorvella-referee"_s);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVELLA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"The referee of Quorvella's games: poses the questions, judges the answers, keeps the time, "
        u"the record and the history. Started by systemd's socket activation."_s);
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption recordDir(u"record-dir"_s, u"The record directory (default: %1)."_s.arg(
                                                            QStringLiteral(QUORVELLA_MACHINE_RECORD_DIR)),
                                       u"DIR"_s, QStringLiteral(QUORVELLA_MACHINE_RECORD_DIR));
    const QCommandLineOption idleExit(u"idle-exit"_s,
                                      u"End after SECONDS without a connection; 0, the default: never."_s,
                                      u"SECONDS"_s, u"0"_s);
    const QCommandLineOption allowRoot(u"allow-root"_s, u"Run as root too (tests on a throwaway machine)."_s);
    const QCommandLineOption setting(u"setting"_s, u"The setting naming a lab's shared folder (default: %1)."_s.arg(
                                                       QStringLiteral(QUORVELLA_LAB_SETTING)),
                                     u"FILE"_s, QStringLiteral(QUORVELLA_LAB_SETTING));
    const QCommandLineOption labRetry(
        u"lab-retry"_s, u"On a lab machine, deliver the outbox every SECONDS while no game is played (default 60)."_s,
        u"SECONDS"_s, u"60"_s);
    parser.addOptions({recordDir, setting, labRetry, idleExit, allowRoot});
    parser.process(app);
    // Error texts travel as the system's numbers, found by their C wording.
    std::setlocale(LC_ALL, "C");

    bool numeric = false;
    const int idleSeconds = parser.value(idleExit).toInt(&numeric);
    if (!numeric || idleSeconds < 0)
        return fail("--idle-exit takes a number of seconds");
    const int retrySeconds = parser.value(labRetry).toInt(&numeric);
    if (!numeric || retrySeconds < 1)
        return fail("--lab-retry takes a number of seconds, at least 1");
    QByteArray directoryPath = QFile::encodeName(parser.value(recordDir));
    if (directoryPath.isEmpty())
        return fail("no record directory: give --record-dir");
    if (!directoryPath.endsWith('/'))
        directoryPath += '/';
    if (const QByteArray why = service::secureStart(parser.isSet(allowRoot)); !why.isEmpty())
        return fail(why);
    QByteArray why;
    const int listenFd = listeningSocket(why);
    if (listenFd < 0)
        return fail(why);
    const platform::Descriptor directoryFd(::open(directoryPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directoryFd.isValid())
        return fail("the record directory " + directoryPath + ": " + std::strerror(errno));
    const platform::Descriptor stop = stopSignals();
    if (!stop.isValid())
        return fail(QByteArray("signals: ") + std::strerror(errno));

    service::Journal journal;
    const records::LabSetting lab = records::readLabSetting(QFile::encodeName(parser.value(setting)));
    if (!lab.problem.isEmpty())
        journal.say("the setting is not followed: " + lab.problem.toUtf8());

    records::FixedRecordDirectory directory(directoryPath);
    // Only the service writes the directory, one save after another: the
    // lock is never another's for long, and nothing here paints.
    records::FileRecordStore machineStore(directory, [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
    history::DirectoryHistoryWriter machineHistory([directoryPath] { return directoryPath; });
    // The lab folder is reached from a worker thread, so that a file server
    // that hangs never holds up the loop that answers every other window.
    platform::BoundedWorker labWorker(records::kLabPatience);
    std::optional<records::LabRecordStore> labStore;
    std::optional<referee::LabHistoryWriter> labHistory;
    if (!lab.folder.isEmpty()) {
        const QString tag = history::machineTag();
        // A folder away now is made at a later visit's claim, or told by its save.
        labWorker.run<bool>([folder = lab.folder] {
            try {
                records::makeLabFolder(folder);
                return true;
            } catch (const platform::RuntimeError &) {
                return false;
            }
        });
        labStore.emplace(lab.folder, directoryPath, tag, labWorker);
        labHistory.emplace(lab.folder, directoryPath, tag, labWorker);
        labHistory->deliver();
    }
    records::RecordStore &store = labStore ? static_cast<records::RecordStore &>(*labStore) : machineStore;
    history::HistoryWriter &history =
        labHistory ? static_cast<history::HistoryWriter &>(*labHistory) : machineHistory;
    platform::SystemRandomSource random;
    const referee::SteadyClock clock;
    service::PacedHistoryWriter pacedHistory(history, clock, service::kHistoryQuiet);
    referee::Desk desk(store, pacedHistory, random, clock);
    service::Bounds bounds;
    bounds.idleExit = std::chrono::seconds(idleSeconds);
    service::Chore delivery;
    if (labStore) {
        delivery.period = std::chrono::seconds(retrySeconds);
        delivery.run = [&labStore, &labHistory] {
            try {
                labStore->load();
            } catch (const platform::RuntimeError &error) {
                std::fprintf(stderr, "quorvella-referee: %s: %s\n", qPrintable(error.subject()),
                             qPrintable(error.reason()));
            }
            labHistory->deliver();
        };
    }
    {
        service::RefereeService referee(listenFd, stop.get(), desk, clock, journal, bounds, std::move(delivery),
                                        &pacedHistory);
        journal.say("serving " + (lab.folder.isEmpty() ? directoryPath : "the lab folder " + lab.folder + ", outbox in " + directoryPath));
        referee.run();
    }
    // The games still waiting, those abandoned at the end among them.
    pacedHistory.flush();
    // A visit still stuck on a hung folder must not meet the program's own
    // teardown: it ends with the process, and nothing of it was announced.
    if (labWorker.isBusy())
        ::_exit(EXIT_SUCCESS);
    return EXIT_SUCCESS;
}
