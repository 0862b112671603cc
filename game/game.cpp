/*
 * Turns the referee's decisions into the texts, cues and box requests a window renders. Control
 * runs from choosePlayerName and load through a cycle of nextQuestion and answer, while tick moves
 * the clock on, and finishes in end or leave. The phase gates the cycle, and a separate flag says
 * whether the referee holds a game that has begun. A time-over refusal from the referee becomes an
 * ordinary result with the clock run down; most other refusals are thrown on to the caller.
 */
#include "game/game.h"

#include "platform/numbers.h"
#include "quiz/spoken.h"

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

// Clamps before converting, because integerPart16 raises Overflow outside 16 bits: "40000" gives
// 32767, "-40000" gives -32768 and "7.9" gives 7.
qint16 boundOf(const QString &text)
{
    const double value = platform::leadingNumericValue(text);
    // Written as a negated comparison so that a NaN would also take this branch and never reach
    // the conversion.
    if (!(value > std::numeric_limits<qint16>::min()))
        return std::numeric_limits<qint16>::min();
    return platform::integerPart16(std::min(value, double(std::numeric_limits<qint16>::max())));
}

// Whether the referee refused because the game's time is over, which the
// game takes for the time's end; any other refusal goes on up.
bool isTimeOver(const referee::Refused &refused)
{
    return refused.why() == referee::Refusal::TimeOver;
}

} // namespace

void Game::resetCounters()
{
    m_rightCount = 0;
    m_wrongCount = 0;
}

QString Game::greeting() const
{
    return u" "_s + m_playerName + u" vediamo se sei un vero campione  "_s;
}

// The check comes before the assignment, so a refused name leaves the previous one in place.
std::optional<QString> Game::choosePlayerName(const QString &typed)
{
    if (!referee::isNameTheBoxGives(typed))
        return referee::refusalText(referee::Refusal::BadName);
    m_playerName = typed;
    return std::nullopt;
}

std::optional<QString> Game::load()
{
    try {
        m_stored = m_referee.begin(m_playerName);
    } catch (const referee::Refused &refused) {
        // Only a bad name can be mended by prompting again, so its text is returned; any other
        // refusal goes up. Either way nothing below has run, and the earlier state stands.
        if (refused.why() != referee::Refusal::BadName)
            throw;
        return refused.text();
    }
    // Set only once begin has returned, since pause, resume and leave take it as leave to call the
    // referee.
    m_begun = true;
    m_tableLimitText = platform::decimalText(kLoadTableLimit);
    m_tableLimit = platform::integerPart16(platform::leadingNumericValue(m_tableLimitText));
    const countdown::Clock clock = countdown::Clock::atStart();
    m_clock = clock.withBudget(platform::add16(clock.seconds(), kLoadBudget));
    m_phase = Phase::AwaitingAnswer;
    // Keeps spokenNow silent until nextQuestion succeeds, as m_question may still hold the last
    // game's question.
    m_posed = false;
    return std::nullopt;
}

std::optional<QString> Game::chooseTableLimit(const QString &typed)
{
    std::optional<QString> notice;
    m_tableLimitText = typed;
    if (typed.isEmpty()) {
        notice = u" "_s + m_playerName + u" siccome non hai scelto arriviamo fino al 10."_s;
        m_tableLimitText = QString::fromUtf16(kDefaultTableLimit);
    }
    m_tableLimit = boundOf(m_tableLimitText);
    return notice;
}

