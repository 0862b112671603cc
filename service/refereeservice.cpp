/*
 * Serves the clients of a listening Unix socket from one poll loop. run() waits on the stop
 * descriptor, the listener and the clients; bytes read pass through the connection's
 * MessageReader, a whole request through handle() to answerTo() and play(), and the encoded answer
 * out through writeTo(). A connection carries at most one game, handed to the desk's abandon()
 * when the connection is dropped or the service destroyed. drop() only marks a connection, and
 * run() erases it after the round's walk. A deadline tested in checkTimes() or run() must also be
 * counted in pollTimeout(), or the loop may sleep past it.
 */
#include "service/refereeservice.h"

#include "platform/numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {

using namespace referee::protocol;
using referee::Refusal;
using referee::Refused;

// One client and its place in the exchange. It holds one answer at a time: run() reads from a
// client only when hasOutput() is false, so handle() never overwrites an unsent rest.
struct RefereeService::Connection {
    platform::Descriptor fd;
    uid_t account = 0;
    MessageReader reader{requestShapes()};
    bool greeted = false;
    // Closed once its answer is written: a client of another version.
    bool closeAfterAnswer = false;
    bool dropped = false;
    // Stays set after the game has ended, so whoever counts games in progress must ask isClosed()
    // as well.
    std::optional<referee::Match> match;
    QByteArray output;
    qsizetype written = 0;
    Instant opened{};
    Instant lastRequest{};
    // Set by the first incomplete read and not moved by later ones, so sending a byte now and then
    // wins no more time.
    std::optional<Instant> partialSince;
    std::optional<Instant> unreadSince;
    // Its answer waits for the games it announces to be written.
    bool waitsForHistory = false;

    bool hasOutput() const { return written < output.size(); }
    QByteArray name() const { return "uid " + QByteArray::number(account); }
};

namespace {

// What a poll round reads of one connection, and how many it accepts, so
// that a flood of one client or of connections leaves the others their turn.
constexpr qsizetype kReadChunk = 16384;
constexpr int kAcceptsPerRound = 64;
// The descriptors kept free for the record's and the history's files.
constexpr rlim_t kReservedDescriptors = 64;
constexpr int kMostConnections = 4096;

// A bound above 0 is taken as it stands; otherwise the process's descriptor limit decides. A limit
// of 1024 gives 1024 - 64 = 960, a very high one stops at 4096, and one of 128 or less, or one
// that can't be read, gives 16.
int connectionLimit(int bound)
{
    if (bound > 0)
        return bound;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur <= 2 * kReservedDescriptors)
        return 16;
    return int(std::min<rlim_t>(limit.rlim_cur - kReservedDescriptors, kMostConnections));
}

Message refusal(Refusal why)
{
    return {kRefused, {refusalKey(why)}};
}

// A reason that matches a system error travels as its number with an empty text; any other travels
// as 0 with the text itself.
Message errorAnswer(const platform::RuntimeError &error)
{
    const int number = errorNumberOf(error.reason());
    const QByteArray reason = number ? QByteArray() : utf8(error.reason());
    return {kError, {QByteArray::number(number), utf8(error.subject()), reason}};
}

QByteArray count(qint16 value)
{
    return QByteArray::number(value);
}

QByteArray flag(bool value)
{
    return value ? "1" : "0";
}

