// Quorvella: practise the table of 6 against a five-minute clock.

#include "app/programsetup.h"
#include "app/tavola.h"
#include "platform/dialogs.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/speechdispatcher.h"
#include "platform/system.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QApplication>
#include <QTranslator>

#include <memory>

int main(int argc, char *argv[])
{
    programsetup::choosePlatform();
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    programsetup::prepareApplication(qtTranslator);

    platform::QtDialogs dialogs;
    platform::SystemRandomSource random;
    platform::QtSoundPlayer sound;
    platform::ApplicationTerminator terminator;
    records::SystemRecordDirectory recordDirectory;
    const QString programDir = platform::programDirectory();
    const std::unique_ptr<records::RecordStore> records =
        programsetup::makeRecordStore(recordDirectory, programDir, qgetenv("QUORVELLA_RECORD_DIR"));
    programsetup::preloadCuesOnceShown(sound, programDir);

    Tavola window({dialogs, random, sound, terminator, *records, programDir, platform::currentDateText});
    // The warnings and the final score in the game's language, over the screen reader.
    platform::SpeechDispatcher speech(QStringLiteral("it"));
    window.setUrgentSpeech(&speech);
    window.start();
    if (terminator.hasEnded())
        return terminator.status();
    return QApplication::exec();
}
