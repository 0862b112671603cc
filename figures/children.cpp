/*
 * Turns recorded games into figures per child, and those figures into Italian sentences. The class
 * route groups games by child key and the single-child route picks out one key; both then pass
 * pointers to the games through figuresOf, which puts them in order, gathers totals, trends and
 * the fact grid, and settles the help reasons last because they rest on those results. The text
 * functions work from finished figures. No state is kept between calls, and the caller supplies
 * today's date, so the same input gives the same week and cut-off days.
 */
#include "figures/children.h"

#include "figures/placed.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace figures {

namespace {

GamePoint pointOf(const history::GameRecord &game, DateMark mark)
{
    GamePoint point;
    point.at = game.startedAt;
    point.right = answersCount(game.right);
    point.wrong = answersCount(game.wrong);
    // Answers come from the recorded total, not from adding right and wrong, and accuracy is
    // worked out against that total.
    point.answers = answersCount(game.total);
    point.accuracy = accuracyPercent(point.right, point.answers);
    point.durationMs = durationMs(game);
    point.kind = kindOf(game);
    point.dateMark = mark;
    return point;
}

struct Pooled {
    int right = 0;
    int answers = 0;
};

// Sums the half-open range from..to; an empty range gives zeros. Pooling before dividing weights
// games by their answers: 1 of 2 and 9 of 10 make 10 of 12, not the mean of 50% and 90%.
Pooled pooled(QList<GamePoint>::const_iterator from, QList<GamePoint>::const_iterator to)
{
    return std::accumulate(from, to, Pooled{}, [](Pooled sum, const GamePoint &p) {
        return Pooled{sum.right + p.right, sum.answers + p.answers};
    });
}

// A change of exactly one step already counts. With before 10 and step 1, now 11 is Up, 10.67 is
// Steady and 9 is Down.
Trend compare(double now, double before, double step)
{
    if (now >= before + step)
        return Trend::Up;
    if (now <= before - step)
        return Trend::Down;
    return Trend::Steady;
}

// The last three full games against the three before (of fewer, the halves).
void setTrends(ChildFigures &child, const QList<GamePoint> &full)
{
    // A single game has nothing to be compared with, so both trends keep their initial value.
    if (full.size() < 2)
        return;
    // Halving keeps the two groups equal in size and apart: five games give 2, so the last two
    // meet the two before them and the oldest is left out.
    const qsizetype recent = std::min<qsizetype>(kHelpRecentGames, full.size() / 2);
    const auto end = full.cend();
    const Pooled now = pooled(end - recent, end);
    const Pooled before = pooled(end - 2 * recent, end - recent);
    // The right answers are compared as averages per game, so the step of 1 means one more or one
    // fewer right answer in a game.
    child.rightTrend = compare(double(now.right) / double(recent), double(before.right) / double(recent), 1);
    // Both groups need answers, or the percentages would divide by zero; without them only the
    // trend of right answers is set.
    if (now.answers > 0 && before.answers > 0)
        child.accuracyTrend = compare(100.0 * now.right / now.answers, 100.0 * before.right / before.answers,
                                      kAccuracyStep);
}

// QMap walks its keys in sorted order and only a higher count replaces the choice, so a tie goes
// to the spelling that sorts first. An empty map gives an empty name.
QString mostTyped(const QMap<QString, int> &typed)
{
    QString name;
    int most = -1;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            name = it.key();
        }
    }
    return name;
}

