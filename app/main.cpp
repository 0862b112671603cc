// Quorvella: practise the table of 6 against a five-minute clock; with
// --progressi or --esporta-progressi, the progress of its players instead.

#include "app/programsetup.h"
#include "app/tavola.h"
#include "history/historywriter.h"
#include "platform/dialogs.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/speechdispatcher.h"
#include "platform/system.h"
#include "progress/progresscommand.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QApplication>
#include <QStringList>
#include <QTranslator>

#include <memory>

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
    programsetup::choosePlatform();
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    programsetup::prepareApplication(qtTranslator);
    if (command.kind == progress::Command::Kind::View)
        return progress::runView(command);

    platform::QtDialogs dialogs;
    platform::SystemRandomSource random;
    platform::QtSoundPlayer sound;
    platform::ApplicationTerminator terminator;
    records::SystemRecordDirectory recordDirectory;
    const QString programDir = platform::programDirectory();
    const std::unique_ptr<records::RecordStore> records =
        programsetup::makeRecordStore(recordDirectory, programDir, qgetenv("QUORVELLA_RECORD_DIR"));
    const std::unique_ptr<history::HistoryWriter> history =
        programsetup::makeHistoryWriter(recordDirectory, programDir, qgetenv("QUORVELLA_RECORD_DIR"));
    programsetup::preloadCuesOnceShown(sound, programDir);

    Tavola window({dialogs, random, sound, terminator, *records, programDir, platform::currentDateText, *history});
    // The warnings and the final score in the game's language, over the screen reader.
    platform::SpeechDispatcher speech(QStringLiteral("it"));
    window.setUrgentSpeech(&speech);
    window.start();
    if (terminator.hasEnded())
        return terminator.status();
    return QApplication::exec();
}
