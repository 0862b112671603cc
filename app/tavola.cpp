#include "app/tavola.h"

#include "app/formcontrols.h"
#include "app/formdesign.h"
#include "app/spokennotice.h"
#include "clock/countdown.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "quiz/answer.h"
#include "quiz/question.h"
#include "quiz/spoken.h"
#include "records/recordcheck.h"
#include "records/recordstore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kTimerIntervalMs = 1000;

// Line feed: Ctrl+J types it. Like any other character but the digits it is refused.
constexpr int kLineFeedCode = 10;

// Every key that types a carriage return is Enter: the Enter key, keypad
// Enter and Ctrl+M alike.
bool isEnterKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->text() == u"\r";
}

// The character a key press types, as the answer box's filter sees it: a
// printable character, Backspace, Enter or a line feed. 0 for every other key,
// which edits as in any box and is never filtered: Delete (real X sends it
// with the text U+007F), arrows, Home, Tab, Ctrl+A and the like.
int characterCode(const QKeyEvent *key)
{
    if (isEnterKey(key))
        return quiz::kEnterCode;
    if (key->key() == Qt::Key_Backspace)
        return quiz::kBackspaceCode;
    const QList<uint> typed = key->text().toUcs4();
    if (typed.isEmpty())
        return 0;
    const char32_t code = typed.front();
    return QChar::isPrint(code) || code == kLineFeedCode ? int(code) : 0;
}

// A bound too large for 16 bits is held at the nearest end of the range; the
// bound only ever decides what the next game could offer.
qint16 boundOf(const QString &text)
{
    const double value = platform::leadingNumericValue(text);
    if (!(value > std::numeric_limits<qint16>::min()))
        return std::numeric_limits<qint16>::min();
    return platform::integerPart16(std::min(value, double(std::numeric_limits<qint16>::max())));
}

} // namespace

