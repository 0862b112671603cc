#pragma once
// The games as a spreadsheet reads them: CSV with a header row and one game
// a line, newest first as the view shows them, for LibreOffice Calc in an
// Italian locale as much as any other.
//
// UTF-8 with a byte order mark (so Calc takes the accents as UTF-8 without
// asking), fields separated by commas. Calc's import dialog splits on commas,
// semicolons and tabs alike by default, so every text field is in double
// quotes (a double quote doubled), and a number with decimals (the seconds
// of an answer, with a decimal comma as an Italian reads it) is quoted too;
// whole numbers are bare. The date is YYYY-MM-DD and the time HH:MM:SS,
// which Calc reads in any locale; lines end in CR LF.
//
// Columns: the date, time, player, right, wrong and total answers, the
// accuracy in whole percent, the duration in seconds (empty where unknown),
// whether the game was full, short or had no answer, the ending, whether it set a record, the
// machine's host name, for each fact 6 × 0 … 6 × 9 how often it was answered
// wrong and the seconds of each of its answers in order, and what was typed
// for each wrong answer.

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
