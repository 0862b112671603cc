/*
 * Carries each call of the Referee interface to the service as one request and one answer over a
 * non-blocking Unix socket. connect() opens the socket and exchanges hellos; begin() calls it when
 * no live connection is held, while the other calls need the one already open. exchange() sends,
 * waits and sorts the answer into expected parts, a file error or a refusal, and small readers
 * then turn the parts into checked values. One deadline, set at the start of connect() or
 * exchange(), bounds the waiting within it.
 */
#include "referee/servicereferee.h"

#include "platform/posixfiles.h"
#include "referee/protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace referee {

using namespace protocol;
using platform::Descriptor;
using Clock = std::chrono::steady_clock;

struct ServiceReferee::Connection {
    Descriptor fd;
};

namespace {

[[noreturn]] void refuse(Refusal why)
{
    throw Refused(why);
}

// Waits for the events on the socket until the deadline; false when it passed.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Worked out anew on each turn, so an interrupted or timed-out poll() does not extend the
        // deadline. Less than a millisecond left counts as passed.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(left.count(), 1000)));
        // A hang-up or socket error also makes poll() return above zero; the send or recv that
        // follows then meets it.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

Descriptor openSocket(const QByteArray &path, Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path: the zeroed address then keeps a zero byte after it.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        refuse(Refusal::Unreachable);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isValid())
        refuse(Refusal::Unreachable);
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        // A full backlog: the service is starting, or busy accepting others.
        if ((errno == EAGAIN || errno == EINTR) && Clock::now() < deadline) {
            ::poll(nullptr, 0, 10);
            continue;
        }
        refuse(Refusal::Unreachable);
    }
}

// A send to a service gone fails (EPIPE) instead of raising SIGPIPE in the game.
void sendAll(int fd, const QByteArray &bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t wrote = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        // A send may take only part of the bytes; the loop goes on from there. A full socket
        // buffer gives EAGAIN, and only then is the deadline consulted.
        if (wrote > 0)
            sent += wrote;
        else if (wrote < 0 && errno == EINTR)
            continue;
        else if (wrote < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, deadline))
            continue;
        else
            refuse(Refusal::Broken);
    }
}

Message receive(int fd, Clock::time_point deadline)
{
    MessageReader reader(answerShapes());
    char buffer[16384];
    while (reader.status() != MessageReader::Status::Whole) {
        if (!waitFor(fd, POLLIN, deadline))
            refuse(Refusal::Broken);
        // Asks for no more than the reader can accept. Until the head is read that is the room of
        // the largest answer, so the buffer's 16384 bytes decide; afterwards it is exactly what
        // the message still lacks.
        const ssize_t got = ::recv(fd, buffer, std::size_t(std::min<qsizetype>(reader.room(), sizeof buffer)), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // Zero bytes mean the service closed the connection before its answer was whole.
        if (got <= 0 || reader.add(QByteArrayView(buffer, got)) == MessageReader::Status::Broken)
            refuse(Refusal::Broken);
    }
    return reader.take();
}

// Nothing comes from the service between answers: a readable socket is one
// it closed (an idle connection, a service gone).
bool closedByTheService(int fd)
{
    pollfd watched{fd, POLLIN, 0};
    // A timeout of zero only looks and does not wait. A failed poll() gives -1 and so counts as
    // closed too.
    return ::poll(&watched, 1, 0) != 0;
}

[[noreturn]] void throwError(const QList<QByteArray> &parts)
{
    // The three parts exist because the reader accepts an error answer only with that many.
    const std::optional<qint64> number = countOf(parts[0], 4095);
    const std::optional<QString> subject = fromUtf8(parts[1]);
    const std::optional<QString> reason = fromUtf8(parts[2]);
    if (!number || !subject || !reason)
        refuse(Refusal::Broken);
    // The system's reason in this process's own words, as its store would have said it.
    if (*number > 0)
        platform::throwFileError(*subject, int(*number));
    platform::throwFileError(*subject, *reason);
}

qint16 countIn(const QByteArray &digits)
{
    // 32767 is the largest qint16, so the cast below keeps the value.
    const std::optional<qint64> count = countOf(digits, 32767);
    if (!count)
        refuse(Refusal::Broken);
    return qint16(*count);
}

bool flagIn(const QByteArray &digit)
{
    if (digit != "0" && digit != "1")
        refuse(Refusal::Broken);
    return digit == "1";
}

QString textIn(const QByteArray &bytes)
{
    std::optional<QString> text = fromUtf8(bytes);
    if (!text)
        refuse(Refusal::Broken);
    return *text;
}

} // namespace

ServiceReferee::ServiceReferee(QByteArray socketPath) : m_socketPath(std::move(socketPath)) {}

// Defined here, where Connection is complete, because the unique_ptr has to destroy one.
ServiceReferee::~ServiceReferee() = default;

