#pragma once
// The history of a machine of a lab (records/labfolder.h): every game is
// kept first on the machine's own disk, in the outbox, and delivered from
// there to the machine's file in the lab folder, so that a folder away or
// hanging never loses a game nor holds up the referee.
//
//   <local>/uscita/storia-<tag>.sqlite            games not yet handed over
//   <local>/uscita/consegna/storia-<tag>.sqlite   games being delivered
//
// Calling sequence: keep(game) appends the game to the outbox, then
// deliver(). deliver() does nothing while the worker is still stuck in an
// earlier visit; else, when nothing is being delivered, it moves the
// outbox's file into "consegna" (on this thread, so that no game is added
// to a file being delivered), and the worker appends its games to the lab
// folder's "storia-<name>.sqlite" and removes it. Appending is idempotent
// by game id, so a delivery cut off anywhere and made again counts no game
// twice. The service calls deliver() at its start too.
//
// A game's id begins with the machine's tag; where the machine writes under
// another name (a clone holds its tag) the id takes that name instead on
// delivery, since a file gives only the games of its own name.

#include "history/historywriter.h"
#include "platform/boundedwork.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace referee {

inline constexpr char16_t kDeliveryFolderName[] = u"consegna";

// Where the games of a lab machine are read: the lab folder, then what its
// outbox still holds (each game once, by id).
QStringList labHistoryPaths(const QByteArray &lab, const QByteArray &localDir);

class LabHistoryWriter final : public history::HistoryWriter {
public:
    // lab and localDir end with "/"; the worker outlives the writer.
    LabHistoryWriter(QByteArray lab, QByteArray localDir, QString tag, platform::BoundedWorker &worker);
    void keep(const history::GameRecord &game) noexcept override { keepAll({game}); }
    void keepAll(const QList<history::GameRecord> &games) noexcept override;
    void deliver() noexcept;

private:
    QByteArray m_lab;
    QByteArray m_local;
    QString m_tag;
    platform::BoundedWorker &m_worker;
};

} // namespace referee
