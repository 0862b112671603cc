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
    records::FileRecordStore records(recordDirectory);
    const QString programDir = platform::programDirectory();
    programsetup::preloadCuesOnceShown(sound, programDir);

    Tavola window({dialogs, random, sound, terminator, records, programDir, platform::currentDateText});
    // The warnings and the final score in the game's language, over the screen reader.
    platform::SpeechDispatcher speech(QStringLiteral("it"));
    window.setUrgentSpeech(&speech);
    window.start();
    if (terminator.hasEnded())
        return terminator.status();
    return QApplication::exec();
}
