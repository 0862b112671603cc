#pragma once
// What a game's window and the referee's service (quorvella-referee) say to
// each other over the service's Unix socket.
//
// A message is a word and its parts, each part any bytes:
//
//   WORD SIZE SIZE ...\n PART PART ...
//
// with each SIZE in canonical decimal digits ("0", never "00"). Texts travel
// as UTF-8 and numbers as decimal digits. Version 1: the client sends one
// request and reads its answer before it sends the next.
//
//   hello "1"        hello "1"                          first, and only first; another
//                                                       version is refused "version" and
//                                                       the connection closed
//   begin NAME       begun SCORE HOLDER                 a game begun; the record files'
//                                                       texts as read
//   next             question TINT FACTOR               the next question, posed
//   answer TYPED     verdict RIGHT(0|1) RIGHTS WRONGS   the question's judgement
//   pause            paused
//   resume           resumed
//   end HOW          ended RIGHTS WRONGS BEATEN(0|1) saved|kept|busy|away
//                    (HOW is history::endingKey: time-up, exit, new-game, window-closed)
//
// Any request may instead be answered
//
//   refused REASON             a stable key per Refusal (refusalKey)
//   error ERRNO SUBJECT REASON a file error: the system's errno, or "0" when
//                              the reason is one of the game's own texts, then
//                              given as REASON (empty otherwise), so that the
//                              window words it in its own language
//
// Bounds: a head line of at most kHeadLineLimit bytes, a known word with its
// own number of parts, each part within its word's bound (Shape), so at most
// kLargestRequest bytes a request and kLargestAnswer an answer. Whatever
// breaks the protocol (an unknown word, a wrong count or size, bytes beyond
// a bound, a request before its turn, bytes after a request) closes the
// connection; its game, if any, is abandoned as a closed window.

#include "referee/referee.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <span>
#include <string_view>

namespace referee::protocol {

inline constexpr char kVersion[] = "1";

// Requests.
inline constexpr char kHello[] = "hello";
inline constexpr char kBegin[] = "begin";
inline constexpr char kNext[] = "next";
inline constexpr char kAnswer[] = "answer";
inline constexpr char kPause[] = "pause";
inline constexpr char kResume[] = "resume";
inline constexpr char kEnd[] = "end";
// Answers (and hello again).
inline constexpr char kBegun[] = "begun";
inline constexpr char kQuestion[] = "question";
inline constexpr char kVerdict[] = "verdict";
inline constexpr char kPaused[] = "paused";
inline constexpr char kResumed[] = "resumed";
inline constexpr char kEnded[] = "ended";
inline constexpr char kRefused[] = "refused";
inline constexpr char kError[] = "error";
// The refusal of another version: no Refusal of a game.
inline constexpr char kVersionRefusal[] = "version";

struct Message {
    QByteArray word;
    QList<QByteArray> parts;

    bool operator==(const Message &) const = default;
};

// No message has more parts; no word is longer.
inline constexpr qsizetype kMessagePartLimit = 4;
inline constexpr qsizetype kMessageWordLimit = 16;
// Sizes fit in nine digits: no message comes near a gigabyte.
inline constexpr qsizetype kSizeDigitsLimit = 9;
inline constexpr qsizetype kHeadLineLimit = kMessageWordLimit + kMessagePartLimit * (1 + kSizeDigitsLimit);

// The most bytes of UTF-8 a text of that many UTF-16 units takes.
constexpr qsizetype utf8Bound(qsizetype units)
{
    return 3 * units;
}

// A word the protocol knows, how many parts it has and how long each may be.
struct Shape {
    std::string_view word;
    qsizetype parts = 0;
    qsizetype partLimit = 0;
};

// What a client may send, and what the service may answer.
std::span<const Shape> requestShapes();
std::span<const Shape> answerShapes();
inline constexpr qsizetype kLargestRequest = kHeadLineLimit + 1 + utf8Bound(kLongestName);
// A begun's two texts, each a record file read (64 KiB) and decoded.
inline constexpr qsizetype kLargestAnswer = kHeadLineLimit + 1 + 2 * utf8Bound(64 * 1024);

QByteArray encodeMessage(const Message &message);

// The message the bytes hold, exactly and whole; nothing for anything else
// (a word of other than lower-case ASCII letters and inner hyphens, a size
// with other than digits or beyond the bytes, bytes left over).
std::optional<Message> parseMessage(QByteArrayView bytes);

// Reads one message at a time from a stream, as its bytes arrive, within
// the bounds of the shapes it is given: it refuses a message as soon as its
// head line shows it out of bounds, before its parts arrive.
class MessageReader {
public:
    enum class Status {
        Empty,   // nothing held
        Partial, // part of a message held
        Whole,   // a whole message, and nothing after it: take() it
        Broken,  // bytes that no message of the shapes begins with
    };

    explicit MessageReader(std::span<const Shape> shapes) : m_shapes(shapes) {}

    // Adds bytes as they arrived. Broken stays broken; bytes after a whole
    // message break it (nothing may come before its answer).
    Status add(QByteArrayView bytes);
    Status status() const { return m_status; }
    // The whole message, and the reader empty again.
    Message take();
    // The most bytes that could still belong to the message held.
    qsizetype room() const;

private:
    Status readHead();

    std::span<const Shape> m_shapes;
    QByteArray m_bytes;
    qsizetype m_needed = 0; // the whole message's size, once its head is read
    Status m_status = Status::Empty;
};

// The stable key of a refusal, and back; nothing for a key of none.
QByteArray refusalKey(Refusal why);
std::optional<Refusal> refusalFromKey(QByteArrayView key);

// An ended's result: "saved", "kept", "busy" or "away", and back.
QByteArray saveResultKey(records::SaveResult result);
std::optional<records::SaveResult> saveResultFromKey(QByteArrayView key);

// UTF-8 of the text, and back: nothing for bytes that are not valid UTF-8.
QByteArray utf8(const QString &text);
std::optional<QString> fromUtf8(QByteArrayView bytes);

// A count in canonical decimal digits within 0..limit; nothing otherwise.
std::optional<qint64> countOf(QByteArrayView digits, qint64 limit);

} // namespace referee::protocol
