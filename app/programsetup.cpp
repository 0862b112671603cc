#include "app/programsetup.h"

#include "app/formdesign.h"
#include "platform/dialogs.h"
#include "platform/sound.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <functional>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace programsetup {

QByteArray preferredPlatform(const QByteArray &userChoice, const QByteArray &display,
                             const QByteArray &compositor)
{
    if (!userChoice.isEmpty())
        return userChoice;
    // Wayland alone where no X server is named, so that xcb leaves no
    // failure on the console.
    if (display.isEmpty())
        return "wayland";
    // Weston's XWayland leaves an X11 window unmaximised, misplaces its boxes
    // and loses clicks; as a Wayland client there the game is right.
    if (compositor == "weston")
        return "wayland;xcb";
    // X11 first, through XWayland on another Wayland desktop: there the
    // window manager draws the title bar, keeps the window maximised and
    // places the boxes over it. Wayland where the X server named cannot be
    // reached.
    return "xcb;wayland";
}

QByteArray waylandCompositor()
{
    const QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return {};
    const QByteArray path = name.startsWith('/') ? name : qgetenv("XDG_RUNTIME_DIR") + '/' + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (qsizetype(sizeof address.sun_path) <= path.size())
        return {};
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    ucred peer{};
    socklen_t length = sizeof peer;
    const bool known = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0;
    ::close(fd);
    if (!known)
        return {};
    QFile comm(u"/proc/%1/comm"_s.arg(peer.pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.read(64).trimmed();
}

void choosePlatform()
{
    const QByteArray userChoice = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    // The compositor matters only where X11 is on offer too.
    const bool bothOnOffer = userChoice.isEmpty() && !display.isEmpty();
    qputenv("QT_QPA_PLATFORM", preferredPlatform(userChoice, display, bothOnOffer ? waylandCompositor() : QByteArray()));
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

void preloadCuesOnceShown(platform::QtSoundPlayer &sound)
{
    new AfterFirstPaint([&sound] { sound.preloadCues(); });
}

} // namespace programsetup
