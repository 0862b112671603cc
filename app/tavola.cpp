#include "app/tavola.h"

#include "app/formcontrols.h"
#include "app/formdesign.h"
#include "app/keepmaximised.h"
#include "app/readerinterfaces.h"
#include "app/spokennotice.h"
#include "app/windowhints.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"
#include "platform/sound.h"
#include "quiz/answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTimerIntervalMs = 1000;

// Back from a box, a reader speaks the window and the focus within a moment;
// the details return to the surface after it, or with the player's first
// key, which the reader has passed on after the focus.
constexpr int kDetailsBackMs = 1000;

// Line feed: Ctrl+J types it. Like any other character but the digits it is refused.
constexpr int kLineFeedCode = 10;

// Every key that types a carriage return is Enter: the Enter key, keypad
// Enter and Ctrl+M alike.
bool isEnterKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == u"\r";
}

// Ctrl+Backspace types the Delete character, as it does on a console.
constexpr int kDeleteCode = 127;

// The character a key press types, as the answer box's filter sees it: a
// printable character, Backspace, Enter, a line feed, or the control
// character of Ctrl and a letter (Ctrl+A is 1, Ctrl+H is Backspace, Ctrl+V
// is 22). 0 for every other key, which edits as in any box and is never
// filtered: Delete (real X sends it with the text U+007F), arrows, Home, Tab.
int characterCode(const QKeyEvent *key)
{
    if (isEnterKey(key))
        return quiz::kEnterCode;
    const bool control = key->modifiers().testFlag(Qt::ControlModifier);
    if (key->key() == Qt::Key_Backspace)
        return control ? kDeleteCode : quiz::kBackspaceCode;
    // Whatever text the keyboard gives it: the box's own shortcuts (Ctrl+V
    // pastes, Ctrl+Z undoes) go by the key, not the text.
    if (control && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        return int(key->key() - Qt::Key_A + 1);
    const QList<uint> typed = key->text().toUcs4();
    if (typed.isEmpty())
        return 0;
    const char32_t code = typed.front();
    return QChar::isPrint(code) || code == kLineFeedCode ? int(code) : 0;
}

} // namespace

