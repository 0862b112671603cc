#include "progress/summary.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace progress {

QList<history::GameRecord> inPlayOrder(QList<history::GameRecord> games)
{
    std::stable_sort(games.begin(), games.end(), [](const history::GameRecord &a, const history::GameRecord &b) {
        return a.startedAt < b.startedAt;
    });
    return games;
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

} // namespace progress
