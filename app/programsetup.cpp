#include "app/programsetup.h"

#include "app/formdesign.h"
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "quiz/answer.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::Literals::StringLiterals;

namespace programsetup {

void prepareApplication(QTranslator &translator)
{
    QApplication::setApplicationName(u"quorvella"_s);
    // On the application, so the boxes before the window bear it too.
    QApplication::setWindowIcon(QIcon(u":/pictures/icon-48.png"_s));
    // The standard buttons of the boxes speak Italian ("Sì", "No", "Annulla").
    platform::installItalianButtonTexts(translator);
    formdesign::installFontSubstitutions();
}

void preloadCues(platform::QtSoundPlayer &sound, const QString &programDir)
{
    for (const char16_t *cue : {quiz::kRightCue, quiz::kWrongCue})
        sound.preload(programDir + u'/' + QString::fromUtf16(cue));
}

} // namespace programsetup