Tavola::Tavola(const TavolaServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_guard(services.dialogs, services.terminator,
              [this](const platform::RuntimeError &error) { return errorText(error); })
    , m_game(services.referee)
{
    buildMenus();
    new KeepMaximised(this, windowhints::pointerButtonHeld);
    SpokenNotice::exposeToScreenReaders();
    readerinterfaces::install();
    m_notice = new SpokenNotice(this);
    m_detailsBack = new QTimer(this);
    m_detailsBack->setSingleShot(true);
    m_detailsBack->setInterval(kDetailsBackMs);
    connect(m_detailsBack, &QTimer::timeout, this, &Tavola::showDetails);
    menuBar()->installEventFilter(this);
}

void Tavola::setUrgentSpeech(platform::UrgentSpeech *speech)
{
    m_notice->setUrgentSpeech(speech);
}

Tavola::~Tavola() = default;

void Tavola::start(const std::function<void()> &first)
{
    guarded([&] {
        if (first)
            first();
        Load();
    });
    if (m_guard.hasEnded())
        return;
    showLoaded();
}

void Tavola::showLoaded()
{
    showMaximized();
    activateWindow();
    // Where the platform kept its focus on the window while it was hidden,
    // Qt announces no new activation by itself.
    if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
        QApplication::setActiveWindow(this);
}

void Tavola::buildMenus()
{
    const FormMenus menus = formdesign::buildMenuBar(menuBar());
    Next = menus.next;
    connect(Next, &QAction::triggered, this, &Tavola::nextMenuClick);
    // An entry that does nothing leaves the keyboard on the menu bar, where
    // digits and Enter do nothing either: the focus goes back to the game
    // once the menu bar has closed.
    connect(menuBar(), &QMenuBar::triggered, this, [this] {
        QTimer::singleShot(0, this, [this] { focusWhereThePlayerContinues(); });
    });
}

void Tavola::unloadControls()
{
    delete m_form.surface;
    delete Timer1;
    m_form = {};
    Timer1 = nullptr;
}

void Tavola::buildControls()
{
    m_form = formdesign::buildControls(this);
    setCentralWidget(m_form.surface);
    setWindowTitle(formdesign::windowCaption());
    formdesign::setRestoredClientSize(this);

    Timer1 = new platform::FormTimer(m_services.dialogs, kTimerIntervalMs, this);
    Timer1->setEnabled(true);
    connect(Timer1, &platform::FormTimer::tick, this, &Tavola::timer1Tick);

    connect(m_form.cmdNext, &QAbstractButton::clicked, this, &Tavola::cmdNextClick);
    connect(m_form.cmdExit, &QAbstractButton::clicked, this, &Tavola::cmdExitClick);
    for (QWidget *focusable : {static_cast<QWidget *>(m_form.txtAnswer), static_cast<QWidget *>(m_form.cmdNext),
                               static_cast<QWidget *>(m_form.cmdExit), static_cast<QWidget *>(m_form.Command1)})
        focusable->installEventFilter(this);
}

// ---- Events -----------------------------------------------------------------

bool Tavola::eventFilter(QObject *watched, QEvent *event)
{
    // The menu bar is watched for its focus alone: its keys are its own.
    if (watched == menuBar()) {
        if (event->type() == QEvent::FocusIn)
            stepAway();
        return QMainWindow::eventFilter(watched, event);
    }
    // Checked once the events of the moment are done: an entry of the menu
    // gives the focus back to the game just before its box opens.
    if (event->type() == QEvent::FocusIn && m_away && (watched == m_form.txtAnswer || watched == m_form.cmdNext))
        QTimer::singleShot(0, this, [this] {
            if (m_away && isActiveWindow() && !QApplication::activeModalWidget())
                comeBack();
        });
    if (event->type() == QEvent::KeyRelease)
        noteKeyRelease(static_cast<QKeyEvent *>(event));
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    if (m_detailsHidden && !m_away)
        showDetails();
    auto *key = static_cast<QKeyEvent *>(event);
    if (isEnterKey(key) && handleEnter(watched, key))
        return true;
    if (watched == m_form.txtAnswer) {
        int keyAscii = characterCode(key);
        if (keyAscii == 0)
            return false;
        guarded([&] { txtAnswerKeyPress(keyAscii); });
        // Ctrl+H types the Backspace character, which the line edit knows
        // only from the Backspace key.
        if (keyAscii == quiz::kBackspaceCode && key->key() != Qt::Key_Backspace) {
            m_form.txtAnswer->backspace();
            return true;
        }
        // Enter has been handled in full; a cancelled key never reaches the box.
        return keyAscii == 0 || keyAscii == quiz::kEnterCode;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Enter while a verdict is shown clicks the default button cmdNext, wherever
// the focus is, and the focused control sees no key; a focused command button
// takes Enter as its own click. While a question awaits its answer Enter is
// an ordinary key of the focused control. Returns whether Enter was consumed.
bool Tavola::handleEnter(QObject *watched, QKeyEvent *key)
{
    // Holding Enter down must neither answer twice nor skip a question unseen.
    if (isEnterRepeat(key))
        return true;
    if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
        clickButton(button);
        return true;
    }
    if (m_form.cmdNext && m_game.phase() == game::Phase::Answered) {
        clickButton(m_form.cmdNext);
        return true;
    }
    return false;
}

// An X server repeats a held key as a release and a press with one
// timestamp; Qt marks the press as a repeat only when it finds both queued
// at once, so the timestamps decide. Events made up by a program carry no
// time (0) and are never taken for a repeat.
bool Tavola::isEnterRepeat(const QKeyEvent *key) const
{
    return key->isAutoRepeat() || (key->timestamp() != 0 && key->timestamp() == m_enterReleasedAt);
}

void Tavola::noteKeyRelease(const QKeyEvent *key)
{
    if (isEnterKey(key))
        m_enterReleasedAt = key->timestamp();
}

void Tavola::keyReleaseEvent(QKeyEvent *event)
{
    noteKeyRelease(event);
    QMainWindow::keyReleaseEvent(event);
}

void Tavola::keyPressEvent(QKeyEvent *event)
{
    // Enter with the focus on no control at all.
    if (isEnterKey(event) && handleEnter(this, event))
        return;
    QMainWindow::keyPressEvent(event);
}

void Tavola::clickButton(QAbstractButton *button)
{
    if (button->isEnabled())
        button->click();
}

void Tavola::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        stepAway();
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_questionOnActivate)
        activate();
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        setWindowTitle(formdesign::minimisedCaption());
}

// ---- Handlers ---------------------------------------------------------------

void Tavola::activate()
{
    // Only the first activation after a load poses a question: closing a box
    // or coming back from another program must not replace the one on screen.
    m_questionOnActivate = false;
    cmdNextClick();
}

void Tavola::cmdNextClick()
{
    guarded([&] { poseQuestion(); });
}

void Tavola::cmdExitClick()
{
    guarded([&] { CheckRecordAndQuit(game::EndCause::Exit); });
}

