#pragma once
// The program as a player starts it: its services, its record store and
// history, its speech and its window, wired in one place for the program and for anything
// that starts the game as a player gets it (the benchmarks).

#include "app/tavola.h"
#include "history/historywriter.h"
#include "platform/dialogs.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/speechdispatcher.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QString>
#include <QTranslator>

#include <memory>
#include <optional>

class Program {
public:
    // Call once the QApplication exists. The cues lie below programDir, and
    // a record helper installed beside it keeps the record and the history; dialogs replaces
    // the real boxes when given, and must outlive the program.
    explicit Program(const QString &programDir, platform::Dialogs *dialogs = nullptr);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Runs the load and shows the window; the exit status when the load
    // has ended the program already, else nothing: the event loop goes on.
    std::optional<int> start();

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
    platform::SystemRandomSource m_random;
    platform::QtSoundPlayer m_sound;
    platform::ApplicationTerminator m_terminator;
    records::SystemRecordDirectory m_recordDirectory;
    std::unique_ptr<records::RecordStore> m_records;
    std::unique_ptr<history::HistoryWriter> m_history;
    // The warnings and the final score in the game's language, over the screen reader.
    platform::SpeechDispatcher m_speech;
    std::unique_ptr<Tavola> m_window;
};
