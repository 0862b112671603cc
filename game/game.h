#pragma once
// The game itself, without a window: the counters, the question on screen,
// the phase of its cycle, the clock, the record as stored, the player's name
// and the bound of the table. Every decision of a game is taken here, on the
// same texts the window then shows: each event is one call, whose answer the
// window renders; it only plays the cues, shows the boxes, runs the timer and
// ends the program.

#include "clock/countdown.h"
#include "platform/sound.h"
#include "history/gamerecord.h"
#include "quiz/question.h"
#include "records/recordstore.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace platform {
class RandomSource;
}

namespace game {

// The announcement of a new record: Exit's, and the end of the time's, which
// ends in a double quote.
inline constexpr char16_t kExitAnnouncement[] = u"Ok! Ho registrato il tuo record: C A M P I O N E";
inline constexpr char16_t kTimeUpAnnouncement[] = u"Ok! Ho registrato il tuo record: C A M P I O N E\"";

// Where a game stands in its cycle of questions.
enum class Phase {
    AwaitingAnswer, // a question waits for its answer: Enter evaluates the box
    Answered,       // its verdict is shown: Enter asks for the next question
    Over,           // an ending has begun: nothing is answered any more
};

// What one answer brought.
struct Verdict {
    bool right = false;
    QString message;     // the verdict as shown: "Esatto! Luca sei forte!", "Sbagliato!! 42"
    platform::Cue cue = platform::Cue::Wrong;
    bool turnsBlack = false; // a wrong answer turns the surface black
    QString spoken;      // the verdict for the ear, short: "Esatto!", "No, fa 42."
    // The counters as shown after it: right, wrong (changed only by a wrong
    // answer) and total; and the details for the ear (spokenDetails()).
    QString rightText;
    QString wrongText;
    QString totalText;
    QString details;
};

// What one tick of the one-second timer brought.
struct Tick {
    // The tick found "00:00:00": the game ends (end() with EndCause::TimeUp)
    // and the clock has not moved; the other fields are empty.
    bool timeUp = false;
    QString clockText; // "00:04:59"
    QString details;   // the details for the ear, with the time left (spokenDetails())
    std::optional<QString> warning; // due at the new display: one minute or ten seconds left
};

// The two ways a game ends.
enum class EndCause {
    TimeUp, // the tick that found "00:00:00"
    Exit,   // the Exit button
};

// What the ending asks of the window, in the order it asks it.
class EndingView {
public:
    virtual ~EndingView() = default;
    // A box with only an OK button; without a title it bears the application's.
    virtual void showBox(const QString &prompt, const std::optional<QString> &title) = 0;
    // The score for the ear, said at once over a screen reader.
    virtual void say(const QString &text) = 0;
    // No tick may start a second ending while the save or the history's
    // write waits for another program.
    virtual void stopClock() = 0;
    // The game as it ended, for the history of games.
    virtual void keep(const history::GameRecord &record) = 0;
};

class Game {
public:
    // The start of a load, before the name prompt: no answer counted yet.
    void resetCounters();

    void setPlayerName(const QString &name) { m_playerName = name; }
    const QString &playerName() const { return m_playerName; }
    // The greeting that follows the name prompt.
    QString greeting() const;

    // The rest of a load, once the name is known: the table's bound back to 6,
    // the clock at five minutes with a budget of 900 seconds, and the record
    // as the store read it.
    void load(const records::StoredRecord &stored);
    const records::StoredRecord &storedRecord() const { return m_stored; }

    // The bound the player asked for a new game. Nothing typed means 10, and
    // the notice returned says so; a bound too large for 16 bits is held at
    // the nearest end of the range. The reload that follows sets it back to
    // 6, and no rule reads it: every game asks the table of 6.
    std::optional<QString> chooseTableLimit(const QString &typed);
    qint16 tableLimit() const { return m_tableLimit; }
    const QString &tableLimitText() const { return m_tableLimitText; }

    // Where the cycle stands. A load and each new question await an answer;
    // an answer makes it Answered; an ending makes it Over for good.
    Phase phase() const { return m_phase; }

    // Draws the next question, which the answer is then checked against.
    const quiz::Question &nextQuestion(platform::RandomSource &random);
    const quiz::Question &question() const { return m_question; }
    QString firstFactorText() const;
    QString secondFactorText() const;
    // "6 per 7"
    QString spokenQuestion() const;

    // The typed answer checked against the question: one more right or wrong
    // answer. Only a question that awaits its answer takes one: a second
    // answer to it, or one after the ending began, is refused (nothing).
    std::optional<Verdict> answer(QStringView typed);
    qint16 rightCount() const { return m_rightCount; }
    qint16 wrongCount() const { return m_wrongCount; }
    // The three counters as shown; before the first answer they read "0",
    // as the design's captions do.
    QString rightText() const;
    QString wrongText() const;
    QString totalText() const;

    const countdown::Clock &clock() const { return m_clock; }
    // One second off the clock, unless the tick finds "00:00:00", which ends
    // the game instead of advancing it.
    Tick tick();
    // The goodbye box at the end of the time: its text, with the budget left.
    QString goodbyeText() const;

    // For the ear, on demand: the record as read at the load, the counters
    // and the time left now, as sentences.
    QString spokenDetails() const;
    // For the ear, at every ending: the three counters.
    QString spokenScore() const;

    // The ending, and the program's exit status, which the caller then ends
    // with. The time's end first says goodbye in a box titled "Data " and
    // today. Every ending then says the score; only right answers that beat
    // the record as stored at the load (its leading number against the score
    // as shown) stop the clock and go to the store. The game goes to the
    // history (once, see takeHistory) after the save, marked with whether it
    // stored a new record, or at once when there is nothing to save; a save
    // that fails hands it over too, before its RuntimeError goes on up. The
    // announcement of the cause is shown only for a record really written
    // (another copy may have stored a higher one meanwhile); a lock that
    // stayed taken is told in a box and ends with status 1.
    int end(EndCause cause, records::RecordStore &store, EndingView &view, const QString &today);

    // The history of this game: it starts at a load, once the name is known,
    // with a new id and no wrong answer yet.
    void startHistory(const QDateTime &startedAt);
    // What this game was, for the history, once per game: a second call, and
    // a new game or a closed window before any answer, give nothing.
    std::optional<history::GameRecord> takeHistory(history::Ending ending, bool newRecord);

private:
    Phase m_phase = Phase::AwaitingAnswer;
    qint16 m_rightCount = 0;
    qint16 m_wrongCount = 0;
    quiz::Question m_question;
    countdown::Clock m_clock;
    records::StoredRecord m_stored;
    QString m_playerName;
    qint16 m_tableLimit = 0;
    QString m_tableLimitText;
    history::GameRecord m_history;
    bool m_historyTaken = true; // until a load starts a game
};

} // namespace game
