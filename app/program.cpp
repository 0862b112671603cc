/*
 * Wires the game's services into its window, then starts it. The order of the members in the class
 * matters: the application is prepared first, and the window, declared last, is destroyed before
 * the services handed to it.
 */
#include "app/program.h"

#include "app/programsetup.h"
#include "platform/system.h"

#include <QtGlobal>

Program::PreparedApplication::PreparedApplication()
{
    programsetup::prepareApplication(translator);
}

Program::Program(const QString &programDir, platform::Dialogs *dialogs)
    : m_sound(programDir),
      m_records(programsetup::makeRecordStore(m_recordDirectory, programDir, qgetenv("QUORVELLA_RECORD_DIR"))),
      m_history(programsetup::makeHistoryWriter(m_recordDirectory, programDir, qgetenv("QUORVELLA_RECORD_DIR"))),
      m_speech(QStringLiteral("it"))
{
    programsetup::preloadCuesOnceShown(m_sound);
    m_window = std::make_unique<Tavola>(TavolaServices{dialogs ? *dialogs : m_realDialogs, m_random, m_sound,
                                                       m_terminator, *m_records, platform::currentDateText,
                                                       *m_history});
    m_window->setUrgentSpeech(&m_speech);
}

Program::~Program() = default;

std::optional<int> Program::start()
{
    m_window->start();
    // Qt ignores a quit requested before exec(), so an end during the load is returned as a status
    // instead.
    if (m_terminator.hasEnded())
        return m_terminator.status();
    return std::nullopt;
}
