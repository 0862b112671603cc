/*
 * Chooses between a referee in this process and one reached over a socket, and says where the
 * matching history is read. keeperFor works out the Keeper; the RecordPlace constructor takes one
 * and builds just that backend. connect and historyPaths then go by which backend exists.
 */
#include "wiring/recordplace.h"

#include "history/historywriter.h"
#include "platform/randomsource.h"
#include "records/labfolder.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"
#include "referee/desk.h"
#include "referee/labhistory.h"
#include "referee/localreferee.h"
#include "referee/servicereferee.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace wiring {

Keeper keeperFor(const QString &programDir, const QByteArray &overrideDir)
{
    // A record directory of the player's own is kept by the player's own
    // process, whatever is installed.
    if (!overrideDir.isEmpty())
        return Keeper::Local;
    // A directory can carry the execute bit too, so isFile is tested as well.
    const QFileInfo service(QDir(programDir).filePath(QString::fromUtf16(kRefereeProgramName)));
    return service.isFile() && service.isExecutable() ? Keeper::Service : Keeper::Local;
}

Keeper keeperFor(const QString &programDir)
{
    // qgetenv gives an empty array for an unset variable, so unset and set-but-empty both mean no
    // override.
    return keeperFor(programDir, qgetenv("QUORVELLA_RECORD_DIR"));
}

// Members are built in this order and destroyed in reverse: referee comes last because it is
// constructed from the four before it.
struct RecordPlace::Local {
    records::SystemRecordDirectory directory;
    records::FileRecordStore store{directory};
    history::DirectoryHistoryWriter history{[this] { return directory.path(); }};
    platform::SystemRandomSource random;
    referee::SteadyClock clock;
    referee::LocalReferee referee{store, history, random, clock};
};

RecordPlace::RecordPlace(Keeper keeper) : m_keeper(keeper)
{
    if (keeper == Keeper::Service) {
        m_service = std::make_unique<referee::ServiceReferee>(QByteArray(QUORVELLA_REFEREE_SOCKET));
        m_referee = m_service.get();
    } else {
        m_local = std::make_unique<Local>();
        m_referee = &m_local->referee;
    }
}

// Defaulted here, where Local and ServiceReferee are complete types, as unique_ptr needs to delete
// them.
RecordPlace::~RecordPlace() = default;

void RecordPlace::connect()
{
    if (m_service)
        m_service->connect();
}

QStringList serviceHistoryPaths(const QByteArray &settingPath, const QByteArray &machineDir)
{
    const records::LabSetting lab = records::readLabSetting(settingPath);
    if (lab.folder.isEmpty())
        return {records::displayPath(machineDir)};
    // The directory is passed on with a trailing slash: "/a" becomes "/a/", and "/a/" stays as it
    // is.
    return referee::labHistoryPaths(lab.folder, machineDir.endsWith('/') ? machineDir : machineDir + '/');
}

QStringList RecordPlace::historyPaths()
{
    if (m_local)
        return {records::displayPath(m_local->directory.path())};
    return serviceHistoryPaths(QByteArrayLiteral(QUORVELLA_LAB_SETTING), QByteArrayLiteral(QUORVELLA_MACHINE_RECORD_DIR));
}

} // namespace wiring