// Rounds up, so that a wait does not end before its moment, and clamps before narrowing to int:
// 1200.3 ms gives 1201, a moment already past gives 0, two hours give 60000.
template <typename Duration>
int milliseconds(Duration duration)
{
    return int(std::clamp<qint64>(std::chrono::ceil<std::chrono::milliseconds>(duration).count(), 0, 60'000));
}

} // namespace

// Compares with strerror()'s wording in the locale now set, so a reason worded in another language
// finds no number and gives 0.
int errorNumberOf(const QString &reason)
{
    for (int error = 1; error < 256; ++error)
        if (QString::fromLocal8Bit(std::strerror(error)) == reason)
            return error;
    return 0;
}

// The first chore falls due one period after the start. m_nextChore is computed from the members
// m_idleSince and m_chore, so the class must declare both before it; the parameter chore has been
// moved from by then.
RefereeService::RefereeService(int listenFd, int stopFd, referee::Desk &desk, const referee::MonotonicClock &clock,
                               Journal &journal, Bounds bounds, Chore chore, PacedHistoryWriter *history)
    : m_listenFd(listenFd), m_stopFd(stopFd), m_desk(desk), m_clock(clock), m_journal(journal), m_bounds(bounds),
      m_idleSince(clock.now()), m_chore(std::move(chore)), m_nextChore(m_idleSince + m_chore.period),
      m_history(history)
{
    m_bounds.connections = connectionLimit(bounds.connections);
}

// run() can return with clients still connected, and their games are given up here. The desk is
// held by reference, so it must outlive the service.
RefereeService::~RefereeService()
{
    for (const std::unique_ptr<Connection> &connection : m_connections)
        if (connection->match)
            m_desk.abandon(*connection->match);
}

int RefereeService::connectionsOf(uid_t account) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [&](const auto &connection) { return connection->account == account; }));
}

// Leaves out the asking connection, because a new game there replaces its own: with a bound of 1,
// a client may begin again over its open game, but not open a second one on another connection.
int RefereeService::gamesOf(uid_t account, const Connection &besides) const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(), [&](const auto &connection) {
        return connection.get() != &besides && connection->account == account && connection->match
               && !connection->match->isClosed();
    }));
}

// Does nothing the second time, so a game is abandoned once. The object itself stays in
// m_connections, as callers up to run() still hold a reference to it. A null why closes without a
// journal line.
void RefereeService::drop(Connection &connection, const char *why)
{
    if (connection.dropped)
        return;
    connection.dropped = true;
    if (connection.match) {
        m_desk.abandon(*connection.match);
        connection.match.reset();
    }
    connection.fd.reset();
    if (why)
        m_journal.say(connection.name() + " closed: " + why);
}

void RefereeService::accept(Instant now)
{
    for (int round = 0; round < kAcceptsPerRound && int(m_connections.size()) < m_bounds.connections; ++round) {
        platform::Descriptor fd(::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.isValid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN) {
                // Out of descriptors, or memory: the backlog waits a moment.
                m_journal.say(QByteArray("accept: ") + std::strerror(errno));
                // The backlog keeps the listener readable, so without this pause poll() would
                // return at once, round after round, each with the same failure.
                m_acceptPausedUntil = now + 100ms;
            }
            return;
        }
        // The kernel supplies the peer's uid as it was when the client connected, so the limits
        // per account don't rest on anything the client says.
        struct ucred peer {};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
            continue;
        if (connectionsOf(peer.uid) >= m_bounds.connectionsPerAccount) {
            m_journal.say("uid " + QByteArray::number(peer.uid) + " refused: too many connections");
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = std::move(fd);
        connection->account = peer.uid;
        connection->opened = connection->lastRequest = now;
        m_connections.push_back(std::move(connection));
    }
}

