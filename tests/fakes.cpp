/*
 * Answers the program's calls from values a test sets beforehand and logs what was asked, for the
 * test to read back. Scripted values are consumed in order, each fake with its own fallback when
 * they run out. questionDraws makes the values that ScriptedRandom then plays back, and
 * BreakableReferee forwards to a real referee until it is told to refuse.
 */
#include "fakes.h"

#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

QStringList ScriptedDialogs::prompts() const
{
    QStringList list;
    for (const Box &box : m_shown)
        list.append(box.prompt);
    return list;
}

int ScriptedDialogs::showMessageBox(const QString &prompt, int buttons, const QString &title)
{
    m_shown.push_back({Box::Kind::Message, prompt, title, buttons});
    // Runs once the box is recorded and before its answer is taken, so the callback can see this
    // box in shown() and still queue the answer for it.
    if (whileOpen)
        whileOpen();
    // Unscripted, a yes/no question that defaults to No gets No; other boxes get OK.
    if (m_messageAnswers.empty())
        return buttons == platform::kYesNoQuestionDefaultNo ? platform::kResultNo : platform::kResultOk;
    const int answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

QString ScriptedDialogs::showInputBox(const QString &prompt, const QString &title)
{
    m_shown.push_back({Box::Kind::Input, prompt, title, 0});
    if (whileOpen)
        whileOpen();
    if (m_inputAnswers.empty())
        return {};
    QString answer = m_inputAnswers.front();
    m_inputAnswers.pop_front();
    return answer;
}

void ScriptedRandom::setValues(std::vector<float> values)
{
    m_values = std::move(values);
    m_position = 0;
}

float ScriptedRandom::next()
{
    m_log += u'n';
    // The position keeps growing while the index stays on the last value: {0.2, 0.7} gives 0.2,
    // 0.7, 0.7. The list must hold at least one value.
    const float value = m_values[std::min(m_position, m_values.size() - 1)];
    ++m_position;
    return value;
}

// Tint 3, factor 4, percentile 50 give 3.5/15, 4.5/10 and 50.5/100; multiplied back and cut to
// whole numbers they are 3, 4 and 50 again, with room for float rounding.
std::vector<float> questionDraws(int stripeTint, int secondFactor, int percentile)
{
    // Each value sits in the middle of the step it stands for.
    return {(float(stripeTint) + 0.5f) / 15.0f, (float(secondFactor) + 0.5f) / 10.0f,
            (float(percentile) + 0.5f) / 100.0f};
}

records::StoredRecord FakeRecordStore::load()
{
    return stored;
}

records::SaveResult FakeRecordStore::save(const QString &scoreText, const QString &holderName)
{
    // Logged before the failure is thrown, so a failed save shows up in saved too.
    saved.append(scoreText + u'/' + holderName);
    if (failure)
        throw *failure;
    return answer;
}

QList<history::GameRecord> sampleGames(int count)
{
    const QStringList players{u"Anna"_s, u"Bruno"_s, u"D'Amico, \"Nico\""_s, u"Niccolò"_s};
    const QDateTime first(QDate(2026, 1, 7), QTime(9, 0), QTimeZone(3600));
    QList<history::GameRecord> games;
    for (int i = 0; i < count; ++i) {
        history::GameRecord game;
        game.id = history::machineTag() + u"-%1"_s.arg(i, 32, 10, QChar(u'0'));
        game.startedAt = first.addSecs(i * 47 * 60);
        game.player = players[i % players.size()];
        // All derived from i, so every run gives the same games: i = 3 has 21 % 5 = 1 wrong, 10 +
        // 39 % 30 = 19 right, 20 in total.
        game.wrong = (i * 7) % 5;
        game.right = 10 + (i * 13) % 30;
        game.total = game.right + game.wrong;
        game.ending = i % 3 == 0 ? history::Ending::TimeUp : history::Ending::Exit;
        // The typed text is the right product plus one, so it can't be right: factor 3 gets "19".
        for (int w = 0; w < game.wrong; ++w)
            game.wrongAnswers.append({(i + w * 3) % 10, QString::number(6 * ((i + w * 3) % 10) + 1)});
        games.append(game);
    }
    return games;
}

referee::Referee &BreakableReferee::wrapped()
{
    // Thrown before the wrapped referee is reached, so its game stays as it was and can go on once
    // mended.
    if (m_broken)
        throw referee::Refused(*m_broken);
    return m_wrapped;
}

records::StoredRecord BreakableReferee::begin(const QString &player)
{
    return wrapped().begin(player);
}

quiz::Question BreakableReferee::nextQuestion()
{
    return wrapped().nextQuestion();
}

referee::Judgement BreakableReferee::answer(QStringView typed)
{
    return wrapped().answer(typed);
}

void BreakableReferee::pause()
{
    wrapped().pause();
}

void BreakableReferee::resume()
{
    wrapped().resume();
}

referee::Outcome BreakableReferee::end(history::Ending how)
{
    return wrapped().end(how);
}
