/*
 * Judges single games, puts them in order and cleans the values a record brings. kindOf weighs the
 * answers and the length from durationMs; inOrder uses it to drop games with no answer and
 * dateMarkOf to put doubtful dates first. Stored counts and times go through answersCount and
 * answerTimeMs before they are compared or summed. The name functions stand apart: one gives the
 * key to compare, the other the text to show.
 */
#include "figures/games.h"

#include "figures/placed.h"
#include "referee/referee.h"

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace figures {

namespace {

// The referee's play time: no game lasts longer, no answer takes longer.
constexpr qint64 kPlayTimeMs = referee::kPlayTime.count();

} // namespace

GameKind kindOf(const history::GameRecord &game)
{
    const int answers = answersCount(game.total);
    if (answers == 0)
        return GameKind::NotAGame;
    if (answers < kFullGameAnswers)
        return GameKind::Short;
    const std::optional<qint64> lasted = durationMs(game);
    // An unknown length does not make a game short: with 10 answers and no known duration it is
    // still Full.
    if (lasted && *lasted < kFullGameMs)
        return GameKind::Short;
    return GameKind::Full;
}

QString gameKindText(GameKind kind)
{
    switch (kind) {
    case GameKind::NotAGame:
        return u"senza risposte"_s;
    case GameKind::Short:
        return u"breve"_s;
    case GameKind::Full:
        break;
    }
    return u"completa"_s;
}

std::optional<qint64> durationMs(const history::GameRecord &game)
{
    // Tested before the questions, so that a game with no question log still has a length when its
    // time ran out.
    if (game.ending == history::Ending::TimeUp)
        return kPlayTimeMs;
    if (game.questions.isEmpty())
        return std::nullopt;
    return std::accumulate(game.questions.cbegin(), game.questions.cend(), qint64(0),
                           [](qint64 sum, const history::AnsweredQuestion &q) { return sum + answerTimeMs(q.answerMs); });
}

DateMark dateMarkOf(const history::GameRecord &game, const QDate &today)
{
    // The reader's doubt wins even when the date itself looks plausible.
    if (game.clockDoubtful)
        return DateMark::ClockDoubtful;
    const QDate day = game.startedAt.date();
    if (!day.isValid() || day.year() < kFirstTrustedYear)
        return DateMark::TooEarly;
    // One day of grace: if today is the 10th, a game of the 11th is trusted and one of the 12th is
    // TooLate.
    if (day > today.addDays(1))
        return DateMark::TooLate;
    return DateMark::Trusted;
}

QString dateMarkText(DateMark mark)
{
    switch (mark) {
    case DateMark::Trusted:
        break;
    case DateMark::TooEarly:
        return u"data prima del %1"_s.arg(kFirstTrustedYear);
    case DateMark::TooLate:
        return u"data nel futuro"_s;
    case DateMark::ClockDoubtful:
        return u"orologio della macchina sbagliato"_s;
    }
    return {};
}

QList<history::GameRecord> inFiguresOrder(const QList<history::GameRecord> &games, const QDate &today)
{
    QList<history::GameRecord> ordered;
    for (const placed::Placed &p : placed::inOrder(placed::pointersTo(games), today))
        ordered.append(*p.game);
    return ordered;
}

namespace placed {

// The pointers lead into the caller's list, which must stay alive and unchanged as long as they,
// or a Placed made from them, are used.
QList<const history::GameRecord *> pointersTo(const QList<history::GameRecord> &games)
{
    QList<const history::GameRecord *> pointers;
    pointers.reserve(games.size());
    for (const history::GameRecord &game : games)
        pointers.append(&game);
    return pointers;
}

QList<Placed> inOrder(const QList<const history::GameRecord *> &games, const QDate &today)
{
    // Sorted on keys worked out once: a date's conversion costs more than
    // the comparison.
    struct Keyed {
        bool trusted;
        qint64 msecs;
        Placed placed;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(games.size()));
    for (const history::GameRecord *game : games) {
        if (kindOf(*game) == GameKind::NotAGame)
            continue;
        const DateMark mark = dateMarkOf(*game, today);
        keyed.push_back({mark == DateMark::Trusted, game->startedAt.toMSecsSinceEpoch(), {game, mark}});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        // When only one of the two is trusted, the other sorts first. Equal starts compare as
        // equal, and the stable sort keeps them as read.
        return a.trusted != b.trusted ? b.trusted : a.msecs < b.msecs;
    });
    QList<Placed> ordered;
    ordered.reserve(qsizetype(keyed.size()));
    for (const Keyed &k : keyed)
        ordered.append(k.placed);
    return ordered;
}

} // namespace placed

// Spaces inside the name go too, so "An na" gives "anna"; a name of spaces alone gives an empty
// key.
QString childKey(const QString &typed)
{
    QString key;
    key.reserve(typed.size());
    for (const QChar c : typed) {
        if (!c.isSpace())
            key.append(c);
    }
    // The same letters typed composed or not ("ë", "e" and its diaeresis)
    // look the same, and are.
    return key.normalized(QString::NormalizationForm_C).toCaseFolded();
}

QString shownName(const QString &typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return u"(senza nome)"_s;
    // A name of 60 stays whole; one of 61 keeps 59 and the ellipsis, 60 again.
    if (name.size() <= kLongestShownName)
        return name;
    return name.left(kLongestShownName - 1) + u'…';
}

qint64 answerTimeMs(qint64 stored)
{
    return std::clamp<qint64>(stored, 0, kPlayTimeMs);
}

int answersCount(int stored)
{
    return std::clamp(stored, 0, kMostAnswers);
}

std::optional<int> accuracyPercent(int right, int answers)
{
    if (answers <= 0)
        return std::nullopt;
    right = std::clamp(right, 0, answers);
    // Half up in whole numbers: 1 of 8 is (200 + 8) / 16 = 13, for 12.5%. The 64-bit products keep
    // large counts from overflowing.
    return int((qint64(right) * 200 + answers) / (qint64(answers) * 2));
}

} // namespace figures