void RefereeService::readFrom(Connection &connection, Instant now)
{
    char buffer[kReadChunk];
    // Asks for at least one byte even if the reader reports no room: recv() with a length of 0
    // returns 0, which would be taken below for the client's leaving.
    const qsizetype room = std::max<qsizetype>(1, std::min<qsizetype>(connection.reader.room(), kReadChunk));
    const ssize_t got = ::recv(connection.fd.get(), buffer, std::size_t(room), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (got <= 0) {
        // The window went away (or its connection failed): no line for that.
        drop(connection, got < 0 ? "read failed" : nullptr);
        return;
    }
    switch (connection.reader.add(QByteArrayView(buffer, got))) {
    case MessageReader::Status::Broken:
        drop(connection, "not the protocol");
        return;
    case MessageReader::Status::Partial:
        if (!connection.partialSince)
            connection.partialSince = now;
        return;
    case MessageReader::Status::Whole:
        connection.partialSince.reset();
        // Only a whole request counts as a sign of life; the pieces of an unfinished one don't put
        // off the silence limit.
        connection.lastRequest = now;
        handle(connection, connection.reader.take());
        // The answer is tried at once rather than in the next round, unless handle() has dropped
        // the connection and closed its descriptor.
        if (!connection.dropped)
            writeTo(connection, now);
        return;
    case MessageReader::Status::Empty:
        return;
    }
}

// Sends as much as the socket takes and keeps the rest, with written marking where to go on.
// MSG_NOSIGNAL makes a vanished client an error here; otherwise SIGPIPE could end the whole
// service.
void RefereeService::writeTo(Connection &connection, Instant now)
{
    if (connection.waitsForHistory)
        return;
    while (connection.hasOutput()) {
        const ssize_t wrote = ::send(connection.fd.get(), connection.output.constData() + connection.written,
                                     std::size_t(connection.output.size() - connection.written),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0) {
            connection.written += wrote;
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        // The time runs from the first full buffer until the whole answer is out, so a client that
        // reads a little at a time doesn't renew it.
        if (wrote < 0 && errno == EAGAIN) {
            if (!connection.unreadSince)
                connection.unreadSince = now;
            return;
        }
        drop(connection, nullptr);
        return;
    }
    connection.output.clear();
    connection.written = 0;
    connection.unreadSince.reset();
    if (connection.closeAfterAnswer)
        drop(connection, "another version");
}

// A refusal or a file error becomes an ordinary answer and leaves the connection open. Any other
// exception caught here is told to the journal and leaves no answer, which closes the connection,
// as an empty result from answerTo() does.
void RefereeService::handle(Connection &connection, const Message &request)
{
    std::optional<Message> answer;
    try {
        answer = answerTo(connection, request);
    } catch (const Refused &refused) {
        answer = refusal(refused.why());
    } catch (const platform::RuntimeError &error) {
        if (error.kind() == platform::RuntimeError::Kind::File)
            answer = errorAnswer(error);
        else
            m_journal.say(connection.name() + ": " + error.what());
    } catch (const std::exception &error) {
        m_journal.say(connection.name() + ": " + error.what());
    }
    if (!answer) {
        drop(connection, "not the protocol");
        return;
    }
    connection.output = encodeMessage(*answer);
    connection.written = 0;
    // Asks about any waiting game, not only this client's: an answer to a mere pause is held back
    // too if another client's game is waiting at that moment.
    connection.waitsForHistory = m_history && m_history->hasWaiting();
}

// The flush comes before the flags are cleared, so that no answer is let go ahead of the game it
// announces.
void RefereeService::writeWaitingGames()
{
    if (!m_history)
        return;
    m_history->flush();
    for (const std::unique_ptr<Connection> &connection : m_connections)
        connection->waitsForHistory = false;
}

// An empty result means a breach of the protocol and costs the client its connection, while a
// refusal lets it go on. Before the greeting only a hello is allowed, and after it a second hello
// is a breach.
std::optional<Message> RefereeService::answerTo(Connection &connection, const Message &request)
{
    if (!connection.greeted) {
        if (request.word != kHello)
            return std::nullopt;
        if (request.parts.front() != kVersion) {
            // greeted stays false here; writeTo() closes the connection once the refusal has been
            // sent in full.
            connection.closeAfterAnswer = true;
            return Message{kRefused, {kVersionRefusal}};
        }
        connection.greeted = true;
        return Message{kHello, {kVersion}};
    }
    if (request.word == kHello)
        return std::nullopt;
    if (request.word == kBegin) {
        const std::optional<QString> name = fromUtf8(request.parts.front());
        if (!name)
            return refusal(Refusal::BadName);
        if (gamesOf(connection.account, connection) >= m_bounds.gamesPerAccount)
            return refusal(Refusal::TooManyGames);
        // The name and the limit are checked first, so a refused begin leaves the old game
        // running. From here on the old game is gone, and if the desk then throws, the connection
        // is left with none.
        if (connection.match)
            m_desk.abandon(*connection.match);
        connection.match.reset();
        connection.match.emplace(m_desk.begin(*name, qint64(connection.account)));
        const records::StoredRecord &record = connection.match->record();
        return Message{kBegun, {utf8(record.score), utf8(record.holder)}};
    }
    if (!connection.match)
        return refusal(Refusal::NoGame);
    return play(connection, request);
}

// The requests of a game begun on the connection.
std::optional<Message> RefereeService::play(Connection &connection, const Message &request)
{
    referee::Match &match = *connection.match;
    if (request.word == kNext) {
        const quiz::Question question = m_desk.next(match);
        return Message{kQuestion, {count(question.stripeTint), count(question.secondFactor)}};
    }
    if (request.word == kAnswer) {
        const std::optional<QString> typed = fromUtf8(request.parts.front());
        if (!typed)
            return refusal(Refusal::Malformed);
        const referee::Judgement judgement = m_desk.answer(match, *typed);
        return Message{kVerdict, {flag(judgement.right), count(judgement.rightCount), count(judgement.wrongCount)}};
    }
    if (request.word == kPause) {
        m_desk.pause(match);
        return Message{kPaused, {}};
    }
    if (request.word == kResume) {
        m_desk.resume(match);
        return Message{kResumed, {}};
    }
    // An unknown ending is a breach, not a refusal: the connection is dropped and its game
    // abandoned.
    if (request.word == kEnd) {
        const std::optional<QString> key = fromUtf8(request.parts.front());
        const std::optional<history::Ending> how = key ? history::endingFromKey(*key) : std::nullopt;
        if (!how)
            return std::nullopt;
        // Ended, or failed in its save: either way the game is closed, and
        // stays on the connection as the game's process keeps it.
        const referee::Outcome outcome = m_desk.end(match, *how);
        return Message{kEnded, {count(outcome.rightCount), count(outcome.wrongCount), flag(outcome.recordBeaten),
                                saveResultKey(outcome.saved)}};
    }
    return std::nullopt;
}

// At most one limit closes the connection, and the first that matches gives the reason. With a
// partial-message bound of 5 s, a request begun at 10 s and still unfinished is dropped after 15
// s, however many bytes came meanwhile.
void RefereeService::checkTimes(Connection &connection, Instant now)
{
    if (connection.partialSince && now - *connection.partialSince > m_bounds.partialMessage)
        drop(connection, "a partial message held too long");
    else if (!connection.greeted && now - connection.opened > m_bounds.partialMessage)
        drop(connection, "no greeting");
    else if (connection.unreadSince && now - *connection.unreadSince > m_bounds.unreadAnswer)
        drop(connection, "its answers are not read");
    else if (now - connection.lastRequest > m_bounds.silence)
        drop(connection, connection.match && !connection.match->isClosed() ? "silent, its game abandoned" : "silent");
}

// Finds the nearest deadline, or -1 to wait without limit. The wait is capped at about a minute,
// which does no harm, as run() just goes round and asks again. The tests in checkTimes() are
// strict, hence the extra millisecond: 300 ms left gives 301.
int RefereeService::pollTimeout(Instant now) const
{
    std::optional<Instant> next;
    const auto consider = [&](Instant at) { next = next ? std::min(*next, at) : at; };
    for (const std::unique_ptr<Connection> &connection : m_connections) {
        if (connection->partialSince)
            consider(*connection->partialSince + m_bounds.partialMessage);
        if (!connection->greeted)
            consider(connection->opened + m_bounds.partialMessage);
        if (connection->unreadSince)
            consider(*connection->unreadSince + m_bounds.unreadAnswer);
        consider(connection->lastRequest + m_bounds.silence);
    }
    if (m_connections.empty() && m_bounds.idleExit > 0ms)
        consider(m_idleSince + m_bounds.idleExit);
    if (m_acceptPausedUntil > now)
        consider(m_acceptPausedUntil);
    // An overdue chore that a game holds back must not count, or every poll would last 1 ms until
    // that game ends.
    if (m_chore.run && !gameInProgress())
        consider(m_nextChore);
    if (m_history)
        if (const std::optional<Instant> due = m_history->due())
            consider(*due);
    // A moment past the deadline, so that it has passed when the poll ends.
    return next ? milliseconds(*next - now) + 1 : -1;
}

bool RefereeService::gameInProgress() const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(), [](const std::unique_ptr<Connection> &connection) {
        return connection->match && !connection->match->isClosed();
    });
}

