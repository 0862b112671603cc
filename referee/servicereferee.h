#pragma once
// The referee as the installed game reaches it: the referee's service, a
// program of its own system user, over its Unix socket (protocol.h). Every
// call is one request and its answer; a service that cannot be reached, goes
// away or breaks the protocol is Refused (Unreachable, Broken), and a file
// error it reports is the RuntimeError the store in the game's process
// would have thrown.
//
// connect() first, before the name prompt, so that the first question does
// not wait for the service to start.

#include "referee/referee.h"

#include <QByteArray>

#include <memory>

namespace referee {

class ServiceReferee final : public Referee {
public:
    // socketPath: the service's socket (QUORVELLA_REFEREE_SOCKET where installed).
    explicit ServiceReferee(QByteArray socketPath);
    ~ServiceReferee() override;

    // Opens the connection and greets the service; Refused when it cannot.
    void connect();

    records::StoredRecord begin(const QString &player) override;
    quiz::Question nextQuestion() override;
    Judgement answer(QStringView typed) override;
    void pause() override;
    void resume() override;
    Outcome end(history::Ending how) override;

private:
    struct Connection;
    QByteArray m_socketPath;
    std::unique_ptr<Connection> m_connection;
};

} // namespace referee
