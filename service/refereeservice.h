#pragma once
// The referee's service: one thread and one poll loop over the listening
// socket and every connection, each of them non-blocking, so that no client
// can hold up another. Each connection is one account's (its peer's user
// id) and holds at most one game, conducted by the one desk (referee/desk.h)
// on the record directory. What the connections say is referee/protocol.h.
//
// Nobody waits on a client: a request is read only once the answer before
// it is written; a client that breaks the protocol, holds a partial message,
// stops reading its answers or stays silent too long is closed, its game
// abandoned as a closed window. An answer given while games wait to be
// written waits for their write, at most a quarter of a second
// (service/pacedhistory.h).

#include "referee/desk.h"
#include "referee/match.h"
#include "referee/protocol.h"
#include "service/journal.h"
#include "service/pacedhistory.h"

#include "platform/posixfiles.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace service {

using namespace std::chrono_literals;

struct Bounds {
    // Connections of one account at once; one more is closed at once.
    int connectionsPerAccount = 8;
    // Games in progress of one account, over all its connections.
    int gamesPerAccount = 4;
    // Connections at once, all accounts together; 0: as many as the limit
    // on open files leaves room for.
    int connections = 0;
    // How long a part of a message, or a connection not yet greeted, may wait.
    std::chrono::milliseconds partialMessage = 5s;
    // How long an answer may wait for a client that does not read it.
    std::chrono::milliseconds unreadAnswer = 2s;
    // How long a connection may stay silent; its game is abandoned.
    std::chrono::milliseconds silence = 30min;
    // With no connection this long the service ends (socket activation
    // starts it again); 0: never.
    std::chrono::milliseconds idleExit = 0ms;
};

// Work the loop does every period while no game is in progress (so that
// no answer waits behind it): a lab machine's delivery of its outbox.
struct Chore {
    std::chrono::milliseconds period{0};
    std::function<void()> run;
};

class RefereeService {
public:
    // listenFd: the listening socket, non-blocking. stopFd: readable when
    // the service is to end (a signal). history, when given, is the desk's
    // own writer: an answer given while games wait to be written waits for
    // their write. All must outlive the service.
    RefereeService(int listenFd, int stopFd, referee::Desk &desk, const referee::MonotonicClock &clock,
                   Journal &journal, Bounds bounds, Chore chore = {}, PacedHistoryWriter *history = nullptr);
    ~RefereeService();

    // Serves until stopped or idle; every game still open is then abandoned.
    void run();

private:
    struct Connection;
    using Instant = referee::Instant;

    void accept(Instant now);
    void readFrom(Connection &connection, Instant now);
    void writeTo(Connection &connection, Instant now);
    void handle(Connection &connection, const referee::protocol::Message &request);
    std::optional<referee::protocol::Message> answerTo(Connection &connection,
                                                       const referee::protocol::Message &request);
    std::optional<referee::protocol::Message> play(Connection &connection,
                                                   const referee::protocol::Message &request);
    void checkTimes(Connection &connection, Instant now);
    void writeWaitingGames();
    void drop(Connection &connection, const char *why);
    int connectionsOf(uid_t account) const;
    int gamesOf(uid_t account, const Connection &besides) const;
    int pollTimeout(Instant now) const;
    bool gameInProgress() const;

    int m_listenFd;
    int m_stopFd;
    referee::Desk &m_desk;
    const referee::MonotonicClock &m_clock;
    Journal &m_journal;
    Bounds m_bounds;
    std::vector<std::unique_ptr<Connection>> m_connections;
    Instant m_idleSince;
    Instant m_acceptPausedUntil{};
    Chore m_chore;
    Instant m_nextChore;
    PacedHistoryWriter *m_history;
};

// The error number whose text (in this process's locale) is reason; 0 for none.
int errorNumberOf(const QString &reason);

} // namespace service
