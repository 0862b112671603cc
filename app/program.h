#pragma once
// The program as a player starts it: its services, its speech and its
// window, wired in one place for the program and for anything that starts
// the game as a player gets it (the benchmarks). Where the record and the
// history live is not its choice: it is handed the referee (wiring/ chooses).

#include "app/tavola.h"
#include "platform/dialogs.h"
#include "platform/programend.h"
#include "platform/sound.h"
#include "platform/speechdispatcher.h"
#include "referee/referee.h"

#include <QString>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>

class Program {
public:
    // Call once the QApplication exists. The cues lie below programDir; the
    // referee keeps the record and the history; dialogs replaces the real
    // boxes when given. Both must outlive the program.
    Program(const QString &programDir, referee::Referee &referee, platform::Dialogs *dialogs = nullptr);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Runs first (if given: the referee's service reached), the load, and
    // shows the window; the exit status when they have ended the program
    // already, else nothing: the event loop goes on.
    std::optional<int> start(const std::function<void()> &first = {});

    Tavola &window() { return *m_window; }

private:
    // The application's name, icon, button texts and fonts, set first: the
    // sound player names itself to the sound server by them.
    struct PreparedApplication {
        PreparedApplication();
        QTranslator translator; // Qt's Italian button texts, for as long as any box
    };

    PreparedApplication m_prepared;
    platform::QtDialogs m_realDialogs;
    platform::QtSoundPlayer m_sound;
    platform::ApplicationTerminator m_terminator;
    // The warnings and the final score in the game's language, over the screen reader.
    platform::SpeechDispatcher m_speech;
    std::unique_ptr<Tavola> m_window;
};
