// Reading a record file of any bytes, as start-up does, and writing what it
// read back as a line, as a new record does.

#include "check.h"
#include "scratchrecord.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "records/recordcheck.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <utility>

using namespace Qt::Literals::StringLiterals;

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QTemporaryDir scratch; // one record directory for the whole run
    FUZZ_CHECK(scratch.isValid());
    const QString dir = scratch.path() + u'/';
    const QString scorePath = dir + QString::fromUtf16(records::kScoreFileName);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    writeBytes(scorePath, bytes);

    ScratchDirectory directory(QFile::encodeName(dir));
    records::FileRecordStore store(directory);
    const QString text = store.load().score;
    FUZZ_CHECK(bytesOf(scorePath) == bytes); // start-up never changes a record
    FUZZ_CHECK(text == platform::decodeStoredText(bytes.left(records::FileRecordStore::kReadLimit)));
    // Whatever the file holds is some record: a score either beats it or not.
    FUZZ_CHECK(records::beatsRecord(text, u"1") == (platform::leadingNumericValue(text) < 1));

    // Written back as one line, as a new record is, it reads back the same,
    // line break added.
    writeBytes(scorePath, platform::encodeStoredText(text) + "\r\n");
    FUZZ_CHECK(store.load().score == text + u"\r\n"_s);
    return 0;
}
