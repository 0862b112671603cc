#pragma once
// A school lab's shared folder: one record for every machine of the lab,
// with no lock that spans machines. A lock taken on a share may be kept by
// each client alone (FUSE clients, NFS without its lock manager), so each
// machine writes only files of its own and every reader merges them.
//
//   <lab>/macchine/                the mark of a lab folder: a folder whose
//                                  "macchine" is a directory is a lab's
//   <lab>/macchine/<name>/         one machine's: its record pair in the
//                                  files and format of a record directory
//                                  (recordfiles.h), with its own lock,
//                                  journal and temporaries, and "identita"
//   <lab>/storia-<name>.sqlite     its history (history/historystore.h)
//   <local>/identita-<tag>         the machine's private random identity,
//                                  written once, on the machine's own disk
//   <local>/uscita/record-<tag>/   the outbox: the record pair kept while
//                                  the lab folder cannot be reached (the
//                                  history's is beside it, labhistory.h)
//
// <name> is the machine's tag (history::machineTag()), unless the folder of
// that tag holds another identity: a machine cloned from one image (one
// machine id) is then the second to write, and takes "<tag>-<8 hex digits
// of its identity>" instead. Whoever creates "identita" in a folder first
// (an exclusive create) owns it, so two clones never write one file.
//
// The record shown is the best of all machines' pairs: the higher score,
// and between equal scores the earlier one, told by the time the file
// server gave the score file's last write (one clock for every machine,
// whatever each machine's own says), then by the lower name, so that every
// reader picks the same. The pair's files keep their stored bytes; the time
// is the file system's own. Another machine's files are hostile input: read
// by a descriptor that follows no link, regular files only, bounded; its
// journal is never obeyed (rolled forward or removed) and its temporaries
// never read, and at most kMostMachines folders are looked at. While a
// machine's journal stands and checks out, its pair is the journal's, as
// that machine's own reader shows it: a save cut off halfway by the server
// shows neither the new score beside the old holder nor the old record.
//
// Calling sequence of LabRecordStore, as every RecordStore: load() at a
// game's start, save() at its end when the game beat the record load()
// read; reachable() at an end with no record. Each goes to the lab folder
// through the BoundedWorker it is given, and waits no longer than its
// patience: a folder that hangs, is gone, read-only or refused counts as
// away. Away, load() shows the best of the last record read and the
// outbox's; save() keeps the record in the outbox's pair and answers Away.
// The next load() or save() that reaches the folder delivers the outbox's
// pair to this machine's own pair, when it beats it, and empties the
// outbox: delivering twice stores nothing twice.

#include "platform/boundedwork.h"
#include "records/recordstore.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace records {

inline constexpr char16_t kMachinesFolderName[] = u"macchine";
inline constexpr char16_t kIdentityFileName[] = u"identita";
inline constexpr char16_t kOutboxFolderName[] = u"uscita";
inline constexpr int kMostMachines = 1000;
// How long the service waits on the lab folder before it counts as away.
inline constexpr std::chrono::milliseconds kLabPatience{3000};

// The setting that makes a machine one of a lab: a file root alone may
// write (owned by root, in a folder owned by root, neither group- nor
// other-writable, a regular file through no link) whose first line that is
// neither empty nor a comment ("#") is the lab folder's absolute path.
struct LabSetting {
    QByteArray folder; // ending with "/"; empty when the machine is no lab's
    QString problem;   // why a setting there is not obeyed; empty when none
};
LabSetting readLabSetting(const QByteArray &path = QByteArrayLiteral(QUORVELLA_LAB_SETTING));

// Whether dir (ending with "/") is a lab folder: its "macchine" is a directory.
bool isLabFolder(const QByteArray &dir);
// Makes dir a lab folder: creates "macchine" when absent.
void makeLabFolder(const QByteArray &dir);

// The machine's private identity, 32 hex digits: read from localDir's
// "identita-<tag>", or made and written there (synced) the first time.
QByteArray privateIdentity(const QByteArray &localDir, const QString &tag);

// The name this machine writes under in the lab folder lab (see above),
// claiming its folder below "macchine" when it is new.
QString claimMachineName(const QByteArray &lab, const QString &tag, const QByteArray &identity);

// One machine's record as a reader of the lab folder found it.
struct MachineRecord {
    QString name;
    StoredRecord record;
    qint64 writtenNs = 0; // the score file's last write, by the file server's clock
};

// Whether a stands before b: a higher score, or an equal one written earlier.
bool standsBefore(const MachineRecord &a, const MachineRecord &b);

// Every machine's record in the lab folder (none but regular files of
// bounded size, through no link), best first; RuntimeError when the folder
// itself cannot be read.
QList<MachineRecord> readLabRecords(const QByteArray &lab);

class LabRecordStore final : public RecordStore {
public:
    // lab and localDir end with "/"; tag is history::machineTag(). The
    // worker outlives the store.
    LabRecordStore(QByteArray lab, QByteArray localDir, QString tag, platform::BoundedWorker &worker);

    StoredRecord load() override;
    SaveResult save(const QString &scoreText, const QString &holderName) override;
    bool reachable() override;

    // Whether the last visit found the lab folder away.
    bool isAway() const { return m_away; }

private:
    QByteArray outboxPath() const;
    // The outbox's pending record once it is delivered, unless it changed since.
    void clearOutbox(const StoredRecord &delivered);

    QByteArray m_lab;
    QByteArray m_local;
    QString m_tag;
    platform::BoundedWorker &m_worker;
    std::optional<StoredRecord> m_lastSeen;
    bool m_away = false;
};

} // namespace records