// Builds the figures of one child from games already known to be theirs. The pointers are
// borrowed, so the records must outlive the call.
ChildFigures figuresOf(const QString &key, const QList<const history::GameRecord *> &games, const QDate &today)
{
    ChildFigures child;
    child.key = key;
    QMap<QString, int> typed;
    for (const history::GameRecord *game : games)
        ++typed[game->player];
    child.name = mostTyped(typed);
    child.spellings = typed.keys();

    const QList<placed::Placed> ordered = placed::inOrder(games, today);
    // Qt numbers the days from Monday as 1 to Sunday as 7: on a Wednesday this is addDays(-2), on
    // a Monday addDays(0).
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate sunday = monday.addDays(6);
    QList<GamePoint> trustedFull;
    std::optional<QDate> firstTimed;
    child.games.reserve(ordered.size());
    for (const placed::Placed &p : ordered) {
        const GamePoint point = pointOf(*p.game, p.mark);
        child.games.append(point);
        const bool trusted = point.dateMark == DateMark::Trusted;
        const bool full = point.kind == GameKind::Full;
        (full ? child.fullGames : child.shortGames) += 1;
        if (full) {
            child.best = std::max(child.best, point.right);
            // From the first full game on this holds a value, since a game without an accuracy
            // counts as 0 here.
            child.bestAccuracy = std::max(child.bestAccuracy.value_or(0), point.accuracy.value_or(0));
        }
        // A game with a doubtful date has already counted in the list, the totals and the bests.
        // Stopping here keeps it out of whatever depends on when it was played: the week, the
        // latest game, recent accuracy and trends.
        if (!trusted) {
            ++child.doubtfulDates;
            continue;
        }
        // Taken before the test for full games, so a short game with recorded questions can also
        // mark the start of timed play.
        if (!firstTimed && !p.game->questions.isEmpty())
            firstTimed = point.at.date();
        const bool thisWeek = point.at.date() >= monday && point.at.date() <= sunday;
        if (thisWeek)
            ++child.gamesThisWeek;
        if (!full)
            continue;
        trustedFull.append(point);
        if (thisWeek)
            child.bestThisWeek = std::max(child.bestThisWeek.value_or(0), point.right);
    }
    // Relies on trustedFull having kept the order of the placed games: its back is used as the
    // latest game and its tail as the recent ones.
    if (!trustedFull.isEmpty()) {
        child.lastRight = trustedFull.back().right;
        child.lastAccuracy = trustedFull.back().accuracy;
        child.lastAt = trustedFull.back().at;
        const qsizetype recent = std::min<qsizetype>(kHelpRecentGames, trustedFull.size());
        const Pooled last = pooled(trustedFull.cend() - recent, trustedFull.cend());
        child.recentAccuracy = accuracyPercent(last.right, last.answers);
    }
    setTrends(child, trustedFull);

    child.grid = placed::gridOf(ordered);
    for (const FactFigure &fact : child.grid.facts) {
        // Keeps the latest moment at which a fact became fluent; it stays unset if no fact has
        // one.
        if (fact.becameFluentAt && (!child.lastNewFluent || *fact.becameFluentAt > *child.lastNewFluent))
            child.lastNewFluent = fact.becameFluentAt;
    }

    // Without a recent accuracy there is no evidence either way, so no reason is added.
    if (child.recentAccuracy && *child.recentAccuracy < kHelpAccuracyPercent)
        child.help.append(HelpReason::LowAccuracy);
    // The cut-off day falls on the side of asking for help: a first timed game on that very day is
    // long enough ago, and fluency reached on that day is no longer recent.
    const QDate twoWeeksAgo = today.addDays(-kHelpFluentDays);
    const bool playingLongEnough = firstTimed && *firstTimed <= twoWeeksAgo;
    const bool recentFluent = child.lastNewFluent && child.lastNewFluent->isValid()
                              && child.lastNewFluent->date() > twoWeeksAgo;
    // A child who is fluent in all the facts has no new one to gain, so the lack of recent
    // progress is no reason for help.
    if (playingLongEnough && child.grid.fluentCount() < kFactCount && !recentFluent)
        child.help.append(HelpReason::NoNewFluentFact);
    return child;
}

// Children who need help come first, then names without regard to case. The later comparisons
// break ties: the children come out of a QHash in no fixed order and std::sort does not keep equal
// items in place, so the distinct keys make the listing repeatable.
bool listedBefore(const ChildFigures &a, const ChildFigures &b)
{
    if (a.needsHelp() != b.needsHelp())
        return a.needsHelp();
    if (const int byName = a.name.compare(b.name, Qt::CaseInsensitive); byName != 0)
        return byName < 0;
    if (a.name != b.name)
        return a.name < b.name;
    return a.key < b.key;
}

QString factList(const QList<int> &factors, bool spoken)
{
    QStringList names;
    for (int factor : factors)
        names.append(u"6 %1 %2"_s.arg(spoken ? u"per"_s : u"×"_s).arg(factor));
    // Leaves early with nothing or a single name, so takeLast below has at least one name to
    // remove and one to join. Three factors read "6 × 7, 6 × 8 e 6 × 9".
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(u", "_s) + u" e "_s + last;
}

QString percentText(int percent)
{
    return u"%1%"_s.arg(percent);
}

// "precisione 62% nelle ultime 3 partite complete"
QString recentAccuracyText(const ChildFigures &child)
{
    const qsizetype games = std::min<qsizetype>(kHelpRecentGames, child.fullGames);
    return u"precisione %1 %2"_s.arg(
        percentText(child.recentAccuracy.value_or(0)),
        games == 1 ? u"nell'ultima partita completa"_s : u"nelle ultime %1 partite complete"_s.arg(games));
}

} // namespace