// Returns on a stop, on idling out or when poll() fails; open games are left to the destructor.
// Chore and history write come first, and the time is read again after them, since either may take
// a while.
void RefereeService::run()
{
    std::vector<pollfd> watched;
    for (;;) {
        if (m_chore.run && m_clock.now() >= m_nextChore && !gameInProgress()) {
            m_chore.run();
            m_nextChore = m_clock.now() + m_chore.period;
        }
        if (m_history)
            if (const std::optional<Instant> due = m_history->due(); due && m_clock.now() >= *due)
                writeWaitingGames();
        const Instant now = m_clock.now();
        if (m_connections.empty() && m_bounds.idleExit > 0ms && now - m_idleSince >= m_bounds.idleExit) {
            m_journal.say("idle: ending until the next connection");
            return;
        }
        watched.clear();
        watched.push_back({m_stopFd, POLLIN, 0});
        // While full or paused, the listener's place is filled with -1, which poll() skips, so
        // that the connections still start at index 2.
        const bool accepting = int(m_connections.size()) < m_bounds.connections && m_acceptPausedUntil <= now;
        watched.push_back({accepting ? m_listenFd : -1, POLLIN, 0});
        // A client whose answer waits for the history is watched with no events, yet poll() still
        // reports a hang-up or an error on it.
        for (const std::unique_ptr<Connection> &connection : m_connections)
            watched.push_back({connection->fd.get(),
                               short(connection->waitsForHistory ? 0 : connection->hasOutput() ? POLLOUT : POLLIN), 0});
        if (::poll(watched.data(), nfds_t(watched.size()), pollTimeout(now)) < 0 && errno != EINTR) {
            m_journal.say(QByteArray("poll: ") + std::strerror(errno));
            return;
        }
        const Instant then = m_clock.now();
        if (watched[0].revents) {
            m_journal.say("stopping");
            return;
        }
        // The connections polled, before any accepted now joins them.
        const std::size_t polled = m_connections.size();
        // Entry i + 2 belongs to m_connections[i], so nothing may be added or erased during this
        // walk.
        for (std::size_t i = 0; i < polled; ++i) {
            Connection &connection = *m_connections[i];
            const short events = watched[i + 2].revents;
            if (events & POLLOUT)
                writeTo(connection, then);
            else if ((events & (POLLHUP | POLLERR)) && connection.hasOutput())
                drop(connection, nullptr); // gone before its answer: nothing of it is read
            else if (events & (POLLIN | POLLHUP | POLLERR))
                readFrom(connection, then);
            if (!connection.dropped)
                checkTimes(connection, then);
        }
        // Those closed go before any new one is counted against its account.
        std::erase_if(m_connections, [](const auto &connection) { return connection->dropped; });
        if (watched[1].revents)
            accept(then);
        // Idle time starts when the last client leaves. Without the test of polled, each round
        // with nobody connected would start it anew, and the idle exit might never come.
        if (m_connections.empty() && polled > 0)
            m_idleSince = then;
    }
}

} // namespace service
