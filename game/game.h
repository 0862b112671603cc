#pragma once
// The game itself, without a window: the counters, the question on screen,
// the clock, the record as stored, the player's name and the bound of the
// table. Every decision of a game is taken here, on the same texts the window
// then shows; the window only renders what this says and plays its cues.

#include "clock/countdown.h"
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

// What one answer brought.
struct Verdict {
    bool right = false;
    QString message;     // the verdict as shown: "Esatto! Luca sei forte!", "Sbagliato!! 42"
    QString cue;         // the sound to play, below the program's directory
    bool turnsBlack = false; // a wrong answer turns the surface black
    QString spoken;      // the verdict for the ear, short: "Esatto!", "No, fa 42."
};

// The last box of a game that beat the record, and the program's exit status.
struct Ending {
    std::optional<QString> box;
    int status = 0;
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

    // Draws the next question, which the answer is then checked against.
    const quiz::Question &nextQuestion(platform::RandomSource &random);
    const quiz::Question &question() const { return m_question; }
    qint16 expectedProduct() const { return m_question.expectedProduct; }
    QString firstFactorText() const;
    QString secondFactorText() const;
    // "6 per 7"
    QString spokenQuestion() const;

    // The typed answer checked against the question: one more right or wrong answer.
    Verdict answer(QStringView typed);
    qint16 rightCount() const { return m_rightCount; }
    qint16 wrongCount() const { return m_wrongCount; }
    // The three counters as shown; before the first answer they read "0",
    // as the design's captions do.
    QString rightText() const;
    QString wrongText() const;
    QString totalText() const;

    const countdown::Clock &clock() const { return m_clock; }
    // The tick that finds "00:00:00" on the clock ends the game instead of advancing it.
    bool isTimeUp() const { return m_clock.isUp(); }
    // One second off the clock; the warning due at the new display, if any.
    std::optional<QString> tick();
    // The goodbye box at the end of the time: its text, with the budget left.
    QString goodbyeText() const;
    // Its title, with today's date as the system writes it.
    static QString goodbyeTitle(const QString &today);

    // For the ear, on demand: the record as read at the load, the counters
    // and the time left now, as sentences.
    QString spokenDetails() const;
    // For the ear, at every ending: the three counters.
    QString spokenScore() const;

    // Whether the right answers beat the record as stored when the game loaded.
    bool beatsRecord() const;
    // Once the store has answered a save: the announcement only for a record
    // really written (another copy may have stored a higher one meanwhile),
    // and a failure when the lock stayed taken.
    static Ending endingAfter(records::SaveResult saved, const QString &announcement);

    // The history of this game: it starts at a load, once the name is known,
    // with a new id and no wrong answer yet.
    void startHistory(const QDateTime &startedAt);
    // What this game was, for the history, once per game: a second call, and
    // a new game or a closed window before any answer, give nothing.
    std::optional<history::GameRecord> takeHistory(history::Ending ending, bool newRecord);

private:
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
