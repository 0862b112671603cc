#pragma once
// The record store of a game whose shared record only the record helper may
// reach: every load and save runs quorvella-record (protocol.h) and turns
// its answer into what the store in the game's own process would have
// answered, the same record, result and error texts.

#include "records/recordstore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>

namespace recordhelper {

// The helper beside the program in programDir, when it is installed to run
// with the record group's privilege there: a regular file, setgid, on a file
// system that honours setgid. Empty when it is not, so that the game keeps
// its record in its own process.
QByteArray installedHelper(const QString &programDir);

class HelperRecordStore final : public records::RecordStore {
public:
    // How long one run of the helper may take: the save's patience for the
    // lock and a wide margin; a helper past it is killed.
    static constexpr std::chrono::milliseconds kRunLimit{30000};
    // The most a helper may answer: both record files as read, in UTF-8.
    static constexpr qsizetype kAnswerLimit = 8 * records::FileRecordStore::kReadLimit;

    // helper: the program's path. environment: "NAME=value" entries the
    // helper starts with (the installed one is given none). pause waits
    // between looks at the running helper; by default the windows go on painting.
    explicit HelperRecordStore(QByteArray helper, QList<QByteArray> environment = {},
                               records::LockPause pause = {});

    records::StoredRecord load() override;
    records::SaveResult save(const QString &scoreText, const QString &holderName) override;

private:
    struct Run;
    Run run(const char *command, const QByteArray &input) const;

    QByteArray m_helper;
    QList<QByteArray> m_environment;
    records::LockPause m_pause;
};

} // namespace recordhelper
