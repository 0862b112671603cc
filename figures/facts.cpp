/*
 * Builds the fact grid from the games' answers and puts it into Italian words. The placed
 * functions drop and order the games, then gridOf hands each answer to the Tries of its factor,
 * which adds to the totals at once and keeps a window of the latest tries. The state and the
 * recent figures come from that window, so finish() has to run after the last add(). The text
 * functions work from the finished figures alone.
 */
#include "figures/facts.h"

#include "figures/games.h"
#include "figures/placed.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace figures {

namespace {

struct Try {
    bool right = false;
    std::optional<qint64> ms; // none in games with no times
};

// A try with no time is never fast, so a single one in the window keeps the fact from being
// fluent. 3000 ms passes, 3001 does not.
bool isFast(const Try &t)
{
    return t.right && t.ms && *t.ms <= kFluentMs;
}

// One fact's tries as they come, the last ones kept: the counts at once,
// whether it became fluent at each try, and the rest at the end.
class Tries {
public:
    void add(FactFigure &fact, const Try &next, const QDateTime &at)
    {
        ++fact.tries;
        ++(next.right ? fact.right : fact.wrong);
        if (!next.right && !next.ms)
            ++fact.untimedWrong;
        if (isFast(next))
            ++fact.fastRight;
        // The oldest try drops out at the front and the new one goes in at the back: after tries
        // A, B, C, D the window holds B, C, D.
        std::shift_left(m_last.begin(), m_last.end(), 1);
        m_last.back() = next;
        m_count = std::min(m_count + 1, kFluentTries);
        const bool fluent = m_count == kFluentTries && std::all_of(m_last.cbegin(), m_last.cend(), isFast);
        // Stamped only on the step into fluency: of five fast tries the third sets it and the next
        // two leave it alone. After a slow or wrong try it takes three fast ones in a row to stamp
        // it again.
        if (fluent && !m_fluent)
            fact.becameFluentAt = at;
        m_fluent = fluent;
    }

    void finish(FactFigure &fact) const
    {
        if (m_count == 0)
            return;
        // Skips the slots not filled yet: after two tries it points at the second of three, so a
        // blank Try is not counted as a wrong one.
        const auto from = m_last.cend() - m_count;
        fact.recentTries = m_count;
        fact.recentRight = int(std::count_if(from, m_last.cend(), [](const Try &t) { return t.right; }));
        fact.recentFast = int(std::count_if(from, m_last.cend(), isFast));
        for (auto t = from; t != m_last.cend(); ++t) {
            if (t->ms)
                fact.recentSlowestMs = std::max(fact.recentSlowestMs.value_or(0), *t->ms);
        }
        // One miss in the window outweighs the rest. Two fast right tries are no miss, yet
        // m_fluent needs a full window, so they end as RightButSlow.
        if (fact.recentRight < fact.recentTries)
            fact.state = FactState::StillWrong;
        else if (m_fluent)
            fact.state = FactState::Fluent;
        else
            fact.state = FactState::RightButSlow;
        // The streak that made it fluent began at its last becoming so.
        if (m_fluent)
            fact.fluentSince = fact.becameFluentAt;
    }

private:
    std::array<Try, kFluentTries> m_last{};
    int m_count = 0;
    bool m_fluent = false;
};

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
        // One or two tries, all fast, share the state of slow answers; the text says instead how
        // many tries fluency takes.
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
    return placed::gridOf(placed::inOrder(placed::pointersTo(games), today));
}

// Relies on the order given and does not sort: it decides which tries are the last ones, and with
// them each state.
FactGrid placed::gridOf(const QList<Placed> &ordered)
{
    FactGrid grid;
    std::array<Tries, kFactCount> tries{};
    for (int factor = 0; factor < kFactCount; ++factor)
        grid.facts[size_t(factor)].factor = factor;
    const auto add = [&](int factor, const Try &t, const QDateTime &at) {
        // A factor outside 0 to 9 is dropped before it can index the arrays.
        if (factor >= 0 && factor < kFactCount)
            tries[size_t(factor)].add(grid.facts[size_t(factor)], t, at);
    };
    for (const Placed &p : ordered) {
        const history::GameRecord &game = *p.game;
        // A doubtful date still lets the tries count, but a fact made fluent by them gets an
        // invalid time, not a wrong one.
        const QDateTime at = p.mark == DateMark::Trusted ? game.startedAt : QDateTime();
        if (game.questions.isEmpty()) {
            grid.hasUntimedGames = true;
            for (const history::WrongAnswer &miss : game.wrongAnswers)
                add(miss.factor, {false, std::nullopt}, at);
            continue;
        }
        for (const history::AnsweredQuestion &q : game.questions)
            add(q.factor, {q.right, q.answerMs}, at);
    }
    for (size_t factor = 0; factor < tries.size(); ++factor)
        tries[factor].finish(grid.facts[factor]);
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
    // Paired by index with kHeads below: a change of order in one needs the same in the other.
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
