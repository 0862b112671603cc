#include "progress/summary.h"

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace progress {

QList<history::GameRecord> inPlayOrder(const QList<history::GameRecord> &games)
{
    // Indices sorted on each start read once, then the games copied into
    // place: cheaper than comparing dates and swapping whole games, and the
    // caller's list stays shared, never detached.
    std::vector<StartKey> keys;
    keys.reserve(size_t(games.size()));
    for (const history::GameRecord &game : games)
        keys.push_back(startKey(game.startedAt));
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
    QList<history::GameRecord> played;
    played.reserve(games.size());
    for (const qsizetype index : order)
        played.append(games[index]);
    return played;
}

StartKey startKey(const QDateTime &startedAt)
{
    // An unreadable start comes before every other, as QDateTime orders it.
    return startedAt.isValid() ? StartKey{true, startedAt.toMSecsSinceEpoch()} : StartKey{};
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

// Factor 7 answered with 41 reads "6 × 7: 41", or "6 per 7: 41" when spoken, as words suit a
// screen reader better than signs. What was typed is filled in last, so a placeholder typed as an
// answer stays as it is.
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

} // namespace progress
