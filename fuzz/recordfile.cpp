// Reading a record file of any bytes, as start-up does, and writing what it
// read back as a line, as a new record does.

#include "check.h"
#include "clock/recordcheck.h"
#include "platform/codepage.h"
#include "platform/runtime.h"
#include "platform/textfiles.h"
#include "records/recordfiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QTemporaryDir scratch; // one record directory for the whole run
    FUZZ_CHECK(scratch.isValid());
    const QString dir = scratch.path() + u'/';
    const QString scorePath = dir + QString::fromUtf16(records::kScoreFileName);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    writeBytes(scorePath, bytes);

    platform::TextFiles files;
    qint16 fileNum = 0;
    records::ensureRecordFiles(files, dir, fileNum);
    FUZZ_CHECK(bytesOf(scorePath) == bytes); // start-up never changes a record

    const QString text = records::readWholeFile(files, scorePath);
    FUZZ_CHECK(text == platform::decodeStoredText(bytes));
    FUZZ_CHECK(files.freeFile() == 1); // every file it opened is closed again
    // Whatever the file holds is some record: a score either beats it or not.
    FUZZ_CHECK(recordcheck::beatsRecord(text, u"1") == (platform::leadingNumericValue(text) < 1));

    // Written back as one line, it reads back the same, line break added.
    const qint16 out = files.freeFile();
    files.open(scorePath, out, platform::OpenMode::Output);
    files.printLine(out, text);
    files.close(out);
    FUZZ_CHECK(records::readWholeFile(files, scorePath) == text + u"\r\n"_s);
    return 0;
}
