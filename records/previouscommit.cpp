#include "records/previouscommit.h"

#include "records/recordnames.h"

#include <cstring>

namespace records::detail {

namespace {

constexpr char kPreviousCommitMagic[] = "quorvella commit 1\n";
// The previous version kept the old score as ".tavrec6.txt.old-<random>".
constexpr char kPreviousBackupMark[] = ".old-";

} // namespace

std::optional<JournalContent> parsePreviousCommit(const QByteArray &bytes)
{
    if (!bytes.startsWith(kPreviousCommitMagic))
        return std::nullopt;
    Cursor cursor(bytes, qsizetype(std::strlen(kPreviousCommitMagic)));
    const std::optional<QByteArray> backup = cursor.line();
    const QByteArray backupPrefix = '.' + scoreName() + kPreviousBackupMark;
    // Only a backup of its own, in the record directory, is ever removed.
    if (!backup || (!backup->isEmpty() && (!backup->startsWith(backupPrefix) || backup->contains('/'))))
        return std::nullopt;
    const std::optional<QByteArray> score = cursor.block();
    const std::optional<QByteArray> name = score ? cursor.block() : std::nullopt;
    if (!name || !cursor.atEnd())
        return std::nullopt;
    return JournalContent{{*score, *name}, *backup};
}

Journal readPreviousCommit(const Directory &dir)
{
    return readJournalAt(dir, previousCommitName(), parsePreviousCommit);
}

} // namespace records::detail
