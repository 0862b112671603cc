// A journal of any bytes beside the record, as start-up finds it: it either
// checks out and its pair becomes the record, or it counts as never
// committed; either way start-up settles it, the files hold what it shows,
// and the score never goes without its own name.

#include "check.h"
#include "scratchrecord.h"
#include "platform/codepage.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <utility>

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QTemporaryDir scratch;
    FUZZ_CHECK(scratch.isValid());
    const QString dir = scratch.path() + u'/';
    const QString score = dir + QString::fromUtf16(records::kScoreFileName);
    const QString name = dir + QString::fromUtf16(records::kNameFileName);
    const QString journal = dir + QString::fromUtf16(records::kJournalFileName);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    writeBytes(score, "50\r\n");
    writeBytes(name, "Anna\r\n");
    writeBytes(journal, bytes);

    ScratchDirectory directory(QFile::encodeName(dir));
    records::FileRecordStore store(directory);
    const records::StoredRecord shown = store.load();

    FUZZ_CHECK(!QFile::exists(journal)); // settled either way: nobody holds the lock
    FUZZ_CHECK(platform::decodeStoredText(bytesOf(score)) == shown.score);
    FUZZ_CHECK(platform::decodeStoredText(bytesOf(name)) == shown.holder);
    const bool old = shown.score == QStringLiteral("50\r\n") && shown.holder == QStringLiteral("Anna\r\n");
    FUZZ_CHECK(old || bytes.startsWith("quorvella journal 1\n"));
    return 0;
}
