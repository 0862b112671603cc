#include "app/programsetup.h"

#include "app/formdesign.h"
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "quiz/answer.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::Literals::StringLiterals;

namespace programsetup {

QByteArray preferredPlatform(const QByteArray &userChoice, const QByteArray &display)
{
    if (!userChoice.isEmpty())
        return userChoice;
    // X11 first, through XWayland on a Wayland desktop: there the window
    // manager draws the title bar, keeps the window maximised and places the
    // boxes over it. Wayland where the X server named cannot be reached, and
    // alone where none is named, so that xcb leaves no failure on the console.
    return display.isEmpty() ? "wayland" : "xcb;wayland";
}

void choosePlatform()
{
    qputenv("QT_QPA_PLATFORM", preferredPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY")));
}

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
