#include "progress/progresscommand.h"

#include "history/historystore.h"
#include "progress/csvexport.h"
#include "progress/progresswindow.h"

#include <QApplication>
#include <QDate>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

constexpr char16_t kViewOption[] = u"--progressi";
constexpr char16_t kExportOption[] = u"--esporta-progressi";

history::History readGiven(const Command &command, const QStringList &defaultPaths)
{
    return history::readPaths(command.paths.isEmpty() ? defaultPaths : command.paths);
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

int runExport(const Command &command, const QStringList &defaultPaths)
{
    const history::History found = readGiven(command, defaultPaths);
    printProblems(found.problems);
    if (const std::optional<QString> failure = writeCsv(command.csvFile, found.games)) {
        printProblems({*failure});
        return 1;
    }
    return found.problems.isEmpty() ? 0 : 3;
}

int runView(const Command &command, const QStringList &defaultPaths)
{
    const history::History found = readGiven(command, defaultPaths);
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
