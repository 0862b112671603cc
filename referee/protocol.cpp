/*
 * Turns messages into bytes and back, and holds incoming bytes to tables of known words.
 * MessageReader gathers bytes through add(), which has readHead() work out the full size from the
 * head line; once the status is Whole, take() passes the bytes to parseMessage() and empties the
 * reader. parseMessage() checks form alone, so known words, part counts and part limits are
 * enforced in the reader. The remaining functions map refusals, save results, counts and text to
 * their wire form and back.
 */
#include "referee/protocol.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace referee::protocol {

namespace {

// A count of the game: a 16-bit counter, shown in at most five digits.
constexpr qsizetype kCountDigits = 5;
// An error's subject and reason: a path or a sentence.
constexpr qsizetype kErrorTextLimit = 64 * 1024;

// One limit serves each part of a word, and it is in bytes: an answer of 4 UTF-16 units may take 3
// * 4 = 12. The reader compares the announced sizes with it before the parts arrive, so a longer
// value needs its limit raised here too.
constexpr std::array kRequestShapes{
    Shape{kHello, 1, 8},
    Shape{kBegin, 1, utf8Bound(kLongestName)},
    Shape{kNext, 0, 0},
    Shape{kAnswer, 1, utf8Bound(kLongestAnswer)},
    Shape{kPause, 0, 0},
    Shape{kResume, 0, 0},
    Shape{kEnd, 1, 16},
};

// The limits bound size, not content: a verdict's flag may be five bytes long as far as this table
// goes, so whoever reads a part must still check its value. The part counts let a caller index the
// parts of an accepted answer without testing the list's length.
constexpr std::array kAnswerShapes{
    Shape{kHello, 1, 8},
    Shape{kBegun, 2, utf8Bound(64 * 1024)},
    Shape{kQuestion, 2, 2},
    Shape{kVerdict, 3, kCountDigits},
    Shape{kPaused, 0, 0},
    Shape{kResumed, 0, 0},
    Shape{kEnded, 4, kCountDigits},
    Shape{kRefused, 1, 32},
    Shape{kError, 3, kErrorTextLimit},
};

bool isDigits(QByteArrayView text, qsizetype limit)
{
    return !text.isEmpty() && text.size() <= limit
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Canonical sizes only ("0", never "00"), so that one message has one form.
bool isCanonicalCount(QByteArrayView text, qsizetype limit)
{
    return isDigits(text, limit) && (text.size() == 1 || text.front() != '0');
}

bool isWord(QByteArrayView text)
{
    return !text.isEmpty() && text.size() <= kMessageWordLimit && text.front() != '-'
           && std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

struct Head {
    QByteArray word;
    QList<qsizetype> sizes;
};

// The head line (without its line break): a word and canonical sizes.
std::optional<Head> headOf(QByteArrayView line)
{
    if (line.size() > kHeadLineLimit)
        return std::nullopt;
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    // split() gives at least one field even for an empty line, so front() exists; the empty word
    // then fails isWord().
    if (!isWord(fields.front()) || fields.size() - 1 > kMessagePartLimit)
        return std::nullopt;
    Head head{fields.front(), {}};
    for (qsizetype i = 1; i < fields.size(); ++i) {
        // Two spaces in a row, or one at the end, leave an empty field, which is refused here. The
        // digit limit also keeps toLongLong() in range.
        if (!isCanonicalCount(fields[i], kSizeDigitsLimit))
            return std::nullopt;
        head.sizes.append(fields[i].toLongLong());
    }
    return head;
}

// Both directions search this table and the first match wins. A Refusal without a line here would
// travel as "broken".
constexpr std::array kRefusalKeys{
    std::pair{Refusal::NoGame, "no-game"},
    std::pair{Refusal::NotAwaiting, "not-awaiting"},
    std::pair{Refusal::TimeOver, "time-over"},
    std::pair{Refusal::Paused, "paused"},
    std::pair{Refusal::Malformed, "malformed"},
    std::pair{Refusal::BadName, "bad-name"},
    std::pair{Refusal::Full, "full"},
    std::pair{Refusal::TooManyGames, "too-many-games"},
    std::pair{Refusal::Unreachable, "unreachable"},
    std::pair{Refusal::Broken, "broken"},
};

} // namespace

std::span<const Shape> requestShapes()
{
    return kRequestShapes;
}

std::span<const Shape> answerShapes()
{
    return kAnswerShapes;
}

// Only the sizes separate the parts, so a part may itself hold spaces or line breaks. The word
// question with parts 12 and 7 becomes "question 2 1", a line break, then "127".
QByteArray encodeMessage(const Message &message)
{
    QByteArray bytes = message.word;
    for (const QByteArray &part : message.parts)
        bytes += ' ' + QByteArray::number(part.size());
    bytes += '\n';
    for (const QByteArray &part : message.parts)
        bytes += part;
    return bytes;
}

std::optional<Message> parseMessage(QByteArrayView bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const std::optional<Head> head = headOf(bytes.first(end));
    if (!head)
        return std::nullopt;
    Message message{head->word, {}};
    qsizetype at = end + 1;
    for (const qsizetype size : head->sizes) {
        // Compared with the bytes left, so that sliced() below stays in range.
        if (size > bytes.size() - at)
            return std::nullopt;
        message.parts.append(bytes.sliced(at, size).toByteArray());
        at += size;
    }
    if (at != bytes.size())
        return std::nullopt;
    return message;
}

MessageReader::Status MessageReader::readHead()
{
    const qsizetype end = m_bytes.indexOf('\n');
    // The limit leaves out the line break: 56 bytes without one may still be a head line, 57
    // cannot.
    if (end < 0)
        return m_bytes.size() > kHeadLineLimit ? Status::Broken : Status::Partial;
    const std::optional<Head> head = headOf(QByteArrayView(m_bytes).first(end));
    if (!head)
        return Status::Broken;
    const auto shape = std::find_if(m_shapes.begin(), m_shapes.end(),
                                    [&](const Shape &known) {
                                        return QByteArrayView(known.word.data(), qsizetype(known.word.size())) == head->word;
                                    });
    if (shape == m_shapes.end() || head->sizes.size() != shape->parts)
        return Status::Broken;
    // For "question 2 1" the line break is at 12, so the size is 13 + 2 + 1 = 16. It is above zero
    // for any accepted head, which lets zero mean that the head is still unread.
    m_needed = end + 1;
    for (const qsizetype size : head->sizes) {
        if (size > shape->partLimit)
            return Status::Broken;
        m_needed += size;
    }
    // Partial even if the parts are already here: add() compares the sizes next.
    return Status::Partial;
}

MessageReader::Status MessageReader::add(QByteArrayView bytes)
{
    if (m_status == Status::Broken || bytes.isEmpty())
        return m_status;
    // Tested before the append, so the buffer cannot grow past what room() allows.
    if (m_status == Status::Whole || bytes.size() > room())
        return m_status = Status::Broken;
    m_bytes.append(bytes);
    // Runs again on each add() until the line break has arrived, then no more for this message.
    if (m_needed == 0 && (m_status = readHead()) == Status::Broken)
        return m_status;
    if (m_needed == 0)
        return m_status = Status::Partial;
    if (m_bytes.size() > m_needed)
        return m_status = Status::Broken;
    return m_status = m_bytes.size() == m_needed ? Status::Whole : Status::Partial;
}

Message MessageReader::take()
{
    std::optional<Message> message;
    if (m_status == Status::Whole)
        message = parseMessage(m_bytes);
    m_bytes.clear();
    m_needed = 0;
    // Taking before the message is whole drops the bytes held, returns an empty Message and leaves
    // the reader Broken.
    m_status = message ? Status::Empty : Status::Broken;
    return message.value_or(Message{});
}

qsizetype MessageReader::room() const
{
    if (m_status == Status::Broken || m_status == Status::Whole)
        return 0;
    if (m_needed > 0)
        return m_needed - m_bytes.size();
    // The head line, then the most its largest shape's parts may hold.
    qsizetype largest = 0;
    for (const Shape &shape : m_shapes)
        largest = std::max(largest, shape.parts * shape.partLimit);
    // Stays above zero while the head is incomplete, since readHead() breaks a longer line. For
    // answers the largest is begun, 2 * 196608 = 393216 bytes.
    return kHeadLineLimit + 1 + largest - m_bytes.size();
}

QByteArray refusalKey(Refusal why)
{
    for (const auto &[refusal, key] : kRefusalKeys)
        if (refusal == why)
            return key;
    return "broken";
}

std::optional<Refusal> refusalFromKey(QByteArrayView key)
{
    for (const auto &[refusal, known] : kRefusalKeys)
        if (key == known)
            return refusal;
    return std::nullopt;
}

QByteArray saveResultKey(records::SaveResult result)
{
    switch (result) {
    case records::SaveResult::Saved:
        return "saved";
    case records::SaveResult::Kept:
        return "kept";
    case records::SaveResult::Away:
        return "away";
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumerators.
    case records::SaveResult::Busy:
        break;
    }
    return "busy";
}

std::optional<records::SaveResult> saveResultFromKey(QByteArrayView key)
{
    for (const records::SaveResult result :
         {records::SaveResult::Saved, records::SaveResult::Kept, records::SaveResult::Busy, records::SaveResult::Away})
        if (key == saveResultKey(result))
            return result;
    return std::nullopt;
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

std::optional<QString> fromUtf8(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error, not a state kept for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    // The round trip refuses whatever the decoder let through as a stand-in.
    if (decoder.hasError() || text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

std::optional<qint64> countOf(QByteArrayView digits, qint64 limit)
{
    // Nine digits at most, so the conversion cannot overflow before the limit is compared.
    if (!isCanonicalCount(digits, kSizeDigitsLimit))
        return std::nullopt;
    const qint64 value = digits.toLongLong();
    if (value > limit)
        return std::nullopt;
    return value;
}

} // namespace referee::protocol
