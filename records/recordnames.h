#pragma once
// The record directory's entries by their names in the system's bytes, as
// every step of a load or a save opens them below the directory.
//
//   Directory dir(path);
//   dir.statName(scoreName(), info);
//   createFixed(dir, temporaryOf(journalName()), mode);

#include "records/recordfiles.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace records::detail {

inline QByteArray nativeName(const char16_t *name)
{
    return QFile::encodeName(QString::fromUtf16(name));
}

inline QByteArray scoreName() { return nativeName(kScoreFileName); }
inline QByteArray nameName() { return nativeName(kNameFileName); }
inline QByteArray journalName() { return nativeName(kJournalFileName); }
inline QByteArray previousCommitName() { return nativeName(kCommitFileName); }
inline QByteArray lockName() { return nativeName(kLockFileName); }

// Each file a save writes is first "<hidden name>.new", a fixed name.
inline QByteArray temporaryOf(const QByteArray &name)
{
    return (name.startsWith('.') ? name : '.' + name) + ".new";
}

} // namespace records::detail
