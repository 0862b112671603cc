// Quorvella: practise the table of 6 against a five-minute clock; with
// --progressi or --esporta-progressi, the progress of its players instead.

#include "app/program.h"
#include "app/programsetup.h"
#include "platform/system.h"
#include "progress/progresscommand.h"

#include <QApplication>
#include <QStringList>
#include <QTranslator>

// Parses the arguments before any application object exists, so that each mode builds just what it
// needs: usage builds none, export a QCoreApplication, which needs no display, and the progress
// view and the game a full QApplication.
int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    const progress::Command command = progress::parseCommand(args);
    if (command.kind == progress::Command::Kind::Usage)
        return progress::printUsage();
    if (command.kind == progress::Command::Kind::Export) {
        QCoreApplication app(argc, argv);
        return progress::runExport(command);
    }
    // Must come before the QApplication, whose constructor loads the platform plugin.
    programsetup::choosePlatform();
    QApplication app(argc, argv);
    if (command.kind == progress::Command::Kind::View) {
        QTranslator qtTranslator;
        programsetup::prepareApplication(qtTranslator);
        return progress::runView(command);
    }
    // Declared after app, so its widgets are destroyed while the application still exists.
    Program program(platform::programDirectory());
    if (const std::optional<int> status = program.start())
        return *status;
    return QApplication::exec();
}
