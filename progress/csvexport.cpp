#include "progress/csvexport.h"

#include "progress/summary.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

// A text cell in double quotes (a quote doubled), as a spreadsheet must
// take it: no control character reaches it (C0, DEL, C1: a NUL before "="
// hid a formula from the guard, a line break would split the row), and a
// text whose first visible character, after spaces and invisible ones,
// would start a formula (=, +, - or @) gets a leading apostrophe, so that
// Calc never takes a child's name for a formula.
QString quoted(const QString &raw)
{
    QString text;
    text.reserve(raw.size() + 1);
    for (const QChar c : raw) {
        if (c.category() != QChar::Other_Control)
            text.append(c);
    }
    const auto visible = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
        return !c.isSpace() && c.category() != QChar::Other_Format;
    });
    if (visible != text.cend() && QStringView(u"=+-@").contains(*visible))
        text.prepend(u'\'');
    return u'"' + text.replace(u'"', u"\"\""_s) + u'"';
}

} // namespace

QByteArray csvOf(const QList<history::GameRecord> &games)
{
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
    return "\xEF\xBB\xBF" + (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8();
}

std::optional<QString> writeCsv(const QString &path, const QList<history::GameRecord> &games)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return u"Non posso scrivere «%1»: %2."_s.arg(path, file.errorString());
    const QByteArray bytes = csvOf(games);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return u"Non posso scrivere «%1»: %2."_s.arg(path, file.errorString());
    return std::nullopt;
}

} // namespace progress
