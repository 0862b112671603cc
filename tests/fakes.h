#pragma once
// Stand-ins for what a person or the system supplies, for the tests only.

#include "platform/dialogs.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/numbers.h"
#include "platform/sound.h"
#include "platform/speechdispatcher.h"
#include "history/historywriter.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"
#include "referee/desk.h"
#include "referee/referee.h"

#include <QFile>

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Answers boxes from a script and records every box shown.
class ScriptedDialogs final : public platform::Dialogs {
public:
    struct Box {
        enum class Kind { Message, Input } kind;
        QString prompt;
        QString title;
        int buttons = 0;
    };

    // Answers for the next boxes, in order; a box with no scripted answer
    // gets OK (message) or an empty text (input).
    void answerMessage(int result) { m_messageAnswers.push_back(result); }
    void answerInput(const QString &text) { m_inputAnswers.push_back(text); }
    // Runs while a box is "open", for tests of what happens meanwhile.
    std::function<void()> whileOpen;

    const std::vector<Box> &shown() const { return m_shown; }
    QStringList prompts() const;
    void clear() { m_shown.clear(); }

protected:
    int showMessageBox(const QString &prompt, int buttons, const QString &title) override;
    QString showInputBox(const QString &prompt, const QString &title) override;

private:
    std::deque<int> m_messageAnswers;
    std::deque<QString> m_inputAnswers;
    std::vector<Box> m_shown;
};

// Plays back a fixed list of values (then repeats the last) and logs the
// order of draws and reseeds as "n" and "r".
class ScriptedRandom final : public platform::RandomSource {
public:
    explicit ScriptedRandom(std::vector<float> values = {0.5f}) : m_values(std::move(values)) {}
    void setValues(std::vector<float> values);
    float next() override;
    void reseed() override { m_log += u'r'; }
    const QString &log() const { return m_log; }

private:
    std::vector<float> m_values;
    std::size_t m_position = 0;
    QString m_log;
};

// The values that make the next question 6 x secondFactor with the given tint.
std::vector<float> questionDraws(int stripeTint, int secondFactor, int percentile = 50);

class RecordingSound final : public platform::SoundPlayer {
public:
    void play(platform::Cue cue) override { played.push_back(cue); }
    std::vector<platform::Cue> played;
};

// Urgent speech that a test reads back; answers says whether a server took it.
class RecordingSpeech final : public platform::UrgentSpeech {
public:
    bool say(const QString &text) override
    {
        said.append(text);
        return answers;
    }
    QStringList said;
    bool answers = true;
};

class RecordingTerminator final : public platform::Terminator {
public:
    void terminate(int status) override { statuses.push_back(status); }
    std::vector<int> statuses;
};

using records::FixedRecordDirectory;

// A record held in memory: a test sets what load gives and what save answers,
// and reads back what the window asked to store.
class FakeRecordStore final : public records::RecordStore {
public:
    records::StoredRecord load() override;
    records::SaveResult save(const QString &scoreText, const QString &holderName) override;
    bool reachable() override { return !away; }

    records::StoredRecord stored;
    bool away = false; // a lab folder gone: reachable() says so
    records::SaveResult answer = records::SaveResult::Saved;
    std::optional<platform::RuntimeError> failure; // thrown by save instead of answering
    QStringList saved;                             // "score/name" for each save asked
};

// count games of four players (accents and quotes in their names), about
// three-quarters of an hour apart from 7 January 2026, with wrong answers.
QList<history::GameRecord> sampleGames(int count);

// Keeps the games handed to the history in memory.
class RecordingHistory final : public history::HistoryWriter {
public:
    void keep(const history::GameRecord &game) noexcept override { kept.push_back(game); }
    std::vector<history::GameRecord> kept;
};

// The referee's monotonic clock, moved only by the test.
class ManualClock final : public referee::MonotonicClock {
public:
    referee::Instant now() const override { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now += by; }

private:
    referee::Instant m_now{std::chrono::hours(1)};
};

// The referee wrapped, until a test breaks it: from then on it refuses every
// call, as a service that went away does, until the test mends it (nothing).
class BreakableReferee final : public referee::Referee {
public:
    explicit BreakableReferee(referee::Referee &wrapped) : m_wrapped(wrapped) {}
    void breakWith(std::optional<referee::Refusal> why) { m_broken = why; }

    records::StoredRecord begin(const QString &player) override;
    quiz::Question nextQuestion() override;
    referee::Judgement answer(QStringView typed) override;
    void pause() override;
    void resume() override;
    referee::Outcome end(history::Ending how) override;

private:
    // Throws the refusal of a broken referee; else the wrapped one answers.
    referee::Referee &wrapped();

    referee::Referee &m_wrapped;
    std::optional<referee::Refusal> m_broken;
};
