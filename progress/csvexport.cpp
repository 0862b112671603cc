/*
 * Builds the whole CSV in memory, one row per game in the order inPlayOrder() gives, and saves it
 * through QSaveFile.
 */
#include "progress/csvexport.h"

#include "progress/summary.h"

#include <QSaveFile>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

// The apostrophe goes in before the quotes are doubled and added, so =a"b becomes "'=a""b".
QString quoted(QString text)
{
    // A leading =, +, - or @ would make Calc read a name as a formula.
    if (!text.isEmpty() && QStringView(u"=+-@").contains(text.front()))
        text.prepend(u'\'');
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
}

} // namespace

QByteArray csvOf(const QList<history::GameRecord> &games)
{
    // The ten headings must keep the order of the ten fields appended below.
    QStringList lines{u"\"Data\",\"Ora\",\"Giocatore\",\"Esatte\",\"Sbagliate\",\"Totale\",\"Fine\","
                      "\"Nuovo record\",\"Risposte sbagliate\",\"Partita\""_s};
    for (const history::GameRecord &game : inPlayOrder(games)) {
        lines.append(QStringList{
            game.startedAt.date().toString(Qt::ISODate),
            game.startedAt.time().toString(u"HH:mm:ss"_s),
            quoted(game.player),
            QString::number(game.right),
            QString::number(game.wrong),
            QString::number(game.total),
            quoted(endingText(game.ending)),
            quoted(game.newRecord ? u"sì"_s : u"no"_s),
            quoted(wrongAnswersText(game.wrongAnswers)),
            quoted(game.id),
        }.join(u','));
    }
    // The mark is already in UTF-8 bytes, so it is added after the conversion.
    return "\xEF\xBB\xBF" + (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
}

std::optional<QString> writeCsv(const QString &path, const QList<history::GameRecord> &games)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return u"Non posso scrivere «%1»: %2."_s.arg(path, file.errorString());
    const QByteArray bytes = csvOf(games);
    // Until commit() succeeds the data is in a temporary file, so a short write or a failed commit
    // leaves an older file at path as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return u"Non posso scrivere «%1»: %2."_s.arg(path, file.errorString());
    return std::nullopt;
}

} // namespace progress