void ServiceReferee::connect()
{
    // Dropped first, so that a failed attempt leaves no connection and the next begin() tries
    // again.
    m_connection.reset();
    const Clock::time_point deadline = Clock::now() + kAnswerWait;
    Descriptor fd = openSocket(m_socketPath, deadline);
    Message answer;
    try {
        sendAll(fd.get(), encodeMessage({kHello, {kVersion}}), deadline);
        answer = receive(fd.get(), deadline);
    } catch (const Refused &) {
        // A failure during the greeting arrives as Broken, but no game exists yet to be lost, so
        // it is reported as a service out of reach.
        refuse(Refusal::Unreachable);
    }
    // A service of another version is none this game can reach.
    if (answer != Message{kHello, {kVersion}})
        refuse(Refusal::Unreachable);
    // Stored only after the hello matched, so exchange() does not meet a connection that was not
    // greeted.
    m_connection = std::make_unique<Connection>(Connection{std::move(fd)});
}

QList<QByteArray> ServiceReferee::exchange(const char *request, QList<QByteArray> parts, const char *expected)
{
    if (!m_connection)
        refuse(Refusal::Broken);
    Message answer;
    try {
        const Clock::time_point deadline = Clock::now() + kAnswerWait;
        sendAll(m_connection->fd.get(), encodeMessage({request, std::move(parts)}), deadline);
        answer = receive(m_connection->fd.get(), deadline);
    } catch (const Refused &) {
        // What the service holds of this connection is unknown: it ends here.
        m_connection.reset();
        throw;
    }
    if (answer.word == expected)
        return answer.parts;
    // The connection is kept here, as it is for an ordinary refusal such as not-awaiting: the
    // answer was read whole, and the next request can follow it.
    if (answer.word == kError)
        throwError(answer.parts);
    const std::optional<Refusal> why = answer.word == kRefused ? refusalFromKey(answer.parts[0]) : std::nullopt;
    // Reached with a null reason by an unknown key, or by a known word that does not answer this
    // request, such as paused after next. The two sides no longer agree, so the connection is
    // dropped.
    if (!why || *why == Refusal::Broken || *why == Refusal::Unreachable) {
        m_connection.reset();
        refuse(Refusal::Broken);
    }
    refuse(*why);
}

records::StoredRecord ServiceReferee::begin(const QString &player)
{
    // As the desk would refuse it: a name that UTF-8 would change on the way.
    if (!isNameTheBoxGives(player))
        refuse(Refusal::BadName);
    // Only begin() reconnects. A game belongs to the connection it was begun on, so the later
    // calls report Broken instead of going on over a new one.
    if (!m_connection || closedByTheService(m_connection->fd.get()))
        connect();
    const QList<QByteArray> begun = exchange(kBegin, {utf8(player)}, kBegun);
    return {textIn(begun[0]), textIn(begun[1])};
}

quiz::Question ServiceReferee::nextQuestion()
{
    const QList<QByteArray> question = exchange(kNext, {}, kQuestion);
    const std::optional<qint64> tint = countOf(question[0], 14);
    const std::optional<qint64> factor = countOf(question[1], 9);
    // A tint of 0 to 14 and a factor of 0 to 9 pass; "15" or "07" is refused.
    if (!tint || !factor)
        refuse(Refusal::Broken);
    // The service sends only tint and factor; the product is worked out here from the factor.
    return {.stripeTint = qint16(*tint),
            .secondFactor = qint16(*factor),
            .expectedProduct = quiz::productOf(qint16(*factor))};
}

Judgement ServiceReferee::answer(QStringView typed)
{
    // An unpaired surrogate has no UTF-8 form, so toUtf8() would send a different text from the
    // one typed.
    if (!typed.isValidUtf16())
        refuse(Refusal::Malformed);
    const QList<QByteArray> verdict = exchange(kAnswer, {typed.toUtf8()}, kVerdict);
    return {.right = flagIn(verdict[0]), .rightCount = countIn(verdict[1]), .wrongCount = countIn(verdict[2])};
}

void ServiceReferee::pause()
{
    // The answer has no parts: returning without a throw is the whole result.
    exchange(kPause, {}, kPaused);
}

void ServiceReferee::resume()
{
    exchange(kResume, {}, kResumed);
}

Outcome ServiceReferee::end(history::Ending how)
{
    const QList<QByteArray> ended = exchange(kEnd, {utf8(history::endingKey(how))}, kEnded);
    // Read before the counts; a key that saveResultKey() does not give makes the whole answer
    // Broken.
    const std::optional<records::SaveResult> saved = saveResultFromKey(ended[3]);
    if (!saved)
        refuse(Refusal::Broken);
    return {.rightCount = countIn(ended[0]),
            .wrongCount = countIn(ended[1]),
            .recordBeaten = flagIn(ended[2]),
            .saved = *saved};
}

} // namespace referee
