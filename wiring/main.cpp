// Quorvella: practise the table of 6 against a five-minute clock; with
// --progressi, --esporta-progressi or --stampa-progressi, the progress of its
// players instead. Either way on the record and the history where the wiring
// puts them.

#include "app/program.h"
#include "app/programsetup.h"
#include "platform/system.h"
#include "progress/progresscommand.h"
#include "wiring/recordplace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStringList>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const progress::Command command = progress::parseCommand(args);
    switch (command.kind) {
    case progress::Command::Kind::Usage:
        return progress::printUsage(command);
    case progress::Command::Kind::Help:
        return progress::printHelp();
    case progress::Command::Kind::Export: {
        // The program's directory, which says whether the game runs installed
        // beside the referee's service, is known once the application exists.
        QCoreApplication app(argc, argv);
        wiring::RecordPlace place(wiring::keeperFor(platform::programDirectory()));
        return progress::runExport(command, place.historyPaths());
    }
    case progress::Command::Kind::Print: {
        // Pages need fonts, not a screen: the same pages with or without one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        wiring::RecordPlace place(wiring::keeperFor(platform::programDirectory()));
        return progress::runPrint(command, place.historyPaths());
    }
    case progress::Command::Kind::View:
    case progress::Command::Kind::Game:
        break;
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
