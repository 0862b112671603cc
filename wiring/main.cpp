// Quorvella: practise the table of 6 against a five-minute clock; with
// --progressi, --esporta-progressi or --stampa-progressi, the progress of its
// players instead, through the progress module (progress/progressmodule.h).
// Either way on the record and the history where the wiring puts them.

#include "app/program.h"
#include "app/programsetup.h"
#include "platform/system.h"
#include "progress/progressmodule.h"
#include "wiring/recordplace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QStringList>
#include <QTranslator>

#include <cstdio>

namespace {

// The view, the export or the pages, from the module beside the program; a
// module missing or broken is said, with status 1.
int runProgress(const progress::Command &command, const QStringList &historyPaths)
{
    QLibrary module(platform::programDirectory() + u'/' + QString::fromUtf16(progress::kProgressModuleName));
    const auto run = reinterpret_cast<progress::RunProgress>(module.resolve(progress::kRunProgress));
    if (!run) {
        std::fprintf(stderr, "quorvella: i progressi non si possono aprire: %s\n",
                     module.errorString().toLocal8Bit().constData());
        return 1;
    }
    return run(command, historyPaths);
}

} // namespace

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
        return runProgress(command, place.historyPaths());
    }
    case progress::Command::Kind::Print: {
        // Pages need fonts, not a screen: the same pages with or without one.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        wiring::RecordPlace place(wiring::keeperFor(platform::programDirectory()));
        return runProgress(command, place.historyPaths());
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
        return runProgress(command, place.historyPaths());
    }
    Program program(programDir, place.referee());
    // The service is reached before the name prompt; a refusal is told in a
    // box as any other of the referee's.
    if (const std::optional<int> status = program.start([&place] { place.connect(); }))
        return *status;
    return QApplication::exec();
}
