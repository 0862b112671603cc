#pragma once
// The history of a shared directory that only the record helper may reach:
// a finished game handed to it (add-game), and the whole history read
// through it (read-history), as protocol.h says.

#include "history/historystore.h"
#include "history/historywriter.h"
#include "recordhelper/helperclient.h"

#include <QByteArray>
#include <QList>

namespace recordhelper {

class HelperHistoryWriter final : public history::HistoryWriter {
public:
    // As HelperRecordStore's (helperstore.h).
    explicit HelperHistoryWriter(QByteArray helper, QList<QByteArray> environment = {},
                                 records::LockPause pause = {});
    // A failure is one line on stderr, as the writer in the game's own process says it.
    void keep(const history::GameRecord &game) noexcept override;

private:
    HelperClient m_client;
};

// Every game of the shared directory; a helper that fails is a problem of it.
history::History readHistoryThroughHelper(const QByteArray &helper, QList<QByteArray> environment = {},
                                          records::LockPause pause = {});

} // namespace recordhelper
