// Quorvella: practise the table of 6 against a five-minute clock.

#include "app/formdesign.h"
#include "app/tavola.h"
#include "platform/dialogs.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "quiz/answer.h"
#include "records/recordfiles.h"

#include <QApplication>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"quorvella"_s);

    // The standard buttons of the boxes speak Italian ("Sì", "No", "Annulla").
    QTranslator qtTranslator;
    platform::installItalianButtonTexts(qtTranslator);
    formdesign::installFontSubstitutions();

    platform::QtDialogs dialogs;
    platform::SystemRandomSource random;
    platform::QtSoundPlayer sound;
    platform::ApplicationTerminator terminator;
    records::SystemRecordDirectory recordDirectory;
    const QString programDir = platform::programDirectory();
    for (const char16_t *cue : {quiz::kRightCue, quiz::kWrongCue})
        sound.preload(programDir + u'/' + QString::fromUtf16(cue));

    Tavola window({dialogs, random, sound, terminator, recordDirectory, programDir});
    window.start();
    if (terminator.hasEnded())
        return terminator.status();
    return QApplication::exec();
}
