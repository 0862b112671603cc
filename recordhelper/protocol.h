#pragma once
// What the game said to the old record helper (quorvella-record), whose
// program is gone: the referee's service (referee/protocol.h) keeps the
// record now. What remains here serves the game's side until it reaches the
// record through the referee alone; with no helper installed, the game
// never runs one.
//
//   load              no input;  answers "record" (score, holder)
//   save              input "save" (score, holder);  answers "saved", "kept" or "busy"
//   add-game          input "add-game" (a game as history::snapshotOf); answers "game-kept"
//   read-history      no input;  answers "history" (history::snapshot)
//   any, on a file error         answers "error" (errno, subject, reason), Exit::FileError

#include "referee/protocol.h"

#include <QString>

namespace recordhelper {

using referee::protocol::encodeMessage;
using referee::protocol::fromUtf8;
using referee::protocol::Message;
using referee::protocol::parseMessage;
using referee::protocol::utf8;

inline constexpr char kHelperFileName[] = "quorvella-record";

inline constexpr char kLoadCommand[] = "load";
inline constexpr char kSaveCommand[] = "save";
inline constexpr char kAddGameCommand[] = "add-game";
inline constexpr char kReadHistoryCommand[] = "read-history";

inline constexpr char kRecordAnswer[] = "record";
inline constexpr char kSavedAnswer[] = "saved";
inline constexpr char kKeptAnswer[] = "kept";
inline constexpr char kBusyAnswer[] = "busy";
inline constexpr char kErrorAnswer[] = "error";
inline constexpr char kGameKeptAnswer[] = "game-kept";
inline constexpr char kHistoryAnswer[] = "history";
// The history of the newest games kept, with room to spare.
inline constexpr qsizetype kHistoryAnswerLimit = 256 * 1024 * 1024;

// The helper's exit statuses.
enum class Exit : int {
    Answered = 0,  // the answer is on standard output
    FileError = 1, // an "error" answer
};

// A save's request: the score as the game shows it, and the holder's name.
struct SaveRequest {
    QString score;
    QString holder;
};

inline Message saveMessage(const SaveRequest &request)
{
    return {kSaveCommand, {utf8(request.score), utf8(request.holder)}};
}

} // namespace recordhelper
