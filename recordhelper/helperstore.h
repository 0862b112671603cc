#pragma once
// The record store of a game whose shared record only the record helper may
// reach: every load and save runs quorvella-record (protocol.h) and turns
// its answer into what the store in the game's own process would have
// answered, the same record, result and error texts.

#include "recordhelper/helperclient.h"
#include "records/recordstore.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace recordhelper {

class HelperRecordStore final : public records::RecordStore {
public:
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
    HelperClient m_client;
};

} // namespace recordhelper
