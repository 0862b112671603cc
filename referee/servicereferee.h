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
#include <QList>

#include <chrono>
#include <memory>

namespace referee {

class ServiceReferee final : public Referee {
public:
    // How long an answer may take: more than the record's lock may be waited
    // for in a save (five seconds), and then some.
    static constexpr std::chrono::milliseconds kAnswerWait{10'000};

    // socketPath: the service's socket (QUORVELLA_REFEREE_SOCKET where installed).
    explicit ServiceReferee(QByteArray socketPath);
    ~ServiceReferee() override;

    // Opens the connection and greets the service; Refused (Unreachable)
    // when it cannot. begin() opens it again when the service closed it
    // meanwhile (an idle connection, a service started anew).
    void connect();

    records::StoredRecord begin(const QString &player) override;
    quiz::Question nextQuestion() override;
    Judgement answer(QStringView typed) override;
    void pause() override;
    void resume() override;
    Outcome end(history::Ending how) override;

private:
    struct Connection;
    // Sends the request and gives the parts of its answer, which must be
    // the word expected; throws what a refusal or an error answer stands for.
    QList<QByteArray> exchange(const char *request, QList<QByteArray> parts, const char *expected);

    QByteArray m_socketPath;
    std::unique_ptr<Connection> m_connection;
};

} // namespace referee
