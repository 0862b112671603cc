/*
 * Builds the services, then the window that uses them; start() loads the game and reports any end
 * reached meanwhile.
 */
#include "app/program.h"

#include "app/programsetup.h"
#include "platform/system.h"

Program::PreparedApplication::PreparedApplication()
{
    programsetup::prepareApplication(translator);
}

Program::Program(const QString &programDir, referee::Referee &referee, platform::Dialogs *dialogs)
    : m_sound(programDir), m_speech(QStringLiteral("it"))
{
    // The wait is set up here, before start() can paint the name prompt.
    programsetup::preloadCuesOnceShown(m_sound);
    m_window = std::make_unique<Tavola>(TavolaServices{dialogs ? *dialogs : m_realDialogs, m_sound, m_terminator,
                                                       referee, platform::currentDateText});
    m_window->setUrgentSpeech(&m_speech);
}

// The window, declared last, is destroyed first, while the speech, terminator and sound it uses
// still exist.
Program::~Program() = default;

std::optional<int> Program::start(const std::function<void()> &first)
{
    m_window->start(first);
    if (m_terminator.hasEnded())
        return m_terminator.status();
    return std::nullopt;
}
