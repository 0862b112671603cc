#include "app/keepmaximised.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

KeepMaximised::KeepMaximised(QWidget *window, std::chrono::milliseconds patience)
    : QObject(window)
    , m_window(window)
    , m_patience(patience)
{
    m_settled.setSingleShot(true);
    m_settled.setInterval(patience / 4);
    connect(&m_settled, &QTimer::timeout, this, &KeepMaximised::mend);
    window->installEventFilter(this);
}

bool KeepMaximised::eventFilter(QObject *watched, QEvent *event)
{
    // Only what the window system did is mended: the program's own calls
    // (a window shown un-maximised on purpose) are not spontaneous.
    if (watched != m_window || !event->spontaneous())
        return false;
    switch (event->type()) {
    case QEvent::WindowStateChange:
        // After the event: the window system is still delivering the new state.
        if (isUnmaximised() && !m_mendQueued) {
            m_mendQueued = true;
            QMetaObject::invokeMethod(this, &KeepMaximised::mend, Qt::QueuedConnection);
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (isDisplaced())
            m_settled.start();
        break;
    default:
        break;
    }
    return false;
}

bool KeepMaximised::isUnmaximised() const
{
    const Qt::WindowStates kept = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
    return m_window->isVisible() && !(m_window->windowState() & kept);
}

bool KeepMaximised::isDisplaced() const
{
    // A Wayland client is never told where its window is.
    if (QGuiApplication::platformName().startsWith(u"wayland"))
        return false;
    const Qt::WindowStates state = m_window->windowState();
    return m_window->isVisible() && (state & Qt::WindowMaximized)
        && !(state & (Qt::WindowMinimized | Qt::WindowFullScreen)) && m_window->screen()
        && !m_window->frameGeometry().contains(m_window->screen()->availableGeometry());
}

void KeepMaximised::mend()
{
    m_mendQueued = false;
    const bool displaced = isDisplaced();
    if (!displaced && !isUnmaximised())
        return;
    const bool refused = m_sinceRequest.isValid() && m_sinceRequest.elapsed() < m_patience.count();
    m_refusals = refused ? m_refusals + 1 : 0;
    if (m_refusals >= kRefusalsTolerated)
        return;
    m_sinceRequest.start();
    // Qt asks nothing of the window system for a state it believes the
    // window has: a displaced window leaves it first.
    if (displaced)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    m_window->showMaximized();
}
