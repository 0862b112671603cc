#pragma once
// The one place that decides where the record and the history live, for
// every part of the program that needs them: the window's games (Program),
// the progress view and the export, and the benchmarks.
//
//   the referee's service   where the game runs as installed with the
//                           service's program (quorvella-referee) beside it
//                           and the player has set no record directory of
//                           their own: a ServiceReferee on the service's
//                           socket, the history read from the machine's
//                           record directory, where only the service writes;
//                           on a lab's machine (records::readLabSetting), from
//                           the lab's folder and the outbox of games not yet
//                           delivered there
//   the game's own process  everywhere else (./play, a build tree, the
//                           tests, $QUORVELLA_RECORD_DIR): a LocalReferee on
//                           the record store and the history writer of the
//                           directory records::SystemRecordDirectory
//                           resolves, the history read from there

#include "referee/referee.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace referee {
class ServiceReferee;
}

namespace wiring {

// The service's program, installed beside the game's.
inline constexpr char16_t kRefereeProgramName[] = u"quorvella-referee";

// Who keeps the record and the history.
enum class Keeper {
    Service, // the referee's service, a program of its own system user
    Local,   // the game's own process
};

// programDir: the directory of the running program; overrideDir:
// $QUORVELLA_RECORD_DIR, empty when unset.
Keeper keeperFor(const QString &programDir, const QByteArray &overrideDir);
// The same, with the record directory the environment names.
Keeper keeperFor(const QString &programDir);

// Where the service's games are read: the lab folder the setting names and
// the machine's outbox (referee/labhistory.h), or the machine's record
// directory where no setting, or none root alone writes, names one.
QStringList serviceHistoryPaths(const QByteArray &settingPath, const QByteArray &machineDir);

class RecordPlace {
public:
    explicit RecordPlace(Keeper keeper);
    ~RecordPlace();
    RecordPlace(const RecordPlace &) = delete;
    RecordPlace &operator=(const RecordPlace &) = delete;

    Keeper keeper() const { return m_keeper; }

    // Reaches the service, before the name prompt, so that the first
    // question does not wait for it to start; Refused (Unreachable) when it
    // cannot. In the game's own process there is nothing to reach.
    void connect();

    // The referee of the window's games, one game after another.
    referee::Referee &referee() { return *m_referee; }

    // Where the progress view and the export read the history when the
    // command line names no path.
    QStringList historyPaths();

private:
    // The store, the history writer, the random source and the clock of a
    // referee in the game's own process.
    struct Local;

    Keeper m_keeper;
    std::unique_ptr<Local> m_local;
    std::unique_ptr<referee::ServiceReferee> m_service;
    referee::Referee *m_referee = nullptr;
};

} // namespace wiring
