/*
 * Runs a game from load to end: it draws questions, judges and counts answers, steps the clock and
 * settles the record and the history. The phase guards the answers: nextQuestion opens a question,
 * answer closes it, and end shuts the game until load is called again. Results go back as values
 * holding ready-made texts, and only end drives a view and a store. The right count doubles as the
 * score that is compared with the stored record.
 */
#include "game/game.h"

#include "platform/runtime.h"
#include "quiz/answer.h"
#include "quiz/spoken.h"
#include "records/recordcheck.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace game {

namespace {

// Load sets the clock's budget to its seconds (0 at the start) and this many.
constexpr qint16 kLoadBudget = 900;

// The first load's bound of the table, and the one a new game offers when nothing is typed.
constexpr qint16 kLoadTableLimit = 6;
constexpr char16_t kDefaultTableLimit[] = u"10";

// Turns typed text into a bound without overflowing: values are clamped before the 16-bit
// conversion, so "99999" gives 32767 and "-99999" gives -32768.
qint16 boundOf(const QString &text)
{
    const double value = platform::leadingNumericValue(text);
    // Written as a negated comparison so that a NaN would also take this branch and never reach
    // the conversion.
    if (!(value > std::numeric_limits<qint16>::min()))
        return std::numeric_limits<qint16>::min();
    return platform::integerPart16(std::min(value, double(std::numeric_limits<qint16>::max())));
}

} // namespace

// Neither load nor startHistory touches these counters, so a new game needs this call as well, or
// the old counts flow into its score and history.
void Game::resetCounters()
{
    m_rightCount = 0;
    m_wrongCount = 0;
}

QString Game::greeting() const
{
    return u" "_s + m_playerName + u" vediamo se sei un vero campione  "_s;
}

void Game::load(const records::StoredRecord &stored)
{
    m_tableLimitText = platform::decimalText(kLoadTableLimit);
    m_tableLimit = platform::integerPart16(platform::leadingNumericValue(m_tableLimitText));
    const countdown::Clock clock = countdown::Clock::atStart();
    m_clock = clock.withBudget(platform::add16(clock.seconds(), kLoadBudget));
    m_stored = stored;
    m_phase = Phase::AwaitingAnswer;
}

std::optional<QString> Game::chooseTableLimit(const QString &typed)
{
    std::optional<QString> notice;
    m_tableLimitText = typed;
    // Only a truly empty text gets the default and the notice; blanks or words go to boundOf as
    // typed.
    if (typed.isEmpty()) {
        notice = u" "_s + m_playerName + u" siccome non hai scelto arriviamo fino al 10."_s;
        m_tableLimitText = QString::fromUtf16(kDefaultTableLimit);
    }
    m_tableLimit = boundOf(m_tableLimitText);
    return notice;
}

const quiz::Question &Game::nextQuestion(platform::RandomSource &random)
{
    m_question = quiz::drawQuestion(random);
    // A question drawn after the end does not reopen the game: the phase stays Over and answer
    // keeps returning nothing.
    if (m_phase != Phase::Over)
        m_phase = Phase::AwaitingAnswer;
    return m_question;
}

QString Game::firstFactorText() const
{
    return platform::formatNumber(quiz::kFirstFactor, u"#0");
}

QString Game::secondFactorText() const
{
    return platform::formatNumber(m_question.secondFactor, u"#0");
}

QString Game::spokenQuestion() const
{
    return spoken::question(firstFactorText(), secondFactorText());
}

std::optional<Verdict> Game::answer(QStringView typed)
{
    // One answer per question: a second one, or one given after the end, returns nothing and
    // leaves the counters alone.
    if (m_phase != Phase::AwaitingAnswer)
        return std::nullopt;
    m_phase = Phase::Answered;
    Verdict verdict;
    verdict.right = quiz::isRightAnswer(typed, m_question.expectedProduct);
    const QString product = platform::formatNumber(m_question.expectedProduct, u"####0");
    if (verdict.right) {
        m_rightCount = platform::add16(m_rightCount, 1);
        verdict.message = u"Esatto! "_s + m_playerName + u" sei forte!"_s;
        verdict.cue = platform::Cue::Right;
    } else {
        m_wrongCount = platform::add16(m_wrongCount, 1);
        // The typed text is copied because the history outlives the caller's view.
        m_history.wrongAnswers.append({m_question.secondFactor, typed.toString()});
        verdict.message = u"Sbagliato!! "_s + product;
        verdict.cue = platform::Cue::Wrong;
        verdict.turnsBlack = true;
    }
    verdict.spoken = verdict.right ? spoken::rightVerdict() : spoken::wrongVerdict(product);
    // Read after the counters were raised, so the verdict shows its own answer: with 3 right and 1
    // wrong, a right answer gives 4, 1 and 5.
    verdict.rightText = rightText();
    verdict.wrongText = wrongText();
    verdict.totalText = totalText();
    verdict.details = spokenDetails();
    return verdict;
}