Posed Game::nextQuestion()
{
    if (m_phase == Phase::Over)
        return Posed::Nothing;
    try {
        m_question = m_referee.nextQuestion();
    } catch (const referee::Refused &refused) {
        if (!isTimeOver(refused))
            throw;
        // The phase stays as it was here; it is end that sets it to Over.
        runOutClock();
        return Posed::TimeUp;
    }
    m_phase = Phase::AwaitingAnswer;
    m_posed = true;
    return Posed::Question;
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

std::optional<QString> Game::spokenNow() const
{
    if (!m_posed)
        return std::nullopt;
    switch (m_phase) {
    case Phase::AwaitingAnswer:
        return spokenQuestion();
    case Phase::Answered:
        return m_spokenVerdict;
    case Phase::Over:
        break;
    }
    return std::nullopt;
}

std::optional<Verdict> Game::answer(QStringView typed)
{
    if (m_phase != Phase::AwaitingAnswer)
        return std::nullopt;
    referee::Judgement judgement;
    try {
        judgement = m_referee.answer(typed);
    } catch (const referee::Refused &refused) {
        if (!isTimeOver(refused))
            throw;
        runOutClock();
        Verdict timeUp;
        timeUp.timeUp = true;
        return timeUp;
    }
    // Moved on only after the referee has judged, so an answer whose call throws leaves the
    // question open.
    m_phase = Phase::Answered;
    // Copied from the referee, not incremented here, so the counts shown cannot drift from the
    // ones it checks the record with. The texts below read these members and must come after.
    m_rightCount = judgement.rightCount;
    m_wrongCount = judgement.wrongCount;
    Verdict verdict;
    verdict.right = judgement.right;
    const QString product = platform::formatNumber(m_question.expectedProduct, u"####0");
    if (verdict.right) {
        verdict.message = u"Esatto! "_s + m_playerName + u" sei forte!"_s;
        verdict.cue = platform::Cue::Right;
    } else {
        verdict.message = u"Sbagliato!! "_s + product;
        verdict.cue = platform::Cue::Wrong;
        verdict.turnsBlack = true;
    }
    verdict.spoken = verdict.right ? spoken::rightVerdict() : spoken::wrongVerdict(product);
    // Kept for spokenNow, which repeats it while the phase is Answered.
    m_spokenVerdict = verdict.spoken;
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
    // The sum is checked: 20000 right and 20000 wrong would raise Overflow instead of wrapping
    // round.
    return platform::formatNumber(platform::add16(m_wrongCount, m_rightCount), u"####0");
}

void Game::pause()
{
    if (m_begun)
        m_referee.pause();
}

void Game::resume()
{
    if (m_begun)
        m_referee.resume();
}

Tick Game::tick()
{
    // Tested before advancing, so "00:00:00" stays on display for one tick and the next one
    // reports the end.
    if (m_clock.isUp())
        return {.timeUp = true, .clockText = {}, .details = {}, .warning = {}, .repeated = {}};
    m_clock = m_clock.advanced();
    const QString text = m_clock.text();
    Tick tick{.clockText = text, .details = spokenDetails(), .warning = countdown::warningFor(text), .repeated = {}};
    if (tick.warning)
        tick.repeated = spokenNow();
    return tick;
}

void Game::runOutClock()
{
    // Stepping leaves the clock, budget included, where the ticks would have brought it, and
    // goodbyeText reads that budget.
    while (!m_clock.isUp())
        m_clock = m_clock.advanced();
}

QString Game::goodbyeText() const
{
    return u"Ciao a presto. Ore "_s + platform::decimalText(m_clock.budget());
}

QString Game::spokenDetails() const
{
    // The record is the one read at load, so it stays the same throughout the game.
    return spoken::sentences(
        {spoken::record(m_stored.score, m_stored.holder), spokenScore(), m_clock.spokenTimeLeft()});
}

QString Game::spokenScore() const
{
    return spoken::counters(rightText(), wrongText(), totalText());
}

int Game::end(EndCause cause, EndingView &view, const QString &today)
{
    // Set before any box opens, so that an answer or a request for a question arriving meanwhile
    // gets nothing.
    m_phase = Phase::Over;
    if (cause == EndCause::TimeUp)
        view.showBox(goodbyeText(), u"Data "_s + today);
    view.say(spokenScore());
    // The game is over: no tick may start a second end while the referee
    // saves or keeps the game.
    view.stopClock();
    // Cleared before the call, so that even if the save throws, a later leave does not end the
    // same game twice.
    m_begun = false;
    const referee::Outcome outcome =
        m_referee.end(cause == EndCause::TimeUp ? history::Ending::TimeUp : history::Ending::Exit);
    // Tested before recordBeaten, so the player hears that the shared record is away even when no
    // record was beaten.
    if (outcome.saved == records::SaveResult::Away) {
        view.showBox(QString::fromUtf16(records::kSharedRecordAwayMessage), std::nullopt);
        return 0;
    }
    if (!outcome.recordBeaten)
        return 0;
    switch (outcome.saved) {
    case records::SaveResult::Saved:
        view.showBox(QString::fromUtf16(cause == EndCause::TimeUp ? kTimeUpAnnouncement : kExitAnnouncement),
                     std::nullopt);
        return 0;
    case records::SaveResult::Kept:
    case records::SaveResult::Away:
        break;
    case records::SaveResult::Busy:
        view.showBox(QString::fromUtf16(records::kRecordBusyMessage), std::nullopt);
        return 1;
    }
    return 0;
}

void Game::leave(history::Ending how, EndingView &view)
{
    // Makes a window closed after end, or before any load, harmless: the referee is not called.
    if (!m_begun)
        return;
    if (how == history::Ending::NewGame)
        view.say(spokenScore());
    m_phase = Phase::Over;
    m_begun = false;
    m_referee.end(how);
}

} // namespace game
