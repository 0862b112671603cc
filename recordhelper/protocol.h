#pragma once
// What the game and the record helper (quorvella-record) say to each other.
//
// The helper is started as "quorvella-record COMMAND", with no other
// argument. A command that takes input reads one message from its standard
// input, up to the end of it; every command writes one message to its
// standard output and ends with an Exit status. A message is a word and its
// parts, each part any bytes:
//
//   WORD SIZE SIZE ...\n PART PART ...
//
// with each SIZE in decimal digits, and nothing after the last part.
//
//   load              no input;  answers "record" (score, holder)
//   save              input "save" (score, holder);  answers "saved", "kept" or "busy"
//   add-game          input "add-game" (one finished game as the bytes of a
//                     history database, history::snapshotOf); answers "game-kept"
//   read-history      no input;  answers "history" (every history file of
//                     the directory, merged, as history::snapshot gives it)
//   any, on a file error         answers "error" (errno, subject, reason), Exit::FileError
//
// Texts travel as UTF-8. An error's errno is the system's number ("0" when
// the reason is one of the game's own texts, then given as the reason), so
// that the game words it in its own language as it would have itself.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace recordhelper {

inline constexpr char kHelperFileName[] = "quorvella-record";

inline constexpr char kLoadCommand[] = "load";
inline constexpr char kSaveCommand[] = "save";

inline constexpr char kRecordAnswer[] = "record";
inline constexpr char kSavedAnswer[] = "saved";
inline constexpr char kKeptAnswer[] = "kept";
inline constexpr char kBusyAnswer[] = "busy";
inline constexpr char kErrorAnswer[] = "error";

inline constexpr char kAddGameCommand[] = "add-game";
inline constexpr char kReadHistoryCommand[] = "read-history";
inline constexpr char kGameKeptAnswer[] = "game-kept";
inline constexpr char kHistoryAnswer[] = "history";
// A game's database is a few pages of 4 KiB.
inline constexpr qsizetype kAddGameInputLimit = 256 * 1024;
// The history of the newest games kept, with room to spare.
inline constexpr qsizetype kHistoryAnswerLimit = 256 * 1024 * 1024;

// The helper's exit statuses.
enum class Exit : int {
    Answered = 0,  // the answer is on standard output
    FileError = 1, // an "error" answer: the record stands as it was, or the start-up read failed
    Usage = 2,     // a wrong command line, or a caller's path refused: nothing was touched
    BadInput = 3,  // the input was too long, malformed or unreadable: nothing was touched
    Failed = 4,    // the helper could not make itself safe to run (ids, limits): nothing was touched
};

struct Message {
    QByteArray word;
    QList<QByteArray> parts;

    bool operator==(const Message &) const = default;
};

// No message has more parts; no word is longer.
inline constexpr qsizetype kMessagePartLimit = 8;
inline constexpr qsizetype kMessageWordLimit = 16;

QByteArray encodeMessage(const Message &message);

// The message the bytes hold, exactly and whole; nothing for anything else
// (a word of other than lower-case ASCII letters and inner hyphens, a size
// with other than digits or beyond the bytes, bytes left over).
std::optional<Message> parseMessage(const QByteArray &bytes);

// A save's request: the score as the game shows it, and the holder's name.
struct SaveRequest {
    QString score;
    QString holder;
};

// A score is ASCII digits, at most five (a 16-bit count shown in decimal).
inline constexpr qsizetype kScoreDigitsLimit = 5;
// A name is at most this many bytes of UTF-8: with its line break it then
// fits whole in what a start-up reads of a record file, in either encoding.
inline constexpr qsizetype kNameBytesLimit = 64 * 1024 - 2;
// The longest input a save reads.
inline constexpr qsizetype kSaveInputLimit = 64 + kScoreDigitsLimit + kNameBytesLimit;

Message saveMessage(const SaveRequest &request);

// The request a "save" message holds when every part is valid: the score
// digits only and bounded, the name valid UTF-8 and bounded.
std::optional<SaveRequest> saveRequestOf(const Message &message);

// UTF-8 of the text, and back: nothing for bytes that are not valid UTF-8.
QByteArray utf8(const QString &text);
std::optional<QString> fromUtf8(const QByteArray &bytes);

} // namespace recordhelper
