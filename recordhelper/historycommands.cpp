// add-game and read-history: the history's work, in the shared directory.

#include "recordhelper/commands.h"

#include "history/historystore.h"
#include "platform/posixfiles.h"
#include "platform/runtime.h"
#include "records/recordfiles.h"

#include <cerrno>

#include <fcntl.h>

namespace recordhelper {

namespace {

// The one game an add-game request holds, checked, when it holds exactly
// one and nothing else.
std::optional<history::GameRecord> gameOf(const Message &request)
{
    // The count comes first: front() on an empty list is undefined.
    if (request.parts.size() != 1)
        return std::nullopt;
    const history::History handed = history::openSnapshot(request.parts.front());
    // A snapshot of two games, or one that opened with a problem, is refused as a whole rather
    // than kept in part.
    if (handed.games.size() != 1 || !handed.problems.isEmpty() || history::checkGame(handed.games.front()))
        return std::nullopt;
    return handed.games.front();
}

bool isAddGameRequest(const Message &request)
{
    return gameOf(request).has_value();
}

platform::Descriptor openDirectory(const QByteArray &recordDir)
{
    platform::Descriptor dir(platform::openNoFollow(AT_FDCWD, recordDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isValid())
        platform::throwFileError(records::displayPath(recordDir), errno);
    return dir;
}

Message addGame(const QByteArray &recordDir, const Message &request)
{
    const platform::Descriptor dir = openDirectory(recordDir);
    // The dereference relies on main having passed this same request through isAddGameRequest
    // before running the command; the game is decoded a second time here. A failure text becomes a
    // file error whose subject is the file pattern, not one file's name.
    if (const std::optional<QString> failure = history::appendGame(dir.get(), *gameOf(request)))
        platform::throwFileError(QString::fromUtf16(history::kHistoryFilePattern), *failure);
    return {kGameKeptAnswer, {}};
}

Message readHistory(const QByteArray &recordDir, const Message &)
{
    const platform::Descriptor dir = openDirectory(recordDir);
    return {kHistoryAnswer, {history::snapshot(dir.get())}};
}

} // namespace

const Command kAddGame{kAddGameCommand, kAddGameInputLimit, isAddGameRequest, addGame};
// With an input limit of 0, main reads no input and never calls the accepting function, so it can
// be null.
const Command kReadHistory{kReadHistoryCommand, 0, nullptr, readHistory};

} // namespace recordhelper
