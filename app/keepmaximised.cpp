#include "app/keepmaximised.h"

#include <QGuiApplication>
#include <QWindowStateChangeEvent>
#include <QScreen>
#include <QWidget>

#include <utility>

KeepMaximised::KeepMaximised(QWidget *window, std::function<bool()> buttonHeld,
                             std::chrono::milliseconds patience)
    : QObject(window)
    , m_window(window)
    , m_buttonHeld(std::move(buttonHeld))
    , m_patience(patience)
{
    m_settled.setSingleShot(true);
    m_settled.setInterval(patience / 4);
    connect(&m_settled, &QTimer::timeout, this, &KeepMaximised::settle);
    window->installEventFilter(this);
}

bool KeepMaximised::eventFilter(QObject *watched, QEvent *event)
{
    // Only what the window system did is judged: the program's own calls
    // (a window shown un-maximised on purpose) are not spontaneous.
    if (watched != m_window || !event->spontaneous())
        return false;
    switch (event->type()) {
    case QEvent::WindowStateChange:
        onStateChange(static_cast<QWindowStateChangeEvent *>(event)->oldState());
        break;
    case QEvent::Move:
        onMove();
        break;
    case QEvent::Resize:
        // A restore resizes the window as it places it: only moves count.
        if (isDisplaced())
            m_settled.start();
        break;
    default:
        break;
    }
    return false;
}

bool KeepMaximised::isShownNormal() const
{
    const Qt::WindowStates other = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
    return m_window->isVisible() && !(m_window->windowState() & other);
}

bool KeepMaximised::isShownMaximised() const
{
    const Qt::WindowStates state = m_window->windowState();
    return m_window->isVisible() && (state & Qt::WindowMaximized)
        && !(state & (Qt::WindowMinimized | Qt::WindowFullScreen));
}

bool KeepMaximised::placesAreKnown()
{
    // A Wayland client is never told where its window is.
    return !QGuiApplication::platformName().startsWith(u"wayland");
}

bool KeepMaximised::isDisplaced() const
{
    return placesAreKnown() && isShownMaximised() && m_window->screen()
        && !m_window->frameGeometry().contains(m_window->screen()->availableGeometry());
}

void KeepMaximised::onStateChange(Qt::WindowStates before)
{
    if (!isShownNormal()) {
        // Maximised or minimised by the user: the restored place is the
        // window manager's to choose again.
        m_placesSinceUnmaximise.reset();
        if (isShownMaximised())
            m_home.reset();
        return;
    }
    if (before & Qt::WindowMaximized) {
        m_placesSinceUnmaximise = 0;
        m_home.reset();
        m_settled.start();
    }
}

void KeepMaximised::onMove()
{
    if (!placesAreKnown())
        return;
    if (isDisplaced()) {
        m_settled.start();
        return;
    }
    if (!isShownNormal())
        return;
    if (m_placesSinceUnmaximise)
        ++*m_placesSinceUnmaximise;
    // Placed where it was (the window's own move back) is no move.
    if (m_placesSinceUnmaximise || m_window->pos() != m_home)
        m_settled.start();
}

void KeepMaximised::settle()
{
    if (m_buttonHeld()) {
        m_settled.start(); // a drag goes on
        return;
    }
    if (isDisplaced()) {
        maximiseAgain();
        return;
    }
    if (!isShownNormal())
        return;
    const std::optional<int> places = std::exchange(m_placesSinceUnmaximise, std::nullopt);
    // The window manager places a restored window once; a drag goes through
    // one place after another.
    if (places && *places > 1) {
        maximiseAgain();
        return;
    }
    if (!m_home) {
        m_home = m_window->pos();
        return;
    }
    if (m_window->pos() != *m_home && !refusesAgain())
        m_window->move(*m_home);
}

bool KeepMaximised::refusesAgain()
{
    const bool refused = m_sinceRequest.isValid() && m_sinceRequest.elapsed() < m_patience.count();
    m_refusals = refused ? m_refusals + 1 : 0;
    m_sinceRequest.start();
    return m_refusals >= kRefusalsTolerated;
}

void KeepMaximised::maximiseAgain()
{
    if (refusesAgain())
        return;
    // Qt asks nothing of the window system for a state it believes the
    // window has: a displaced window leaves it first.
    if (isDisplaced())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    m_window->showMaximized();
}