Tavola::Tavola(const TavolaServices &services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_guard(services.dialogs, services.terminator,
              [this](const platform::RuntimeError &error) { return errorText(error); })
{
    buildMenus();
    SpokenNotice::exposeToScreenReaders();
    m_notice = new SpokenNotice(this);
}

Tavola::~Tavola() = default;

void Tavola::start()
{
    guarded([&] { Load(); });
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
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (isEnterKey(key) && handleEnter(watched, key))
        return true;
    if (watched == m_form.txtAnswer) {
        int keyAscii = characterCode(key);
        if (keyAscii == 0)
            return false;
        guarded([&] { txtAnswerKeyPress(keyAscii); });
        // Enter has been handled in full; a cancelled key never reaches the box.
        return keyAscii == 0 || keyAscii == quiz::kEnterCode;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Enter while the default button cmdNext is enabled clicks it, wherever the
// focus is, and the focused control sees no key; a focused command button
// takes Enter as its own click. While cmdNext is disabled Enter is an
// ordinary key of the focused control. Returns whether Enter was consumed.
bool Tavola::handleEnter(QObject *watched, QKeyEvent *key)
{
    // Holding Enter down must neither answer twice nor skip a question unseen.
    if (key->isAutoRepeat())
        return true;
    if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
        clickButton(button);
        return true;
    }
    if (m_form.cmdNext && m_form.cmdNext->isEnabled()) {
        clickButton(m_form.cmdNext);
        return true;
    }
    return false;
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
    guarded([&] { CheckRecordAndQuit(u"Ok! Ho registrato il tuo record: C A M P I O N E"_s); });
}

void Tavola::timer1Tick()
{
    guarded([&] {
        if (countdown::isTimeUp(m_form.lblconto->text()))
            EndGame();
        countdown::advance(m_state);
        RenderClock();
        if (const auto warning = countdown::warningFor(m_form.lblconto->text()))
            m_notice->say(*warning);
    });
}

void Tavola::nextMenuClick()
{
    guarded([&] {
        auto &dialogs = m_services.dialogs;
        if (dialogs.messageBox(u"INIZIAMO UNA NUOVA GARA  ?"_s, platform::kYesNoQuestionDefaultNo,
                               u"INIZIARE NUOVA GARA"_s)
            == platform::kResultNo)
            return;
        m_state.tableLimitText = dialogs.inputBox(u"Tavola pitagorica fino al numero? "_s);
        if (m_state.tableLimitText.isEmpty()) {
            dialogs.messageBox(u" "_s + m_state.playerName
                               + u" siccome non hai scelto arriviamo fino al 10."_s);
            m_state.tableLimitText = u"10"_s;
        }
        m_state.tableLimit = boundOf(m_state.tableLimitText);

        // Unload and show again: the controls come back as designed, Load runs
        // again and the activation that follows poses a new question.
        hide();
        unloadControls();
        Load();
        showLoaded();
    });
}

// ---- Procedures -------------------------------------------------------------

void Tavola::Load()
{
    auto &dialogs = m_services.dialogs;
    m_state.rightCount = 0;
    m_state.wrongCount = 0;
    // No clock ticks while the boxes wait: Timer1 comes with the controls,
    // built only after them.
    m_state.playerName = dialogs.inputBox(u"Come ti chiami?"_s);
    dialogs.messageBox(u" "_s + m_state.playerName + u" vediamo se sei un vero campione  "_s);
    buildControls();
    m_form.lblnome1->setCaption(m_state.playerName);
    m_state.tableLimitText = platform::decimalText(6);
    m_state.tableLimit = platform::integerPart16(platform::leadingNumericValue(m_state.tableLimitText));
    ResetCountdown();
    const records::StoredRecord stored = m_services.records.load();
    m_form.lblpunti->setCaption(stored.score);
    m_form.lblnome->setCaption(stored.holder);
    m_state.secondsLeft = platform::toInt16(m_state.clockSeconds + 900.0f);
    RenderClock();
    m_questionOnActivate = true;
}

void Tavola::poseQuestion()
{
    const quiz::Question question = quiz::drawQuestion(m_services.random);
    m_state.stripeTint = question.stripeTint;
    m_form.lblMessage->setCaption(QString());
    m_form.lblNum1->setCaption(platform::formatNumber(quiz::kFirstFactor, u"#0"));
    m_form.lblNum2->setCaption(platform::formatNumber(question.secondFactor, u"#0"));
    m_state.expectedProduct = question.expectedProduct;
    // A screen reader speaks the name of the control that takes the focus,
    // and nothing when the focused control changes its name: the question
    // goes into the name first, then the focus moves, and only then is the
    // box cleared and cmdNext disabled (which would move the focus itself).
    m_form.txtAnswer->setAccessibleName(spoken::question(m_form.lblNum1->text(), m_form.lblNum2->text()));
    m_form.txtAnswer->setFocus();
    m_form.txtAnswer->clear();
    m_form.cmdNext->setEnabled(false);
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

    const bool right = quiz::isRightAnswer(m_form.txtAnswer->text(), m_state.expectedProduct);
    if (right) {
        m_state.rightCount = platform::add16(m_state.rightCount, 1);
        m_form.lblMessage->setCaption(u"Esatto! "_s + m_state.playerName + u" sei forte!"_s);
        PlayWav(m_services.programDir + u'/' + QString::fromUtf16(quiz::kRightCue));
    } else {
        m_state.wrongCount = platform::add16(m_state.wrongCount, 1);
        m_form.lblMessage->setCaption(u"Sbagliato!! "_s + platform::formatNumber(m_state.expectedProduct, u"####0"));
        PlayWav(m_services.programDir + u'/' + QString::fromUtf16(quiz::kWrongCue));
        m_form.surface->showColour(Qt::black);
        m_form.lblScore1->setCaption(platform::formatNumber(m_state.wrongCount, u"###0"));
    }
    m_form.lblScore->setCaption(platform::formatNumber(m_state.rightCount, u"####0"));
    m_form.lblScore2->setCaption(
        platform::formatNumber(platform::add16(m_state.wrongCount, m_state.rightCount), u"####0"));
    // The verdict for the ear goes into cmdNext's description before it takes
    // the focus, so that the screen reader says it with the button.
    const QString product = platform::formatNumber(m_state.expectedProduct, u"####0");
    m_form.cmdNext->setAccessibleDescription(spoken::sentences(
        {right ? spoken::rightVerdict(m_state.playerName)
               : spoken::wrongVerdict(m_form.lblNum1->text(), m_form.lblNum2->text(), product),
         spoken::counters(m_form.lblScore->text(), m_form.lblScore1->text(), m_form.lblScore2->text()),
         countdown::spokenTimeLeft(m_state)}));
    // From here Enter asks for the next question.
    m_form.cmdNext->setEnabled(true);
    m_form.cmdNext->setFocus();
}

void Tavola::DrawStripes()
{
    m_form.surface->showStripes(m_state.stripeTint);
}

void Tavola::PlayWav(const QString &path)
{
    m_services.sound.play(path);
}

void Tavola::ResetCountdown()
{
    Timer1->setEnabled(true);
    countdown::resetFields(m_state);
    RenderClock();
}

void Tavola::RenderClock()
{
    m_form.lblconto->setCaption(countdown::clockText(m_state));
    // The answer box tells the time left when the player asks where they
    // are; the change itself is silent.
    m_form.txtAnswer->setAccessibleDescription(
        spoken::sentences({m_form.txtAnswer->toolTip(), countdown::spokenTimeLeft(m_state)}));
}

void Tavola::EndGame()
{
    m_services.dialogs.messageBox(u"Ciao a presto. Ore "_s + platform::decimalText(m_state.secondsLeft),
                                  platform::kOkOnly, u"Data "_s + platform::currentDateText());
    CheckRecordAndQuit(u"Ok! Ho registrato il tuo record: C A M P I O N E\""_s);
}

void Tavola::CheckRecordAndQuit(const QString &announcement)
{
    if (!records::beatsRecord(m_form.lblpunti->text(), m_form.lblScore->text()))
        platform::endProgram();
    // The game is over: no tick may start a second end while the save waits for the lock.
    Timer1->setEnabled(false);
    // Another copy of the game may have stored a higher record meanwhile:
    // announce only a record really written.
    switch (m_services.records.save(m_form.lblScore->text(), m_form.lblnome1->text())) {
    case records::SaveResult::Saved:
        m_services.dialogs.messageBox(announcement);
        break;
    case records::SaveResult::Kept:
        break;
    case records::SaveResult::Busy:
        m_services.dialogs.messageBox(QString::fromUtf16(records::kRecordBusyMessage));
        platform::endProgram(1);
    }
    platform::endProgram();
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