void Tavola::timer1Tick()
{
    guarded([&] {
        const game::Tick tick = m_game.tick();
        if (tick.timeUp)
            EndGame();
        RenderClock(tick.clockText);
        renderDetails(tick.details);
        // Said again only where the warning went to the speech server: a
        // second notification would replace the warning's.
        if (tick.warning && m_notice->say(*tick.warning) && tick.repeated)
            m_notice->say(*tick.repeated);
    });
}

void Tavola::nextMenuClick()
{
    guarded([&] {
        auto &dialogs = m_services.dialogs;
        // The box holds the window's clock, and so the referee's.
        m_game.pause();
        const int answer = dialogs.messageBox(u"INIZIAMO UNA NUOVA GARA  ?"_s, platform::kYesNoQuestionDefaultNo,
                                              u"INIZIARE NUOVA GARA"_s);
        m_game.resume();
        if (answer == platform::kResultNo) {
            focusWhereThePlayerContinues();
            // At once, not when the window manager gives the window back.
            if (m_away)
                comeBack();
            return;
        }
        leaveGame(history::Ending::NewGame);
        if (const auto notice = m_game.chooseTableLimit(dialogs.inputBox(u"Tavola pitagorica fino al numero? "_s)))
            dialogs.messageBox(*notice);

        // Unload and show again: the controls come back as designed, Load runs
        // again and the activation that follows poses a new question. The
        // old game's last notice would be shown with the window, and said.
        m_notice->withdraw();
        hide();
        unloadControls();
        Load();
        showLoaded();
    });
}

// ---- Procedures -------------------------------------------------------------

void Tavola::Load()
{
    m_game.resetCounters();
    // No clock ticks while the boxes wait: Timer1 comes with the controls,
    // built only after them.
    while (!beginGame()) {
    }
    m_form.lblpunti->setCaption(m_game.storedRecord().score);
    m_form.lblnome->setCaption(m_game.storedRecord().holder);
    ResetCountdown();
    m_questionOnActivate = true;
}

void Tavola::askPlayerName()
{
    auto &dialogs = m_services.dialogs;
    while (const std::optional<QString> refused = m_game.choosePlayerName(dialogs.inputBox(u"Come ti chiami?"_s)))
        dialogs.messageBox(*refused);
    dialogs.messageBox(m_game.greeting());
}

bool Tavola::beginGame()
{
    askPlayerName();
    buildControls();
    m_form.lblnome1->setCaption(m_game.playerName());
    if (const std::optional<QString> refused = m_game.load()) {
        unloadControls();
        m_services.dialogs.messageBox(*refused);
        return false;
    }
    return true;
}

void Tavola::poseQuestion()
{
    switch (m_game.nextQuestion()) {
    case game::Posed::Question:
        break;
    case game::Posed::TimeUp:
        endAtTheRefereesTime();
    case game::Posed::Nothing:
        return;
    }
    m_form.lblMessage->setCaption(QString());
    m_form.lblNum1->setCaption(m_game.firstFactorText());
    m_form.lblNum2->setCaption(m_game.secondFactorText());
    // A screen reader speaks the name of the control that takes the focus:
    // the question goes into the name first, then the focus moves, and only
    // then is the box cleared and cmdNext disabled (which would move the
    // focus itself). A description within the name is not read twice, and
    // keeps the tooltip, which is for the eye, out of the ear.
    const bool focusedAlready = m_form.txtAnswer->hasFocus();
    const QString question = m_game.spokenQuestion();
    m_form.txtAnswer->setAccessibleName(question);
    m_form.txtAnswer->setAccessibleDescription(question);
    m_form.txtAnswer->setFocus();
    m_form.txtAnswer->clear();
    renderPhase();
    m_form.cmdNext->setAccessibleName(QString());
    m_form.cmdNext->setAccessibleDescription(m_form.cmdNext->text().remove(u'&'));
    // Qt 6.4 tells a reader of a new name without the name itself, and Orca
    // says nothing: a box that had the focus already tells its question at
    // once through the speech server, before what the reader says of the
    // box's cleared text, or by a notification without one.
    if (focusedAlready)
        m_notice->say(question);
    DrawStripes();
}

