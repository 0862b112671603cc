#pragma once
// The game's one window. It owns the game (game::Game) and every control,
// wires the events of its controls, menus and timer to the game's handlers,
// and shows what the game decides.
//
// Every handler runs through one EventGuard: a runtime error is reported and
// ends the program, and once the program has ended no handler runs again.
// What the referee refuses is told the same way: in a box, and the program
// ends with status 1.

#include "app/formdesign.h"
#include "game/game.h"
#include "platform/programend.h"
#include "referee/referee.h"

#include <QMainWindow>
#include <QString>

#include <functional>

class QAbstractButton;
class QAction;
class QTimer;
class SpokenNotice;

namespace platform {
class Dialogs;
class FormTimer;
class SoundPlayer;
class Terminator;
class UrgentSpeech;
} // namespace platform

// What the window needs from outside: each is a person or the system.
struct TavolaServices {
    platform::Dialogs &dialogs;
    platform::SoundPlayer &sound;
    platform::Terminator &terminator;
    // Poses the questions, judges the answers, keeps the record and the history.
    referee::Referee &referee;
    std::function<QString()> today; // the date, as the goodbye box shows it
};

class Tavola final : public QMainWindow, private game::EndingView {
    Q_OBJECT

public:
    explicit Tavola(const TavolaServices &services, QWidget *parent = nullptr);
    ~Tavola() override;

    // Runs first (if given: the referee's service reached before the name
    // prompt), then Load (the name prompt, the greeting, the stored record,
    // the clock), then shows the window maximised; its activation poses the
    // first question. A refusal of first's is told as any other.
    void start(const std::function<void()> &first = {});

    // Where the clock's warnings and the final score are spoken; without it
    // they go to the screen reader as notifications.
    void setUrgentSpeech(platform::UrgentSpeech *speech);

    bool hasEnded() const { return m_guard.hasEnded(); }
    const game::Game &model() const { return m_game; }
    platform::FormTimer *timer() const { return Timer1; }

    // The handlers, each run through the guard. Tests call them directly.
    void cmdNextClick();
    void cmdExitClick();
    void nextMenuClick();
    void timer1Tick();
    void activate();
    // The details back on the surface, a moment after coming back to the game.
    void showDetails();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The controls are built once no box of the load waits any more: a
    // screen reader that meets them while the window is hidden counts them
    // as hidden for good, and would find the window empty.
    void buildControls();
    void unloadControls();
    // Shows the window maximised after a load; its activation poses the question.
    void showLoaded();
    void buildMenus();
    template <typename Handler>
    void guarded(Handler &&handler)
    {
        m_guard.run([&] {
            try {
                std::forward<Handler>(handler)();
            } catch (const referee::Refused &refused) {
                endRefused(refused);
            }
        });
    }
    // What the referee refused (its service gone away, a game it no longer
    // follows): the game cannot be recorded, so a box says so and the
    // program ends with status 1. The record stored stays as it was.
    [[noreturn]] void endRefused(const referee::Refused &refused);

    // The game's procedures, run inside a handler.
    void Load();
    // The name prompt, until a name the referee would take, and the greeting.
    void askPlayerName();
    // The name asked, the controls built and the game begun with the
    // referee; false when the referee refused the name all the same, which
    // a box has told, the controls gone again.
    bool beginGame();
    void poseQuestion();
    void txtAnswerKeyPress(int &keyAscii);
    void DrawStripes();
    void PlayWav(platform::Cue cue);
    void ResetCountdown();
    void RenderClock(const QString &clockText);
    // The endings with a record check: the time up, and Exit (a new game and
    // a closed window leave the game, leaveGame). The game conducts the
    // ending through the EndingView below; the window then ends the program.
    [[noreturn]] void EndGame();
    // The referee's time is over before the window's clock: the clock shown
    // run out, the game ends as at the time's end.
    [[noreturn]] void endAtTheRefereesTime();
    [[noreturn]] void CheckRecordAndQuit(game::EndCause cause);
    void showBox(const QString &prompt, const std::optional<QString> &title) override;
    void say(const QString &text) override;
    void stopClock() override;
    // The game left with no record check (a new game, the window closed).
    void leaveGame(history::Ending how);

    // cmdNext is enabled only while a verdict is shown.
    void renderPhase();
    // For the ear (see app/readerinterfaces.h): the details a player asks
    // for, kept current on the surface; the focus where a player goes on
    // after a box or a menu.
    void renderDetails(const QString &details);
    void focusWhereThePlayerContinues();
    // Away in a box or the menu bar, the details leave the surface: a reader
    // would say them all, before the question, as the focus comes back.
    // Back in the game, the question or the verdict is said at once, and
    // the details return once the reader has spoken the focus.
    void stepAway();
    void comeBack();

    bool handleEnter(QObject *watched, QKeyEvent *key);
    bool isEnterRepeat(const QKeyEvent *key) const;
    void noteKeyRelease(const QKeyEvent *key);
    void clickButton(QAbstractButton *button);
    QString errorText(const platform::RuntimeError &error) const;

    TavolaServices m_services;
    platform::EventGuard m_guard;
    game::Game m_game;
    quint64 m_enterReleasedAt = 0; // when Enter was last let go, in the key events' time
    bool m_questionOnActivate = false; // set by Load: the next activation poses a question
    bool m_away = true;          // in a box or the menu bar, or not yet shown
    bool m_detailsHidden = true; // off the surface, from stepping away until a moment after coming back
    QString m_details;   // the details a player asks for, as the game last gave them
    QTimer *m_detailsBack = nullptr;

    // The controls, re-created from the design on every load of the window.
    FormControls m_form;
    platform::FormTimer *Timer1 = nullptr;
    QAction *Next = nullptr;
    SpokenNotice *m_notice = nullptr; // the clock's warnings, for the ear
};
