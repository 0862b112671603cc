/*
 * Appends finished games to the history in whichever directory the callback names at that moment,
 * and turns a failed open, a failure returned by the store or an exception into one line on
 * stderr.
 */
#include "history/historywriter.h"

#include "history/historystore.h"
#include "platform/posixfiles.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace history {

void DirectoryHistoryWriter::keepAll(const QList<GameRecord> &games) noexcept
{
    // An exception leaving a noexcept function would end the process, so whatever is thrown here
    // stops at the catch below.
    try {
        const QByteArray path = m_directory();
        const platform::Descriptor dir(
            ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir.isValid()) {
            std::fprintf(stderr, "quorvella: history not kept: %s: %s\n", path.constData(), std::strerror(errno));
            return;
        }
        if (const std::optional<QString> failure = appendGames(dir.get(), games))
            std::fprintf(stderr, "quorvella: history not kept: %s\n", failure->toLocal8Bit().constData());
    } catch (...) {
        std::fputs("quorvella: history not kept\n", stderr);
    }
}

} // namespace history
