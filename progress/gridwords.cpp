#include "progress/gridwords.h"

#include "progress/summary.h"

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

WordsCell said(const QString &shown, const QString &spoken = {})
{
    WordsCell cell;
    cell.shown = shown;
    cell.spoken = spoken;
    return cell;
}

} // namespace

QStringList classColumns()
{
    QStringList columns{u"Aiuto"_s};
    for (int factor = 0; factor < 10; ++factor)
        columns.append(u"6 × %1"_s.arg(factor));
    return columns;
}

QList<WordsRow> classRows(const QList<history::GameRecord> &games, const QDate &)
{
    QList<WordsRow> rows;
    for (const QString &child : playersOf(games)) {
        QList<history::GameRecord> own;
        for (const history::GameRecord &game : games) {
            if (game.player == child)
                own.append(game);
        }
        WordsRow row{playerName(child), false, {said(u"—"_s)}};
        const std::array<int, 10> misses = missesByFact(own);
        for (int factor = 0; factor < 10; ++factor)
            row.cells.append(said(QString::number(misses[size_t(factor)]), factText(factor, misses[size_t(factor)])));
        rows.append(row);
    }
    return rows;
}

QStringList factColumns()
{
    return {u"Stato"_s, u"Le prove"_s};
}

QList<WordsRow> factRows(const QList<history::GameRecord> &games, const QDate &)
{
    const std::array<int, 10> misses = missesByFact(games);
    QList<WordsRow> rows;
    for (int factor = 0; factor < 10; ++factor)
        rows.append({u"6 × %1"_s.arg(factor), false, {said(QString::number(misses[size_t(factor)])), said(factText(factor, misses[size_t(factor)]))}});
    return rows;
}

QList<ChartPoint> chartPoints(const QList<history::GameRecord> &games)
{
    QList<ChartPoint> points;
    for (const history::GameRecord &game : inPlayOrder(games)) {
        if (game.total == 0)
            continue;
        points.append({game.startedAt, 100.0 * game.right / game.total, game.right, game.total < 10});
    }
    return points;
}

QString practiseText(const QList<history::GameRecord> &games, const QDate &)
{
    return factsText(missesByFact(games));
}

QString childChartText(const QString &, const QList<history::GameRecord> &games, const QDate &today)
{
    return chartText(games, today);
}

QString statesText()
{
    return u"sicura: giusta entro 3 secondi in ognuna delle ultime tre prove;\n"
           "giusta ma lenta: giusta, ma non sempre entro 3 secondi;\n"
           "ancora sbagliata: sbagliata in una delle ultime tre prove;\n"
           "mai chiesta: non ancora chiesta."_s;
}

} // namespace progress