void Tavola::txtAnswerKeyPress(int &keyAscii)
{
    switch (quiz::filterKey(keyAscii)) {
    case quiz::KeyAction::Pass:
        return;
    case quiz::KeyAction::Cancel:
        keyAscii = 0;
        return;
    case quiz::KeyAction::Evaluate:
        break;
    }

    const std::optional<game::Verdict> verdict = m_game.answer(m_form.txtAnswer->text());
    if (!verdict)
        return;
    if (verdict->timeUp)
        endAtTheRefereesTime();
    m_form.lblMessage->setCaption(verdict->message);
    PlayWav(verdict->cue);
    if (verdict->turnsBlack)
        m_form.surface->showColour(Qt::black);
    // Only a wrong answer sets the wrong answers' caption: a caption set
    // sizes the label to its text, and the label keeps its drawn size until
    // the first wrong answer.
    if (!verdict->right)
        m_form.lblScore1->setCaption(verdict->wrongText);
    m_form.lblScore->setCaption(verdict->rightText);
    m_form.lblScore2->setCaption(verdict->totalText);
    // The verdict for the ear is cmdNext's name before it takes the focus,
    // so that a reader says it with the button, speaking descriptions or not.
    m_form.cmdNext->setAccessibleName(verdict->spoken);
    m_form.cmdNext->setAccessibleDescription(verdict->spoken);
    renderDetails(verdict->details);
    // From here Enter asks for the next question.
    renderPhase();
    m_form.cmdNext->setFocus();
}

void Tavola::DrawStripes()
{
    m_form.surface->showStripes(m_game.question().stripeTint);
}

void Tavola::PlayWav(platform::Cue cue)
{
    m_services.sound.play(cue);
}

// The clock itself the game has set at the load: this starts its timer and shows it.
void Tavola::ResetCountdown()
{
    Timer1->setEnabled(true);
    RenderClock(m_game.clock().text());
    renderDetails(m_game.spokenDetails());
}

void Tavola::RenderClock(const QString &clockText)
{
    m_form.lblconto->setCaption(clockText);
}

void Tavola::renderPhase()
{
    m_form.cmdNext->setEnabled(m_game.phase() == game::Phase::Answered);
}

void Tavola::renderDetails(const QString &details)
{
    // On the surface, which never has the focus: a reader says nothing when
    // it changes, and tells it current whenever asked.
    m_details = details;
    if (!m_detailsHidden)
        m_form.surface->setAccessibleName(details);
}

void Tavola::stepAway()
{
    m_away = true;
    m_detailsHidden = true;
    m_detailsBack->stop();
    if (m_form.surface)
        m_form.surface->setAccessibleName(QString());
}

void Tavola::comeBack()
{
    m_away = false;
    if (const std::optional<QString> words = m_game.spokenNow())
        m_notice->sayUrgently(*words);
    m_detailsBack->start();
}

void Tavola::showDetails()
{
    m_detailsHidden = false;
    if (m_form.surface)
        m_form.surface->setAccessibleName(m_details);
}

void Tavola::focusWhereThePlayerContinues()
{
    if (m_guard.hasEnded() || !m_form.txtAnswer)
        return;
    if (m_game.phase() == game::Phase::Answered)
        m_form.cmdNext->setFocus();
    else
        m_form.txtAnswer->setFocus();
}

void Tavola::EndGame()
{
    CheckRecordAndQuit(game::EndCause::TimeUp);
}

void Tavola::endAtTheRefereesTime()
{
    RenderClock(m_game.clock().text());
    EndGame();
}

void Tavola::CheckRecordAndQuit(game::EndCause cause)
{
    platform::endProgram(m_game.end(cause, *this, m_services.today()));
}

void Tavola::showBox(const QString &prompt, const std::optional<QString> &title)
{
    m_services.dialogs.messageBox(prompt, platform::kOkOnly, title);
}

void Tavola::say(const QString &text)
{
    m_notice->say(text);
}

void Tavola::stopClock()
{
    Timer1->setEnabled(false);
}

void Tavola::leaveGame(history::Ending how)
{
    // No tick may start an end while the referee keeps the game, which may
    // wait for another program, the windows painting meanwhile.
    if (Timer1)
        Timer1->setEnabled(false);
    m_game.leave(how, *this);
}

// Closing the window ends the program with no record check; a game with
// answers is still kept in the history.
void Tavola::closeEvent(QCloseEvent *event)
{
    guarded([&] { leaveGame(history::Ending::WindowClosed); });
    QMainWindow::closeEvent(event);
}

void Tavola::endRefused(const referee::Refused &refused)
{
    platform::endProgramTelling(refused.text(), 1);
}

QString Tavola::errorText(const platform::RuntimeError &error) const
{
    using Kind = platform::RuntimeError::Kind;
    switch (error.kind()) {
    case Kind::Overflow:
        return u"Errore: un numero è troppo grande (%1)."_s.arg(error.subject());
    case Kind::TypeMismatch:
        return u"Errore: «%1» non è un numero."_s.arg(error.subject());
    case Kind::File:
        return u"Errore con il file %1: %2."_s.arg(error.subject(), error.reason());
    case Kind::Internal:
        break;
    }
    return u"Errore inatteso: %1"_s.arg(error.subject());
}