QList<ChildFigures> classFigures(const QList<history::GameRecord> &games, const QDate &today)
{
    // A class types a few names many times: each is keyed once.
    QHash<QString, QString> keys;
    // Holds pointers into games rather than copies of the records, so the list must stay unchanged
    // until figuresOf has run for each child.
    QHash<QString, QList<const history::GameRecord *>> byChild;
    for (const history::GameRecord &game : games) {
        if (kindOf(game) == GameKind::NotAGame)
            continue;
        auto key = keys.find(game.player);
        if (key == keys.end())
            key = keys.insert(game.player, childKey(game.player));
        byChild[*key].append(&game);
    }
    QList<ChildFigures> children;
    children.reserve(byChild.size());
    for (auto it = byChild.cbegin(); it != byChild.cend(); ++it)
        children.append(figuresOf(it.key(), it.value(), today));
    std::sort(children.begin(), children.end(), listedBefore);
    return children;
}

// Gives one child's figures without working out the rest of the class. The key must be in the form
// childKey returns; one that matches no game still gives a result, with an empty name.
ChildFigures childFigures(const QList<history::GameRecord> &games, const QString &key, const QDate &today)
{
    QList<const history::GameRecord *> own;
    for (const history::GameRecord &game : games) {
        if (childKey(game.player) == key)
            own.append(&game);
    }
    return figuresOf(key, own, today);
}

std::array<ClassFact, kFactCount> classFacts(const QList<ChildFigures> &children)
{
    // The braces start the counts at zero, and each factor is stored at its own index, which the
    // loop below relies on. A fact's factor must therefore lie between 0 and kFactCount - 1.
    std::array<ClassFact, kFactCount> facts{};
    for (int factor = 0; factor < kFactCount; ++factor)
        facts[size_t(factor)].factor = factor;
    for (const ChildFigures &child : children) {
        for (const FactFigure &fact : child.grid.facts)
            ++facts[size_t(fact.factor)].children[size_t(fact.state)];
    }
    return facts;
}

QString classFactText(const ClassFact &fact)
{
    // Fixes the reading order from fluent to not asked, whatever the enum's numbering; states with
    // no children are left out of the sentence.
    static constexpr std::array kOrder{FactState::Fluent, FactState::RightButSlow, FactState::StillWrong,
                                       FactState::NotAsked};
    QStringList parts;
    for (const FactState state : kOrder) {
        const int children = fact.children[size_t(state)];
        if (children > 0)
            parts.append(u"%1 per %2 %3"_s.arg(factStateText(state), QString::number(children),
                                                children == 1 ? u"bambino"_s : u"bambini"_s));
    }
    return u"6 per %1: "_s.arg(fact.factor) + parts.join(u", "_s) + u'.';
}

QString trendText(Trend trend)
{
    // With no default label, compilers can warn when a new Trend lacks a text. Unknown leaves the
    // switch for the text below.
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
    return u"— poche partite complete"_s;
}

QString helpReasonText(HelpReason reason, const ChildFigures &child)
{
    switch (reason) {
    case HelpReason::LowAccuracy:
        return recentAccuracyText(child) + u" (sotto il %1)"_s.arg(percentText(kHelpAccuracyPercent));
    case HelpReason::NoNewFluentFact:
        // Whole-number division turns days into weeks, so 14 days would read as 2.
        return u"nessuna nuova tabellina fluente da %1 settimane"_s.arg(kHelpFluentDays / 7);
    }
    return {};
}

QString helpText(const ChildFigures &child)
{
    if (!child.needsHelp())
        return {};
    QStringList reasons;
    // Reasons appear in the order figuresOf added them, with low accuracy first.
    for (const HelpReason reason : child.help)
        reasons.append(helpReasonText(reason, child));
    return u"Da aiutare: "_s + reasons.join(u"; "_s) + u'.';
}

