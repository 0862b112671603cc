#include "figures/facts.h"

#include "figures/games.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace figures {

namespace {

struct Try {
    bool right = false;
    std::optional<qint64> ms; // none in games with no times
};

// The last tries of one fact, the newest at the back.
struct Recent {
    std::array<Try, kFluentTries> tries{};
    int count = 0;

    void add(const Try &next)
    {
        std::shift_left(tries.begin(), tries.end(), 1);
        tries.back() = next;
        count = std::min(count + 1, kFluentTries);
    }
    auto begin() const { return tries.end() - count; }
    auto end() const { return tries.end(); }
};

bool isFast(const Try &t)
{
    return t.right && t.ms && *t.ms <= kFluentMs;
}

void count(FactFigure &fact, Recent &recent, const Try &t, const QDateTime &at)
{
    const bool wasFluent = fact.state == FactState::Fluent;
    ++fact.tries;
    if (t.right)
        ++fact.right;
    else
        ++fact.wrong;
    if (!t.right && !t.ms)
        ++fact.untimedWrong;
    if (isFast(t))
        ++fact.fastRight;
    recent.add(t);
    fact.recentTries = recent.count;
    fact.recentRight = int(std::count_if(recent.begin(), recent.end(), [](const Try &r) { return r.right; }));
    fact.recentFast = int(std::count_if(recent.begin(), recent.end(), isFast));
    fact.recentSlowestMs.reset();
    for (const Try &r : recent) {
        if (r.ms)
            fact.recentSlowestMs = std::max(fact.recentSlowestMs.value_or(0), *r.ms);
    }
    if (fact.recentRight < fact.recentTries)
        fact.state = FactState::StillWrong;
    else if (fact.recentFast == kFluentTries)
        fact.state = FactState::Fluent;
    else
        fact.state = FactState::RightButSlow;
    if (fact.state != FactState::Fluent)
        fact.fluentSince.reset();
    else if (!wasFluent)
        fact.fluentSince = at;
}

QString timesText(int times)
{
    return times == 1 ? u"1 volta"_s : u"%1 volte"_s.arg(times);
}

QString factName(int factor)
{
    return u"6 per %1"_s.arg(factor);
}

QString recentText(const FactFigure &fact)
{
    const QString last = fact.recentTries == 1 ? u"nell'unica prova"_s : u"nelle ultime %1 prove"_s.arg(fact.recentTries);
    switch (fact.state) {
    case FactState::NotAsked:
        break;
    case FactState::StillWrong:
        return u"sbagliata %1 %2"_s.arg(timesText(fact.recentTries - fact.recentRight), last);
    case FactState::Fluent:
        return u"giusta entro 3 secondi %1"_s.arg(last);
    case FactState::RightButSlow:
        if (fact.recentTries < kFluentTries && fact.recentFast == fact.recentTries)
            return u"giusta entro 3 secondi %1, ne servono %2"_s.arg(last).arg(kFluentTries);
        return u"giusta %1, entro 3 secondi %2"_s.arg(last, timesText(fact.recentFast));
    }
    return {};
}

} // namespace

int FactGrid::fluentCount() const
{
    return int(std::count_if(facts.cbegin(), facts.cend(), [](const FactFigure &f) { return f.state == FactState::Fluent; }));
}

FactGrid factGrid(const QList<history::GameRecord> &games, const QDate &today)
{
    FactGrid grid;
    std::array<Recent, kFactCount> recent{};
    for (int factor = 0; factor < kFactCount; ++factor)
        grid.facts[size_t(factor)].factor = factor;
    const auto inRange = [](int factor) { return factor >= 0 && factor < kFactCount; };
    for (const history::GameRecord &game : inFiguresOrder(games, today)) {
        const QDateTime at = dateMarkOf(game, today) == DateMark::Trusted ? game.startedAt : QDateTime();
        if (game.questions.isEmpty()) {
            grid.hasUntimedGames = true;
            for (const history::WrongAnswer &miss : game.wrongAnswers) {
                if (inRange(miss.factor))
                    count(grid.facts[size_t(miss.factor)], recent[size_t(miss.factor)], {false, std::nullopt}, at);
            }
            continue;
        }
        for (const history::AnsweredQuestion &q : game.questions) {
            if (inRange(q.factor))
                count(grid.facts[size_t(q.factor)], recent[size_t(q.factor)], {q.right, q.answerMs}, at);
        }
    }
    return grid;
}

QString factStateText(FactState state)
{
    switch (state) {
    case FactState::NotAsked:
        break;
    case FactState::StillWrong:
        return u"ancora sbagliata"_s;
    case FactState::RightButSlow:
        return u"giusta ma lenta"_s;
    case FactState::Fluent:
        return u"fluente"_s;
    }
    return u"mai chiesta"_s;
}

QString factFigureText(const FactFigure &fact)
{
    QString text = factName(fact.factor) + u": "_s + factStateText(fact.state);
    if (fact.state == FactState::NotAsked)
        return text + u'.';
    text += u"; "_s + recentText(fact);
    text += u"; %1 %2, %3 giuste, %4 sbagliate"_s.arg(QString::number(fact.tries), fact.tries == 1 ? u"prova"_s : u"prove"_s,
                                                       QString::number(fact.right), QString::number(fact.wrong));
    if (fact.untimedWrong > 0)
        text += u" (%1 in partite senza tempi)"_s.arg(fact.untimedWrong);
    return text + u'.';
}

QString factGridText(const FactGrid &grid)
{
    static constexpr std::array kOrder{FactState::Fluent, FactState::RightButSlow, FactState::StillWrong, FactState::NotAsked};
    static constexpr std::array kHeads{u"Fluenti", u"Giuste ma lente", u"Ancora sbagliate", u"Mai chieste"};
    QStringList parts;
    for (size_t i = 0; i < kOrder.size(); ++i) {
        QStringList facts;
        for (const FactFigure &fact : grid.facts) {
            if (fact.state == kOrder[i])
                facts.append(factName(fact.factor));
        }
        if (!facts.isEmpty())
            parts.append(QString::fromUtf16(kHeads[i]) + u": "_s + facts.join(u", "_s) + u'.');
    }
    if (grid.hasUntimedGames)
        parts.append(u"Alcune partite della versione precedente non hanno i tempi: contano solo i loro errori."_s);
    return parts.join(u' ');
}

} // namespace figures
