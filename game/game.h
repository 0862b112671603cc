#pragma once
// The game itself, without a window: the counters, the question on screen,
// the phase of its cycle, the clock, the record as stored, the player's name
// and the bound of the table, as its referee (referee/referee.h) decided
// them. The referee poses each question, judges each answer, keeps the
// record and the history; the game tells its decisions in the texts the
// window then shows: each event is one call, whose answer the window
// renders; it only plays the cues, shows the boxes, runs the timer and ends
// the program.

#include "clock/countdown.h"
#include "history/gamerecord.h"
#include "platform/sound.h"
#include "quiz/question.h"
#include "records/recordstore.h"
#include "referee/referee.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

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
    // The referee found the game's time over: nothing was counted, the
    // other fields are empty, the clock has run out to "00:00:00", and the
    // game ends as the time's end does (end() with EndCause::TimeUp).
    bool timeUp = false;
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
    // Said again after the warning: the question or the verdict on screen,
    // which the warning may have cut short (a reader's speech is not known
    // to the game, only what it was given to say).
    std::optional<QString> repeated;
};

// What asking for the next question brought.
enum class Posed {
    Question, // the referee's question, now the one on screen
    TimeUp,   // the referee found the game's time over: the clock has run out, and the game ends as the time's end does
    Nothing,  // an ending has begun: no question any more
};

// The endings with a record check; a new game and a closed window, the
// other two of history::Ending, leave the game with none (Game::leave).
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
    // No tick may start a second ending while the referee saves the record
    // or keeps the game, which may wait for another program.
    virtual void stopClock() = 0;
};

class Game {
public:
    // The referee must outlive the game.
    explicit Game(referee::Referee &referee) : m_referee(referee) {}

    // The start of a load, before the name prompt: no answer counted yet.
    void resetCounters();

    // The name typed at the prompt. A name the referee would refuse (a line
    // break, a control character, more than the name box gives) is not
    // taken: the text that says so, for a box before the prompt comes again.
    std::optional<QString> choosePlayerName(const QString &typed);
    const QString &playerName() const { return m_playerName; }
    // The greeting that follows the name prompt.
    QString greeting() const;

    // The rest of a load, once the name is taken: the referee begins the
    // game and gives the record as stored now; the table's bound goes back
    // to 6, the clock to five minutes with a budget of 900 seconds. A name
    // the referee refuses all the same is not begun: its text, as
    // choosePlayerName gives it.
    std::optional<QString> load();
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

    // The referee's next question, which it then judges the answer against.
    Posed nextQuestion();
    const quiz::Question &question() const { return m_question; }
    QString firstFactorText() const;
    QString secondFactorText() const;
    // "6 per 7"
    QString spokenQuestion() const;
    // What the ear hears of the cycle as it stands, when the player comes
    // back to the game from a box or the menu: the question awaiting its
    // answer, or the verdict shown; nothing before the load's first
    // question (the last game's would be stale) or once an ending has begun.
    std::optional<QString> spokenNow() const;

    // The typed answer, judged by the referee: one more right or wrong
    // answer, the counters as it counts them. Only a question that awaits
    // its answer takes one: a second answer to it, or one after the ending
    // began, is refused (nothing).
    std::optional<Verdict> answer(QStringView typed);
    qint16 rightCount() const { return m_rightCount; }
    qint16 wrongCount() const { return m_wrongCount; }
    // The three counters as shown; before the first answer they read "0",
    // as the design's captions do.
    QString rightText() const;
    QString wrongText() const;
    QString totalText() const;

    // A box opens over the game in play, and the window's clock waits for
    // it (FormTimer drops its ticks): the referee's clock waits too, until
    // the box has closed.
    void pause();
    void resume();

    const countdown::Clock &clock() const { return m_clock; }
    // One second off the clock, unless the tick finds "00:00:00", which ends
    // the game instead of advancing it.
    Tick tick();
    // The goodbye box at the end of the time: its text, with the budget left.
    QString goodbyeText() const;

    // For the ear, on demand: the record as read at the load, the counters
    // and the time left now, as sentences.
    QString spokenDetails() const;
    // For the ear, at every ending but a closed window's: the three counters.
    QString spokenScore() const;

    // The ending, and the program's exit status, which the caller then ends
    // with. The time's end first says goodbye in a box titled "Data " and
    // today. Either cause then says the score and stops the clock before
    // the referee is asked: it checks the record with its own count, saves
    // a record beaten and keeps the game in the history (a save that fails
    // throws its RuntimeError on up, the game kept). Its outcome decides the last
    // box: the cause's announcement for a record really written, none when
    // another copy kept a higher one meanwhile or none was beaten, the busy
    // box and status 1 when the lock stayed taken.
    int end(EndCause cause, EndingView &view, const QString &today);
    // The game left with no record check: a new game from the menu, or the
    // window closed, the window's clock stopped first as at every ending.
    // The referee keeps it in the history only after an answer. A new game
    // from the menu ends the one in play saying its score first, as Exit
    // and the time's end do. Nothing once an ending has begun, or before a
    // load.
    void leave(history::Ending how, EndingView &view);

private:
    // The referee's time is over before the clock's: the clock runs down to
    // "00:00:00" at once, as the ticks would have taken it.
    void runOutClock();

    referee::Referee &m_referee;
    bool m_begun = false; // the referee has a game of ours that has not ended
    Phase m_phase = Phase::AwaitingAnswer;
    qint16 m_rightCount = 0;
    qint16 m_wrongCount = 0;
    quiz::Question m_question;
    countdown::Clock m_clock;
    records::StoredRecord m_stored;
    QString m_playerName;
    qint16 m_tableLimit = 0;
    QString m_tableLimitText;
    QString m_spokenVerdict;
    bool m_posed = false; // a question posed since the load
};

} // namespace game
