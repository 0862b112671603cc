/*
 * Passes on the timeouts of one repeating QTimer as tick(), except while a box is open.
 */
#include "platform/formtimer.h"

#include "platform/dialogs.h"

namespace platform {

FormTimer::FormTimer(const Dialogs &dialogs, int intervalMs, QObject *parent)
    : QObject(parent), m_dialogs(dialogs)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FormTimer::onTimeout);
}

void FormTimer::setEnabled(bool enabled)
{
    if (enabled)
        m_timer.start(); // restarts a running timer with a full interval
    else
        m_timer.stop();
}

void FormTimer::onTimeout()
{
    // The timer runs on behind a box, so a timeout held back here is dropped, not delivered later.
    if (!m_dialogs.isBoxOpen())
        emit tick();
}

} // namespace platform
