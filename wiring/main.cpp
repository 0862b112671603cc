// Quorvella: practise the table of 6 against a five-minute clock; with
// --progressi or --esporta-progressi, the progress of its players instead.
// Either way on the record and the history where the wiring puts them.

#include "app/program.h"
#include "app/programsetup.h"
#include "platform/system.h"
#include "progress/progresscommand.h"
#include "wiring/recordplace.h"

#include <QApplication>
#include <QStringList>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const progress::Command command = progress::parseCommand(args);
    if (command.kind == progress::Command::Kind::Usage)
        return progress::printUsage();
    // The program's directory, which says whether the game runs installed
    // beside the referee's service, is known once the application exists.
    if (command.kind == progress::Command::Kind::Export) {
        QCoreApplication app(argc, argv);
        wiring::RecordPlace place(wiring::keeperFor(platform::programDirectory()));
        return progress::runExport(command, place.historyPaths());
    }
    programsetup::choosePlatform();
    QApplication app(argc, argv);
    const QString programDir = platform::programDirectory();
    wiring::RecordPlace place(wiring::keeperFor(programDir));
    if (command.kind == progress::Command::Kind::View) {
        QTranslator qtTranslator;
        programsetup::prepareApplication(qtTranslator);
        return progress::runView(command, place.historyPaths());
    }
    Program program(programDir, place.referee());
    // The service is reached before the name prompt; a refusal is told in a
    // box as any other of the referee's.
    if (const std::optional<int> status = program.start([&place] { place.connect(); }))
        return *status;
    return QApplication::exec();
}
