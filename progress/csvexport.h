#pragma once
// The games as a spreadsheet reads them: CSV with a header row and one game
// a line, for LibreOffice Calc in an Italian locale as much as any other.
//
// UTF-8 with a byte order mark (so Calc takes the accents as UTF-8 without
// asking), fields separated by commas, every text field in double quotes
// (a double quote doubled), numbers bare and whole, the date as YYYY-MM-DD
// and the time as HH:MM:SS, which Calc reads as a date and a time in any
// locale; lines end in CR LF.

#include "history/gamerecord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace progress {

QByteArray csvOf(const QList<history::GameRecord> &games);

// Writes csvOf(games) to path, replacing it whole; the failure, if any.
std::optional<QString> writeCsv(const QString &path, const QList<history::GameRecord> &games);

} // namespace progress
