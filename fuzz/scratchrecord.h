#pragma once
// A record directory of the fuzz run's own, and its files' bytes.

#include "check.h"
#include "records/recordfiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>


namespace fuzz {

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The scratch directory, as the game would find its record directory.
using ScratchDirectory = records::FixedRecordDirectory;

} // namespace fuzz
