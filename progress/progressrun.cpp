/*
 * Reads the history a parsed command names and carries the command out on it, as a CSV, a PDF or a
 * window. The two file commands share one path, writeFrom, which reads, reports what could not be
 * read, writes, and turns the outcome into an exit status; they differ only in the function they
 * hand it. The view reads the same way but ends in the event loop, whose result is its status.
 */
#include "progress/progressrun.h"

#include "figures/children.h"
#include "history/historystore.h"
#include "progress/childpage.h"
#include "progress/csvexport.h"
#include "progress/progresswindow.h"

#include <QApplication>
#include <QDate>

#include <cstdio>
#include <functional>
#include <optional>

namespace progress {

namespace {

history::History readGiven(const Command &command, const QStringList &defaultPaths)
{
    return history::readPaths(command.paths.isEmpty() ? defaultPaths : command.paths);
}

void printProblems(const QStringList &problems)
{
    for (const QString &problem : problems)
        std::fprintf(stderr, "quorvella: %s\n", problem.toLocal8Bit().constData());
}

// Reads the history, writes the file, and says how it went as the status.
int writeFrom(const Command &command, const QStringList &defaultPaths,
              const std::function<std::optional<QString>(const history::History &)> &write)
{
    const history::History found = readGiven(command, defaultPaths);
    printProblems(found.problems);
    // A failed write outranks problems in reading: with both, the status is 1, and 3 is left for a
    // file that was written.
    if (const std::optional<QString> failure = write(found)) {
        printProblems({*failure});
        return 1;
    }
    return found.problems.isEmpty() ? 0 : 3;
}

} // namespace

int runExport(const Command &command, const QStringList &defaultPaths)
{
    return writeFrom(command, defaultPaths,
                     [&](const history::History &found) { return writeCsv(command.outputFile, found.games); });
}

int runPrint(const Command &command, const QStringList &defaultPaths)
{
    return writeFrom(command, defaultPaths, [&](const history::History &found) {
        // Taken once, so the figures and the pages carry the same day even if midnight passes
        // between them.
        const QDate today = QDate::currentDate();
        return writeProgressPdf(command.outputFile, figures::classFigures(found.games, today), today);
    });
}

int runView(const Command &command, const QStringList &defaultPaths)
{
    const history::History found = readGiven(command, defaultPaths);
    printProblems(found.problems);
    // Lives on the stack, so it lasts exactly as long as the event loop below.
    ProgressWindow window(found, QDate::currentDate(), realPeople());
    window.showMaximized();
    return QApplication::exec();
}

int runProgressCommand(const Command &command, const QStringList &defaultPaths)
{
    switch (command.kind) {
    case Command::Kind::Export:
        return runExport(command, defaultPaths);
    case Command::Kind::Print:
        return runPrint(command, defaultPaths);
    case Command::Kind::View:
        return runView(command, defaultPaths);
    case Command::Kind::Game:
    case Command::Kind::Help:
    case Command::Kind::Usage:
        break;
    }
    return printUsage(command);
}

} // namespace progress

