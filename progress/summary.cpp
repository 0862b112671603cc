#include "progress/summary.h"

#include <QMap>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

constexpr int kTrendGames = 3;

double meanRight(QList<history::GameRecord>::const_iterator from, QList<history::GameRecord>::const_iterator to)
{
    const auto count = std::distance(from, to);
    if (count == 0)
        return 0;
    const int sum = std::accumulate(from, to, 0, [](int total, const history::GameRecord &g) { return total + g.right; });
    return double(sum) / double(count);
}

Trend trendOf(const QList<history::GameRecord> &played)
{
    if (played.size() < 2)
        return Trend::Unknown;
    const qsizetype recent = std::min<qsizetype>(kTrendGames, played.size() / 2);
    const auto end = played.cend();
    const double now = meanRight(end - recent, end);
    const double before = meanRight(end - 2 * recent, end - recent);
    if (now >= before + 1)
        return Trend::Up;
    if (now <= before - 1)
        return Trend::Down;
    return Trend::Steady;
}

QString timesText(int times)
{
    return times == 1 ? u"1 volta"_s : u"%1 volte"_s.arg(times);
}

} // namespace

QString playerName(const QString &player)
{
    return player.isEmpty() ? u"(senza nome)"_s : player;
}

QList<history::GameRecord> inPlayOrder(QList<history::GameRecord> games)
{
    std::stable_sort(games.begin(), games.end(), [](const history::GameRecord &a, const history::GameRecord &b) {
        return a.startedAt < b.startedAt;
    });
    return games;
}

QStringList playersOf(const QList<history::GameRecord> &games)
{
    QStringList players;
    for (const history::GameRecord &game : games)
        players.append(game.player);
    players.sort(Qt::CaseInsensitive);
    players.removeDuplicates();
    return players;
}

QList<PlayerSummary> classSummary(const QList<history::GameRecord> &games)
{
    QMap<QString, QList<history::GameRecord>> byPlayer;
    for (const history::GameRecord &game : inPlayOrder(games))
        byPlayer[game.player].append(game);
    QList<PlayerSummary> lines;
    for (const QString &player : playersOf(games)) {
        const QList<history::GameRecord> &played = byPlayer[player];
        PlayerSummary line;
        line.player = player;
        line.games = int(played.size());
        for (const history::GameRecord &game : played)
            line.best = std::max(line.best, game.right);
        line.last = played.back().right;
        line.lastAt = played.back().startedAt;
        line.trend = trendOf(played);
        lines.append(line);
    }
    return lines;
}

std::array<int, 10> missesByFact(const QList<history::GameRecord> &games)
{
    std::array<int, 10> misses{};
    for (const history::GameRecord &game : games) {
        for (const history::WrongAnswer &wrong : game.wrongAnswers) {
            if (wrong.factor >= 0 && wrong.factor < int(misses.size()))
                ++misses[size_t(wrong.factor)];
        }
    }
    return misses;
}

QList<WeekBest> weeksBest(const QList<history::GameRecord> &games)
{
    QMap<QDate, int> best;
    for (const history::GameRecord &game : games) {
        const QDate day = game.startedAt.date();
        const QDate monday = day.addDays(1 - day.dayOfWeek());
        const auto found = best.find(monday);
        if (found == best.end())
            best.insert(monday, game.right);
        else
            *found = std::max(*found, game.right);
    }
    QList<WeekBest> weeks;
    for (auto it = best.cbegin(); it != best.cend(); ++it)
        weeks.append({it.key(), it.value()});
    return weeks;
}

QString trendText(Trend trend)
{
    switch (trend) {
    case Trend::Up:
        return u"↑ in crescita"_s;
    case Trend::Steady:
        return u"= stabile"_s;
    case Trend::Down:
        return u"↓ in calo"_s;
    case Trend::Unknown:
        break;
    }
    return u"— poche partite"_s;
}

QString endingText(history::Ending ending)
{
    switch (ending) {
    case history::Ending::TimeUp:
        return u"Tempo scaduto"_s;
    case history::Ending::Exit:
        return u"Uscita"_s;
    case history::Ending::NewGame:
        return u"Nuova gara"_s;
    case history::Ending::WindowClosed:
        return u"Finestra chiusa"_s;
    }
    return {};
}

QString wrongAnswersText(const QList<history::WrongAnswer> &wrong, bool spoken)
{
    QStringList parts;
    for (const history::WrongAnswer &answer : wrong) {
        const QString typed = answer.typed.isEmpty() ? (spoken ? u"nessuna risposta"_s : u"(vuota)"_s) : answer.typed;
        parts.append(u"6 %1 %2: %3"_s.arg(spoken ? u"per"_s : u"×"_s).arg(answer.factor).arg(typed));
    }
    return parts.join(u", "_s);
}

QString dateTimeText(const QDateTime &when)
{
    return when.toString(u"dd/MM/yyyy HH:mm"_s);
}

QString chartText(const QList<history::GameRecord> &games, const QDate &today)
{
    if (games.isEmpty())
        return u"Nessuna partita da mostrare."_s;
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    QStringList sentences;
    for (const PlayerSummary &line : classSummary(games)) {
        QList<history::GameRecord> own;
        for (const history::GameRecord &game : games) {
            if (game.player == line.player)
                own.append(game);
        }
        QString sentence = u"%1: %2 %3, l'ultima con %4 esatte, la migliore con %5"_s.arg(
            playerName(line.player), QString::number(line.games), line.games == 1 ? u"partita"_s : u"partite"_s,
            QString::number(line.last), QString::number(line.best));
        const QList<WeekBest> weeks = weeksBest(own);
        if (!weeks.isEmpty() && weeks.back().monday == monday)
            sentence += u"; questa settimana al massimo %1"_s.arg(weeks.back().best);
        sentences.append(sentence + u'.');
    }
    return sentences.join(u' ');
}

QString factsText(const std::array<int, 10> &misses)
{
    QList<int> order(10);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return misses[size_t(a)] > misses[size_t(b)]; });
    QStringList parts;
    for (int factor : order) {
        if (misses[size_t(factor)] > 0)
            parts.append(u"6 per %1 sbagliata %2"_s.arg(factor).arg(timesText(misses[size_t(factor)])));
    }
    if (parts.isEmpty())
        return u"Nessuna tabellina sbagliata."_s;
    return u"Le tabelline sbagliate, dalla più sbagliata: "_s + parts.join(u", "_s) + u'.';
}

QString factText(int factor, int misses)
{
    return u"6 per %1: sbagliata %2"_s.arg(factor).arg(misses == 0 ? u"mai"_s : timesText(misses));
}

} // namespace progress
