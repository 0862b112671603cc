#include "progress/csvexport.h"

#include "figures/facts.h"
#include "figures/games.h"
#include "progress/summary.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>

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

QString yesNo(bool yes)
{
    return quoted(yes ? u"sì"_s : u"no"_s);
}

QStringList header()
{
    QStringList names{u"Data"_s,        u"Ora"_s,   u"Giocatore"_s, u"Esatte"_s,       u"Sbagliate"_s,
                      u"Totale"_s,      u"Precisione %"_s, u"Durata (s)"_s, u"Tipo di partita"_s, u"Fine"_s,
                      u"Nuovo record"_s, u"Macchina"_s};
    for (int factor = 0; factor < figures::kFactCount; ++factor)
        names << u"6 × %1 sbagliate"_s.arg(factor) << u"6 × %1 secondi"_s.arg(factor);
    names << u"Risposte sbagliate"_s;
    for (QString &name : names)
        name = quoted(name);
    return names;
}

// Each fact's wrong answers and the seconds of its answers, in the order
// asked; a game with no times has its misses alone.
void appendFacts(QStringList &cells, const history::GameRecord &game)
{
    std::array<int, figures::kFactCount> wrong{};
    std::array<QStringList, figures::kFactCount> seconds{};
    const auto inRange = [](int factor) { return factor >= 0 && factor < figures::kFactCount; };
    if (game.questions.isEmpty()) {
        for (const history::WrongAnswer &miss : game.wrongAnswers) {
            if (inRange(miss.factor))
                ++wrong[size_t(miss.factor)];
        }
    }
    for (const history::AnsweredQuestion &q : game.questions) {
        if (!inRange(q.factor))
            continue;
        if (!q.right)
            ++wrong[size_t(q.factor)];
        const qint64 tenths = (figures::answerTimeMs(q.answerMs) + 50) / 100;
        seconds[size_t(q.factor)].append(u"%1,%2"_s.arg(tenths / 10).arg(tenths % 10));
    }
    for (size_t factor = 0; factor < wrong.size(); ++factor)
        cells << QString::number(wrong[factor]) << quoted(seconds[factor].join(u' '));
}

QString gameLine(const history::GameRecord &game)
{
    const std::optional<int> accuracy = figures::accuracyPercent(game.right, game.total);
    const std::optional<qint64> lasted = figures::durationMs(game);
    QStringList cells{
        game.startedAt.date().toString(Qt::ISODate),
        game.startedAt.time().toString(u"HH:mm:ss"_s),
        quoted(game.player),
        QString::number(game.right),
        QString::number(game.wrong),
        QString::number(game.total),
        accuracy ? QString::number(*accuracy) : QString(),
        lasted ? QString::number((*lasted + 500) / 1000) : QString(),
        quoted(figures::gameKindText(figures::kindOf(game))),
        quoted(endingText(game.ending)),
        yesNo(game.newRecord),
        quoted(game.machineName),
    };
    appendFacts(cells, game);
    cells << quoted(wrongAnswersText(game.wrongAnswers));
    return cells.join(u',');
}

} // namespace

QByteArray csvOf(const QList<history::GameRecord> &games)
{
    QStringList lines{header().join(u',')};
    const QList<history::GameRecord> played = inPlayOrder(games);
    for (auto game = played.crbegin(); game != played.crend(); ++game)
        lines.append(gameLine(*game));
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
