#pragma once
// What one window's game asks of its referee. The referee poses each
// question, judges each answer, keeps the game's time on its own monotonic
// clock and at the end decides the record check and the save from its own
// count, and keeps the game in the history from its own log. The window only
// shows what it decided: nothing the window says can raise a count.
//
// Calling sequence, for each game of a window:
//
//   begin(player)        the record as stored now; the game is begun
//   nextQuestion()       a question to show; the first starts the game's time
//   answer(typed)        the verdict on the question shown, once per question
//   pause(), resume()    around a box that holds the window's clock
//   end(how)             the record check, the save and the history, once
//
// and begin() again for the next game. A call the referee refuses throws
// Refused; a record file that cannot be read or written throws
// platform::RuntimeError (File), as the store in the game's process would.

#include "history/gamerecord.h"
#include "quiz/question.h"
#include "records/recordstore.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace referee {

// How long a game is played: the clock shows five minutes down to its last
// second, "00:00:00", and the tick that finds that ends the game; and how much
// later an answer still counts, for the time it takes to travel.
inline constexpr std::chrono::milliseconds kPlayTime{301'000};
inline constexpr std::chrono::milliseconds kGrace{1'000};

// What the answer box can hold, and so the longest answer judged.
inline constexpr qsizetype kLongestAnswer = 4;
// What the name box can give: a line of at most this many characters.
inline constexpr qsizetype kLongestName = 32767;

enum class Refusal {
    NoGame,         // no game begun, or its end is past: it was not watched from its first question
    NotAwaiting,    // no question waits for an answer: a second answer to one question
    TimeOver,       // the game's time and its second of grace are over
    Paused,         // the game's clock is held by a box
    Malformed,      // a text the box could not hold: too long, or with control characters
    BadName,        // a name the name box would not give
    Full,           // the counters are at their 16-bit limit
    TooManyGames,   // this account has the most games in progress already
    Unreachable,    // the referee's service cannot be reached
    Broken,         // the referee went away, or said what no referee says
};

// A sentence in Italian that tells a child or a teacher what happened.
QString refusalText(Refusal why);

class Refused : public std::runtime_error {
public:
    explicit Refused(Refusal why);
    Refusal why() const { return m_why; }
    QString text() const { return refusalText(m_why); }

private:
    Refusal m_why;
};

// The referee's decision on one answer, and the counters after it.
struct Judgement {
    bool right = false;
    qint16 rightCount = 0;
    qint16 wrongCount = 0;
};

// The referee's decision at the end of a game.
struct Outcome {
    qint16 rightCount = 0;
    qint16 wrongCount = 0;
    // The right answers beat the record read at begin, so the store was
    // asked; saved then says what it answered.
    bool recordBeaten = false;
    records::SaveResult saved = records::SaveResult::Kept;
};

class Referee {
public:
    virtual ~Referee() = default;
    virtual records::StoredRecord begin(const QString &player) = 0;
    virtual quiz::Question nextQuestion() = 0;
    virtual Judgement answer(QStringView typed) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual Outcome end(history::Ending how) = 0;
};

// Whether a name is one the name box gives: a single line of at most
// kLongestName characters, valid text with no control character.
bool isNameTheBoxGives(QStringView name);

// Whether an answer is one the answer box can hold: at most kLongestAnswer
// characters, valid text with no control character. A paste passes the key
// filter, so letters and signs are answers too (judged wrong).
bool isAnswerTheBoxHolds(QStringView typed);

} // namespace referee
