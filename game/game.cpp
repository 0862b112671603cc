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

// Load raises the clock's budget by this many seconds.
constexpr qint16 kLoadBudget = 900;

// The first load's bound of the table, and the one a new game offers when nothing is typed.
constexpr qint16 kLoadTableLimit = 6;
constexpr char16_t kDefaultTableLimit[] = u"10";

qint16 boundOf(const QString &text)
{
    const double value = platform::leadingNumericValue(text);
    if (!(value > std::numeric_limits<qint16>::min()))
        return std::numeric_limits<qint16>::min();
    return platform::integerPart16(std::min(value, double(std::numeric_limits<qint16>::max())));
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

void Game::load(const records::StoredRecord &stored)
{
    m_tableLimitText = platform::decimalText(kLoadTableLimit);
    m_tableLimit = platform::integerPart16(platform::leadingNumericValue(m_tableLimitText));
    const countdown::Clock clock = countdown::Clock::atStart();
    m_clock = clock.withBudget(platform::add16(clock.seconds(), kLoadBudget));
    m_stored = stored;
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

const quiz::Question &Game::nextQuestion(platform::RandomSource &random)
{
    m_question = quiz::drawQuestion(random);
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

Verdict Game::answer(QStringView typed)
{
    Verdict verdict;
    verdict.right = quiz::isRightAnswer(typed, m_question.expectedProduct);
    const QString product = platform::formatNumber(m_question.expectedProduct, u"####0");
    if (verdict.right) {
        m_rightCount = platform::add16(m_rightCount, 1);
        verdict.message = u"Esatto! "_s + m_playerName + u" sei forte!"_s;
        verdict.cue = QString::fromUtf16(quiz::kRightCue);
    } else {
        m_wrongCount = platform::add16(m_wrongCount, 1);
        m_history.wrongAnswers.append({m_question.secondFactor, typed.toString()});
        verdict.message = u"Sbagliato!! "_s + product;
        verdict.cue = QString::fromUtf16(quiz::kWrongCue);
        verdict.turnsBlack = true;
    }
    verdict.spoken = verdict.right ? spoken::rightVerdict() : spoken::wrongVerdict(product);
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
    return platform::formatNumber(platform::add16(m_wrongCount, m_rightCount), u"####0");
}

std::optional<QString> Game::tick()
{
    m_clock = m_clock.advanced();
    return countdown::warningFor(m_clock.text());
}

QString Game::goodbyeText() const
{
    return u"Ciao a presto. Ore "_s + platform::decimalText(m_clock.secondsLeft());
}

QString Game::goodbyeTitle(const QString &today)
{
    return u"Data "_s + today;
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

bool Game::beatsRecord() const
{
    return records::beatsRecord(m_stored.score, rightText());
}

Ending Game::endingAfter(records::SaveResult saved, const QString &announcement)
{
    switch (saved) {
    case records::SaveResult::Saved:
        return {announcement, 0};
    case records::SaveResult::Kept:
        break;
    case records::SaveResult::Busy:
        return {QString::fromUtf16(records::kRecordBusyMessage), 1};
    }
    return {};
}

void Game::startHistory(const QDateTime &startedAt)
{
    m_history = {};
    m_history.id = history::newGameId();
    m_history.startedAt = startedAt;
    m_historyTaken = false;
}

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
