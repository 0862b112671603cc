#include "progress/progresscommand.h"

#include "history/historystore.h"
#include "progress/csvexport.h"
#include "progress/progresswindow.h"
#include "platform/system.h"
#include "recordhelper/helperhistory.h"
#include "recordhelper/helperclient.h"
#include "records/recordfiles.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

constexpr char16_t kViewOption[] = u"--progressi";
constexpr char16_t kExportOption[] = u"--esporta-progressi";

// Without paths: the directory the game keeps its record in and, where a
// player outside the shared directory's group has a record of their own,
// the shared directory too when it can be read, so that a parent sees the
// family's games whatever their groups.
QStringList defaultPaths()
{
    records::SystemRecordDirectory directory;
    QStringList defaults{records::displayPath(directory.path())};
    const QString shared = QStringLiteral(QUORVELLA_MACHINE_RECORD_DIR);
    const QFileInfo sharedDir(shared);
    if (qEnvironmentVariableIsEmpty("QUORVELLA_RECORD_DIR") && !shared.isEmpty() && sharedDir.isDir()
        && sharedDir.isReadable() && QFileInfo(defaults.front()).canonicalFilePath() != sharedDir.canonicalFilePath())
        defaults.append(shared);
    return defaults;
}

// The games of the paths given; without any, of the shared directory through
// the record helper where it keeps the record (where only it may read it),
// else of the default paths.
history::History readGiven(const QStringList &paths)
{
    if (!paths.isEmpty())
        return history::readPaths(paths);
    const QByteArray helper = qEnvironmentVariableIsEmpty("QUORVELLA_RECORD_DIR")
                                  ? recordhelper::installedHelper(platform::programDirectory())
                                  : QByteArray();
    if (helper.isEmpty())
        return history::readPaths(defaultPaths());
    history::History found = recordhelper::readHistoryThroughHelper(helper);
    // A record of the player's own, from before the helper, still counts.
    records::SystemRecordDirectory own;
    if (QFileInfo(records::displayPath(own.path())).isDir())
        history::merge(found, history::readPaths({records::displayPath(own.path())}));
    return found;
}

void printProblems(const QStringList &problems)
{
    for (const QString &problem : problems)
        std::fprintf(stderr, "quorvella: %s\n", problem.toLocal8Bit().constData());
}

} // namespace

Command parseCommand(const QStringList &args)
{
    Command command;
    if (args.isEmpty())
        return command;
    if (args.front() == QStringView(kViewOption)) {
        command.kind = Command::Kind::View;
        command.paths = args.mid(1);
    } else if (args.front() == QStringView(kExportOption)) {
        command.kind = args.size() >= 2 && !args[1].startsWith(u"--"_s) ? Command::Kind::Export : Command::Kind::Usage;
        command.csvFile = args.value(1);
        command.paths = args.mid(2);
    }
    for (const QString &path : std::as_const(command.paths)) {
        if (path.startsWith(u"--"_s))
            command.kind = Command::Kind::Usage;
    }
    return command;
}

int runExport(const Command &command)
{
    const history::History found = readGiven(command.paths);
    printProblems(found.problems);
    if (const std::optional<QString> failure = writeCsv(command.csvFile, found.games)) {
        printProblems({*failure});
        return 1;
    }
    return found.problems.isEmpty() ? 0 : 3;
}

int runView(const Command &command)
{
    const history::History found = readGiven(command.paths);
    printProblems(found.problems);
    ProgressWindow window(found, QDate::currentDate(), realPeople());
    window.showMaximized();
    return QApplication::exec();
}

int printUsage()
{
    std::fputs("uso: quorvella [--progressi [CARTELLA ...] | --esporta-progressi FILE.csv [CARTELLA ...]]\n", stderr);
    return 2;
}

} // namespace progress
