#include "platform/programend.h"

#include "platform/dialogs.h"

#include <QCoreApplication>

namespace platform {

void endProgram(int status)
{
    throw ProgramEnd{status};
}

void ApplicationTerminator::terminate(int status)
{
    m_ended = true;
    m_status = status;
    // Quits the main loop and every nested one (an open modal box) together.
    QCoreApplication::exit(status);
}

void EventGuard::finish(int status) noexcept
{
    if (m_ended)
        return;
    m_ended = true;
    m_terminator.terminate(status);
}

void EventGuard::fail(const RuntimeError &error) noexcept
{
    if (m_ended)
        return;
    // The program is ending: no handler may run behind the error box.
    m_ended = true;
    try {
        m_dialogs.messageBox(m_errorText(error));
    } catch (...) {
        // Nothing more can be reported; the program still ends.
    }
    m_terminator.terminate(1);
}

} // namespace platform