QString Game::rightText() const
{
    return platform::formatNumber(m_rightCount, u"####0");
}

QString Game::wrongText() const
{
    return platform::formatNumber(m_wrongCount, u"###0");
}

QString Game::totalText() const
{
    // The sum is range-checked too: 20000 right and 20000 wrong each fit, but their total raises a
    // RuntimeError.
    return platform::formatNumber(platform::add16(m_wrongCount, m_rightCount), u"####0");
}

Tick Game::tick()
{
    // Tested before advancing, so 00:00:00 stays on display for one tick. From 00:05:00, tick 300
    // shows zero and tick 301 reports time up, leaving the clock and its budget unchanged.
    if (m_clock.isUp())
        return {.timeUp = true, .clockText = {}, .details = {}, .warning = {}};
    m_clock = m_clock.advanced();
    const QString text = m_clock.text();
    return {.clockText = text, .details = spokenDetails(), .warning = countdown::warningFor(text)};
}

QString Game::goodbyeText() const
{
    // The budget starts at 900 and loses one per tick, so a game that runs out of time shows 600
    // here.
    return u"Ciao a presto. Ore "_s + platform::decimalText(m_clock.secondsLeft());
}

QString Game::spokenDetails() const
{
    return spoken::sentences(
        {spoken::record(m_stored.score, m_stored.holder), spokenScore(), m_clock.spokenTimeLeft()});
}

QString Game::spokenScore() const
{
    return spoken::counters(rightText(), wrongText(), totalText());
}

// Returns 1 only when the store is busy, otherwise 0; a RuntimeError from the save passes on to
// the caller.
int Game::end(EndCause cause, records::RecordStore &store, EndingView &view, const QString &today)
{
    // Set before any call to the view, so an answer arriving during one of them is refused.
    m_phase = Phase::Over;
    if (cause == EndCause::TimeUp)
        view.showBox(goodbyeText(), u"Data "_s + today);
    view.say(spokenScore());
    const history::Ending how = cause == EndCause::TimeUp ? history::Ending::TimeUp : history::Ending::Exit;
    const auto keepHistory = [&](bool newRecord) {
        if (const std::optional<history::GameRecord> record = takeHistory(how, newRecord))
            view.keep(*record);
    };
    // The game is over: no tick may start a second end while the history
    // write or the save waits for another program.
    view.stopClock();
    if (!records::beatsRecord(m_stored.score, rightText())) {
        keepHistory(false);
        return 0;
    }
    records::SaveResult saved{};
    try {
        saved = store.save(rightText(), m_playerName);
    } catch (const platform::RuntimeError &) {
        // The game is kept in the history, without a new record, before the error leaves this
        // method.
        keepHistory(false);
        throw;
    }
    // Kept only after the save, since just its result tells whether the record was really
    // replaced.
    keepHistory(saved == records::SaveResult::Saved);
    switch (saved) {
    case records::SaveResult::Saved:
        view.showBox(QString::fromUtf16(cause == EndCause::TimeUp ? kTimeUpAnnouncement : kExitAnnouncement),
                     std::nullopt);
        return 0;
    // The stored record stands, so the game ends without an announcement, like one that did not
    // beat it.
    case records::SaveResult::Kept:
        break;
    case records::SaveResult::Busy:
        view.showBox(QString::fromUtf16(records::kRecordBusyMessage), std::nullopt);
        return 1;
    }
    return 0;
}

void Game::startHistory(const QDateTime &startedAt)
{
    m_history = {};
    m_history.id = history::newGameId();
    m_history.startedAt = startedAt;
    m_historyTaken = false;
}

// Hands out the history at most once per startHistory, so two endings of one game cannot store it
// twice. A new game or a closed window with no answers yields nothing and leaves the history
// available; time up and exit count even at zero answers.
std::optional<history::GameRecord> Game::takeHistory(history::Ending ending, bool newRecord)
{
    const bool answered = m_rightCount + m_wrongCount > 0;
    const bool endsWithoutAnswers = ending == history::Ending::NewGame || ending == history::Ending::WindowClosed;
    if (m_historyTaken || (endsWithoutAnswers && !answered))
        return std::nullopt;
    m_historyTaken = true;
    history::GameRecord record = m_history;
    record.player = m_playerName;
    record.right = m_rightCount;
    record.wrong = m_wrongCount;
    record.total = m_rightCount + m_wrongCount;
    record.ending = ending;
    record.newRecord = newRecord;
    return record;
}

} // namespace game