QString practiseText(const ChildFigures &child, bool spoken)
{
    constexpr qsizetype kAtMost = 3;
    if (child.games.isEmpty())
        return u"Nessuna partita ancora: questa settimana una partita da cinque minuti per cominciare."_s;
    QList<FactFigure> wrong;
    QList<FactFigure> slow;
    QList<int> unasked;
    for (const FactFigure &fact : child.grid.facts) {
        if (fact.state == FactState::StillWrong)
            wrong.append(fact);
        else if (fact.state == FactState::RightButSlow)
            slow.append(fact);
        else if (fact.state == FactState::NotAsked)
            unasked.append(fact.factor);
    }
    // Fluent facts go into none of the three lists, so all three being empty means nothing is left
    // to practise.
    if (wrong.isEmpty() && slow.isEmpty() && unasked.isEmpty())
        return u"Tutte le tabelline del 6 sono fluenti: questa settimana una partita ogni tanto basta per non dimenticarle."_s;
    // Most recent misses first, then most wrong answers overall. Two misses in 3 recent tries come
    // before one miss in 5, whatever the totals; full ties keep the grid's order.
    std::stable_sort(wrong.begin(), wrong.end(), [](const FactFigure &a, const FactFigure &b) {
        const int recentA = a.recentTries - a.recentRight;
        const int recentB = b.recentTries - b.recentRight;
        return recentA != recentB ? recentA > recentB : a.wrong > b.wrong;
    });
    std::stable_sort(slow.begin(), slow.end(), [](const FactFigure &a, const FactFigure &b) {
        // A fact with no recent time counts as 0 and so sorts after those with one.
        return a.recentSlowestMs.value_or(0) > b.recentSlowestMs.value_or(0);
    });
    const auto factors = [](const QList<FactFigure> &facts, qsizetype count) {
        QList<int> chosen;
        for (qsizetype i = 0; i < std::min(count, facts.size()); ++i)
            chosen.append(facts[i].factor);
        return chosen;
    };
    const QList<int> wrongChosen = factors(wrong, kAtMost);
    // Wrong and slow facts share one limit of three: two wrong ones leave room for one slow one,
    // three leave none.
    const QList<int> slowChosen = factors(slow, kAtMost - wrongChosen.size());
    QStringList parts;
    if (!wrongChosen.isEmpty())
        parts.append(factList(wrongChosen, spoken) + (wrongChosen.size() == 1 ? u", ancora sbagliata"_s : u", ancora sbagliate"_s));
    if (!slowChosen.isEmpty())
        parts.append(factList(slowChosen, spoken)
                     + (slowChosen.size() == 1 ? u", giusta ma lenta: rispondere più in fretta"_s
                                               : u", giuste ma lente: rispondere più in fretta"_s));
    // Facts never asked are suggested only when no wrong or slow fact was chosen.
    if (parts.isEmpty())
        parts.append(factList(unasked.mid(0, kAtMost), spoken) + (unasked.size() == 1 ? u", mai chiesta"_s : u", mai chieste"_s));
    return u"Da esercitare questa settimana: "_s + parts.join(u"; poi "_s) + u'.';
}

QString childText(const ChildFigures &child, bool withHelp)
{
    QStringList parts;
    parts.append(u"%1 %2"_s.arg(child.games.size()).arg(child.games.size() == 1 ? u"partita"_s : u"partite"_s));
    QStringList marked;
    if (child.shortGames > 0)
        marked.append(u"%1 %2"_s.arg(child.shortGames).arg(child.shortGames == 1 ? u"breve"_s : u"brevi"_s));
    if (child.doubtfulDates > 0)
        marked.append(u"%1 con la data dubbia, fuori dal grafico e dalla settimana"_s.arg(child.doubtfulDates));
    // Must run while the game count is still the last part, since the brackets belong to it: "5
    // partite (2 brevi)".
    if (!marked.isEmpty())
        parts.last() += u" ("_s + marked.join(u", "_s) + u')';
    if (child.recentAccuracy)
        parts.append(recentAccuracyText(child));
    if (child.lastRight)
        parts.append(u"l'ultima completa con %1 esatte, precisione %2"_s.arg(*child.lastRight).arg(
            percentText(child.lastAccuracy.value_or(0))));
    // Without a full game there is no best to report, as best is raised only by full games.
    if (child.fullGames > 0)
        parts.append(u"la migliore con %1 esatte"_s.arg(child.best));
    parts.append(u"esatte %1, precisione %2"_s.arg(trendText(child.rightTrend), trendText(child.accuracyTrend)));
    parts.append(u"%1 tabelline fluenti su %2"_s.arg(child.grid.fluentCount()).arg(kFactCount));
    QString text = shownName(child.name) + u": "_s + parts.join(u"; "_s) + u'.';
    // withHelp lets a caller leave out the help sentence, for instance to show helpText
    // separately.
    if (withHelp && child.needsHelp())
        text += u' ' + helpText(child);
    return text;
}

} // namespace figures
