#include "platform/programend.h"

#include "platform/dialogs.h"

#include <QCoreApplication>

namespace platform {

void endProgram(int status)
{
    throw ProgramEnd{status, std::nullopt};
}

void endProgramTelling(const QString &why, int status)
{
    throw ProgramEnd{status, why};
}

void ApplicationTerminator::terminate(int status)
{
    m_ended = true;
    m_status = status;
    // Quits the main loop and every nested one (an open modal box) together.
    QCoreApplication::exit(status);
}

namespace {

// The last box before the end: if even it fails, nothing more can be
// reported, and the program still ends.
void showLastBox(Dialogs &dialogs, const std::function<QString()> &text) noexcept
{
    try {
        dialogs.messageBox(text());
    } catch (...) {
    }
}

} // namespace

void EventGuard::finish(int status, const std::optional<QString> &told) noexcept
{
    if (m_ended)
        return;
    // The program is ending: no handler may run behind the box.
    m_ended = true;
    if (told)
        showLastBox(m_dialogs, [&] { return *told; });
    m_terminator.terminate(status);
}

void EventGuard::fail(const RuntimeError &error) noexcept
{
    if (m_ended)
        return;
    // The program is ending: no handler may run behind the error box.
    m_ended = true;
    showLastBox(m_dialogs, [&] { return m_errorText(error); });
    m_terminator.terminate(1);
}

} // namespace platform
