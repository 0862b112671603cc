#include "app/programsetup.h"

#include "app/formdesign.h"
#include "platform/dialogs.h"
#include "platform/sound.h"
#include "quiz/answer.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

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

namespace {

// The sound server lists the game by the name its client gives, which Qt
// sets to "QtPulseAudio:<pid>"; libpulse lets the environment override it,
// unless the player's own environment already names it.
void nameSoundClient()
{
    const std::pair<const char *, QByteArray> properties[] = {
        {"PULSE_PROP_OVERRIDE_application.name", "Quorvella"},
        {"PULSE_PROP_application.icon_name", QUORVELLA_APP_ID},
    };
    for (const auto &[variable, value] : properties) {
        if (!qEnvironmentVariableIsSet(variable))
            qputenv(variable, value);
    }
}

} // namespace

void prepareApplication(QTranslator &translator)
{
    QApplication::setApplicationName(u"quorvella"_s);
    // A Wayland compositor finds the desktop entry, and so the icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVELLA_APP_ID));
    nameSoundClient();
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

namespace {

// Runs its work once, after the first paint of any window and the rest of
// that frame; then goes.
class AfterFirstPaint final : public QObject {
public:
    explicit AfterFirstPaint(std::function<void()> work)
        : QObject(QCoreApplication::instance()), m_work(std::move(work))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_work();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

} // namespace

void preloadCuesOnceShown(platform::QtSoundPlayer &sound, const QString &programDir)
{
    new AfterFirstPaint([&sound, programDir] { preloadCues(sound, programDir); });
}

} // namespace programsetup
