// What a screen reader is told, for the ear alone: the texts themselves, and
// in a game the order in which the window sets them, since a reader speaks
// what a control says when the focus arrives and nothing when it changes.

#include "app/spokennotice.h"
#include "clock/countdown.h"
#include "gamefixture.h"
#include "quiz/spoken.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a control tells a screen reader at the moment it takes the focus.
class FocusListener final : public QObject {
public:
    explicit FocusListener(QWidget *widget) { widget->installEventFilter(this); }
    QStringList heard;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(watched);
            heard << reader->text(QAccessible::Name) + u" | "_s + reader->text(QAccessible::Description);
        }
        return false;
    }
};

class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        shows += event->type() == QEvent::Show;
        return false;
    }
};

// How a reader writes into the answer box.
enum ReaderWrite { Insert, Replace, SetValue };

const QString kAnswerTip = u"Inserisci il risultato e  premi il tasto  Invio"_s;

} // namespace

class TestSpoken : public QObject {
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void timeLeft_data();
    void timeLeft();
    void warningsAtOneMinuteAndTenSeconds_data();
    void warningsAtOneMinuteAndTenSeconds();
    void eachQuestionIsInTheAnswerBoxWhenTheFocusArrives();
    void theVerdictIsOnCmdNextWhenTheFocusArrives_data();
    void theVerdictIsOnCmdNextWhenTheFocusArrives();
    void aQuestionPosedInTheFocusedBoxIsNotified();
    void theDetailsAreCurrentOnTheSurfaceAlone();
    void theRecordIsReadOnTheLineItIsSeenOn();
    void theClockWarnsByANotificationNoOneSees();
    void warningsAndTheScoreGoToUrgentSpeech_data();
    void warningsAndTheScoreGoToUrgentSpeech();
    void theFocusGoesBackToThePlayAfterTheNewGameBox_data();
    void theFocusGoesBackToThePlayAfterTheNewGameBox();
    void noControlExistsWhileABoxOfALoadWaits();
    void comingBackSaysWhatIsOnScreenFirst();
    void aWarningOverAVerdictSaysTheVerdictAgain();
    void aNewGameSaysTheScoreBeforeItsFirstBox();
    void theVerdictsButtonTellsNoAccessKey();
    void theAnswerBoxTellsNoSelectionAndItsTextWhole();
    void aReaderWritesIntoTheAnswerBoxOnlyWhatItTakes_data();
    void aReaderWritesIntoTheAnswerBoxOnlyWhatItTakes();
};

void TestSpoken::texts_data()
{
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("expected");
    QTest::newRow("question") << spoken::question(u"6"_s, u"7"_s) << u"6 per 7"_s;
    QTest::newRow("right") << spoken::rightVerdict() << u"Esatto!"_s;
    QTest::newRow("wrong") << spoken::wrongVerdict(u"42"_s) << u"No, fa 42."_s;
    QTest::newRow("wrong, as formatted") << spoken::wrongVerdict(u"   0"_s) << u"No, fa 0."_s;
    QTest::newRow("record, as the files hold it")
        << spoken::record(u"2\r\n"_s, u"Marco\r\n"_s) << u"Il record è di Marco con 2 punti."_s;
    QTest::newRow("record of one point") << spoken::record(u"1"_s, u"Anna B."_s) << u"Il record è di Anna B. con 1 punto."_s;
    QTest::newRow("record without a holder") << spoken::record(u"5\r\n"_s, u"\r\n"_s) << u"Il record è di 5 punti."_s;
    QTest::newRow("no record yet") << spoken::record(QString(), QString()) << u"Non c'è ancora un record."_s;
    QTest::newRow("no record, a line break alone") << spoken::record(u"\r\n"_s, u"Leo"_s) << u"Non c'è ancora un record."_s;
    QTest::newRow("counters") << spoken::counters(u"3"_s, u"1"_s, u"4"_s) << u"Esatte 3, errate 1, totali 4."_s;
    QTest::newRow("sentences, stops added between")
        << spoken::sentences({u"risposte esatte"_s, u"Forza con il  record"_s}) << u"risposte esatte. Forza con il  record"_s;
    QTest::newRow("sentences, own marks kept")
        << spoken::sentences({u"Esatto!"_s, u"Esatte 1."_s, u" "_s, u"Tempo"_s}) << u"Esatto! Esatte 1. Tempo"_s;
    QTest::newRow("sentences, one alone") << spoken::sentences({u"tempo restante"_s, {}}) << u"tempo restante"_s;
}

void TestSpoken::texts()
{
    QFETCH(QString, said);
    QFETCH(QString, expected);
    QCOMPARE(said, expected);
}

void TestSpoken::timeLeft_data()
{
    QTest::addColumn<int>("hours");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("said");
    QTest::newRow("start") << 0 << 5 << 0 << u"Tempo restante: 5 minuti."_s;
    QTest::newRow("first tick") << 0 << 4 << 59 << u"Tempo restante: 4 minuti e 59 secondi."_s;
    QTest::newRow("one minute") << 0 << 1 << 0 << u"Tempo restante: 1 minuto."_s;
    QTest::newRow("one and one") << 0 << 1 << 1 << u"Tempo restante: 1 minuto e 1 secondo."_s;
    QTest::newRow("seconds only") << 0 << 0 << 10 << u"Tempo restante: 10 secondi."_s;
    QTest::newRow("time up") << 0 << 0 << 0 << u"Tempo restante: 0 secondi."_s;
    QTest::newRow("an hour") << 1 << 0 << 0 << u"Tempo restante: 1 ora."_s;
    QTest::newRow("hours") << 2 << 3 << 4 << u"Tempo restante: 2 ore e 3 minuti e 4 secondi."_s;
}

void TestSpoken::timeLeft()
{
    QFETCH(int, hours);
    QFETCH(int, minutes);
    QFETCH(int, seconds);
    QFETCH(QString, said);
    QCOMPARE(countdown::Clock(qint16(hours), qint16(minutes), qint16(seconds), 0).spokenTimeLeft(), said);
}

void TestSpoken::warningsAtOneMinuteAndTenSeconds_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("warning"); // empty: none
    QTest::newRow("one minute") << u"00:01:00"_s << u"Attenzione, manca un minuto!"_s;
    QTest::newRow("ten seconds") << u"00:00:10"_s << u"Attenzione, mancano dieci secondi!"_s;
    for (const char16_t *quiet : {u"00:05:00", u"00:01:01", u"00:00:59", u"00:00:11", u"00:00:09", u"00:00:00",
                                  u"01:01:00", u"00:10:00"})
        QTest::addRow("%ls", reinterpret_cast<const wchar_t *>(quiet)) << QString::fromUtf16(quiet) << QString();
}

void TestSpoken::warningsAtOneMinuteAndTenSeconds()
{
    QFETCH(QString, display);
    QFETCH(QString, warning);
    QCOMPARE(countdown::warningFor(display).value_or(QString()), warning);
}

void TestSpoken::eachQuestionIsInTheAnswerBoxWhenTheFocusArrives()
{
    GameFixture game;
    game.dialogs.answerInput(u"Luca"_s);
    game.nextQuestionIs(7);
    game.window->start();
    // The box exists once the load is done; the first focus comes with the activation.
    auto *box = game.txtAnswer();
    FocusListener listener(box);
    QTRY_VERIFY(box->hasFocus());
    game.answerThenNext(u"42"_s, 3);
    QTRY_VERIFY(box->hasFocus());

    // The question alone: its description is within its name, so a reader
    // does not repeat it, and the tooltip stays for the eye.
    QCOMPARE(listener.heard, (QStringList{u"6 per 7 | 6 per 7"_s, u"6 per 3 | 6 per 3"_s}));
    // The tooltips for the eye stay as designed.
    QCOMPARE(box->toolTip(), kAnswerTip);
    QCOMPARE(game.label("lblScore")->toolTip(), u"Questo è il tuo punteggio. Forza con il  record"_s);
    QVERIFY(box->text().isEmpty());
    QVERIFY(!game.button("cmdNext")->isEnabled());
}

void TestSpoken::theVerdictIsOnCmdNextWhenTheFocusArrives_data()
{
    QTest::addColumn<QStringList>("answers"); // to 6 x 7 each time
    QTest::addColumn<QString>("verdict");
    QTest::newRow("right") << QStringList{u"42"_s} << u"Esatto!"_s;
    QTest::newRow("wrong") << QStringList{u"41"_s} << u"No, fa 42."_s;
    QTest::newRow("empty box") << QStringList{QString()} << u"No, fa 42."_s;
    QTest::newRow("after four") << QStringList{u"42"_s, u"42"_s, u"1"_s, u"42"_s, u"2"_s} << u"No, fa 42."_s;
}

void TestSpoken::theVerdictIsOnCmdNextWhenTheFocusArrives()
{
    QFETCH(QStringList, answers);
    QFETCH(QString, verdict);
    GameFixture game;
    game.start(u"Luca"_s, 7);
    auto *next = game.button("cmdNext");
    FocusListener listener(next);
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (i > 0) {
            game.nextQuestionIs(7);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        game.answer(answers[i]);
    }
    QTRY_VERIFY(next->hasFocus());
    QCOMPARE(listener.heard.size(), answers.size());
    // In the name, for a reader that speaks no description.
    QCOMPARE(listener.heard.back(), verdict + u" | "_s + verdict);
    QCOMPARE(next->toolTip(), u"Go"_s);
    // The next question gives the button back its caption for flat review.
    game.nextQuestionIs(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(game.txtAnswer()->hasFocus());
    QCOMPARE(QAccessible::queryAccessibleInterface(next)->text(QAccessible::Name), u"Nuovo calcolo"_s);
}

void TestSpoken::aQuestionPosedInTheFocusedBoxIsNotified()
{
    // A reader says nothing of a new name on the focused box (Qt 6.4 sends
    // it without the name): the question comes by the notification.
    GameFixture game;
    game.start(u"Luca"_s, 7);
    auto *notice = game.window->findChild<SpokenNotice *>();
    ShowCounter counter(notice);
    game.answer(u"42"_s);
    game.txtAnswer()->setFocus(); // Tab back into the box, the answer on screen
    game.nextQuestionIs(3);
    QTest::keyClick(game.txtAnswer(), Qt::Key_Return);
    QCOMPARE(game.caption("lblNum2"), u"3"_s);
    QVERIFY(game.txtAnswer()->text().isEmpty());
    QCOMPARE(counter.shows, 1);
    QCOMPARE(QAccessible::queryAccessibleInterface(notice)->text(QAccessible::Name), u"6 per 3"_s);

    // From cmdNext, as usual, the focus brings it and no notification does.
    game.answerThenNext(u"18"_s, 5);
    QCOMPARE(counter.shows, 1);

    // With a speech server, the server says it at once, and no notification.
    GameFixture heard;
    RecordingSpeech speech;
    heard.window->setUrgentSpeech(&speech);
    heard.start(u"Luca"_s, 7);
    ShowCounter none(heard.window->findChild<SpokenNotice *>());
    heard.answer(u"42"_s);
    heard.txtAnswer()->setFocus();
    heard.nextQuestionIs(3);
    QTest::keyClick(heard.txtAnswer(), Qt::Key_Return);
    QCOMPARE(speech.said, (QStringList{u"6 per 7"_s, u"6 per 3"_s}));
    QCOMPARE(none.shows, 0);
}

// Counts what the window tells readers of the answer box.
class BoxUpdates {
public:
    explicit BoxUpdates(QObject *box)
    {
        s_box = box;
        s_count = 0;
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            s_count += event->object() == s_box;
        });
    }
    ~BoxUpdates() { QAccessible::installUpdateHandler(nullptr); }
    int count() const { return s_count; }

private:
    static inline QObject *s_box = nullptr;
    static inline int s_count = 0;
};

void TestSpoken::theDetailsAreCurrentOnTheSurfaceAlone()
{
    GameFixture game;
    game.writeRecordFile(kScoreFile, "2\r\n");
    game.writeRecordFile(kNameFile, "Marco\r\n");
    game.start(u"Luca"_s, 7);
    QAccessibleInterface *surface = QAccessible::queryAccessibleInterface(game.txtAnswer()->parentWidget());
    QCOMPARE(surface->role(), QAccessible::ToolBar);
    // Back a moment after the window's activation: see comingBackSaysWhatIsOnScreenFirst.
    game.window->showDetails();
    QCOMPARE(surface->text(QAccessible::Name),
             u"Il record è di Marco con 2 punti. Esatte 0, errate 0, totali 0. Tempo restante: 5 minuti."_s);
    game.answer(u"41"_s);
    const BoxUpdates updates(game.txtAnswer());
    const std::pair<int, QString> ticks[] = {
        {1, u"4 minuti e 59 secondi."_s}, {59, u"4 minuti e 1 secondo."_s}, {60, u"4 minuti."_s}, {299, u"1 secondo."_s}};
    int done = 0;
    for (const auto &[tick, left] : ticks) {
        for (; done < tick; ++done)
            game.window->timer1Tick();
        QCOMPARE(surface->text(QAccessible::Name),
                 u"Il record è di Marco con 2 punti. Esatte 0, errate 1, totali 1. Tempo restante: "_s + left);
    }
    QCOMPARE(updates.count(), 0);
}

void TestSpoken::theRecordIsReadOnTheLineItIsSeenOn()
{
    GameFixture game;
    game.writeRecordFile(kScoreFile, "12\r\n");
    game.writeRecordFile(kNameFile, "Marco\r\n");
    game.start();
    // The captions keep the files' text, line break and all; a reader gets
    // the text and the height of its one line, level with "Il record  è di ".
    QCOMPARE(game.caption("lblnome"), u"Marco\r\n"_s);
    QAccessibleInterface *title = QAccessible::queryAccessibleInterface(game.label("Label12"));
    const int middle = title->rect().center().y();
    for (const auto &[name, said] : {std::pair{"lblnome", u"Marco"_s}, std::pair{"lblpunti", u"12"_s}}) {
        QLabel *label = game.label(name);
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(reader->text(QAccessible::Name), said);
        QVERIFY2(std::abs(reader->rect().center().y() - middle) <= 5, name);
        QVERIFY(reader->rect().height() < label->height());
        QCOMPARE(reader->rect().topLeft(), label->mapToGlobal(QPoint(0, 0)));
    }
}

void TestSpoken::theClockWarnsByANotificationNoOneSees()
{
    GameFixture game;
    game.start();
    auto *notice = game.window->findChild<SpokenNotice *>();
    QVERIFY(notice);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(notice);
    QCOMPARE(reader->role(), QAccessible::Notification);
    QVERIFY(notice->size().isEmpty());
    QVERIFY(!notice->isVisible());

    // The warnings come on the ticks that bring the display to 00:01:00 and 00:00:10.
    ShowCounter counter(notice);
    const struct {
        int tick;
        int shows;
        QString said;
    } run[] = {{239, 0, {}},
               {240, 1, u"Attenzione, manca un minuto!"_s},
               {289, 1, u"Attenzione, manca un minuto!"_s},
               {290, 2, u"Attenzione, mancano dieci secondi!"_s},
               {300, 2, u"Attenzione, mancano dieci secondi!"_s}};
    int done = 0;
    for (const auto &step : run) {
        for (; done < step.tick; ++done)
            game.window->timer1Tick();
        QCOMPARE(counter.shows, step.shows);
        QCOMPARE(reader->text(QAccessible::Name), step.said);
    }
    QVERIFY(notice->size().isEmpty()); // shown to the reader, not to the eye
    QCOMPARE(game.caption("lblconto"), u"00:00:00"_s);
}

void TestSpoken::warningsAndTheScoreGoToUrgentSpeech_data()
{
    QTest::addColumn<bool>("serverAnswers");
    QTest::newRow("a speech server") << true;
    QTest::newRow("none: the notification") << false;
}

void TestSpoken::warningsAndTheScoreGoToUrgentSpeech()
{
    QFETCH(bool, serverAnswers);
    GameFixture game;
    RecordingSpeech speech;
    speech.answers = serverAnswers;
    game.window->setUrgentSpeech(&speech);
    game.start(u"Luca"_s, 7);
    auto *notice = game.window->findChild<SpokenNotice *>();
    ShowCounter counter(notice);
    game.answer(u"42"_s);
    for (int tick = 0; tick < 301; ++tick)
        game.window->timer1Tick();
    QVERIFY(game.window->hasEnded());
    // Each ending says the score, after the goodbye box, whose text stays.
    // The question first, as the window comes; the verdict shown again
    // after each warning that a server took, since it may have cut it.
    const QString verdictAgain = serverAnswers ? u"Esatto!"_s : QString();
    QStringList said{u"6 per 7"_s, u"Attenzione, manca un minuto!"_s, verdictAgain,
                     u"Attenzione, mancano dieci secondi!"_s, verdictAgain, u"Esatte 1, errate 0, totali 1."_s};
    said.removeAll(QString());
    QCOMPARE(speech.said, said);
    QCOMPARE(counter.shows, serverAnswers ? 0 : 3);
    QCOMPARE(game.dialogs.prompts().mid(game.dialogs.prompts().size() - 2),
             (QStringList{u"Ciao a presto. Ore 600"_s, QString::fromUtf16(game::kTimeUpAnnouncement)}));

    // Exit with no record: the score, and nothing after it.
    GameFixture exiting;
    RecordingSpeech told;
    exiting.window->setUrgentSpeech(&told);
    exiting.writeRecordFile(kScoreFile, "9\r\n");
    exiting.start(u"Luca"_s, 7);
    exiting.answer(u"41"_s);
    exiting.dialogs.clear();
    exiting.button("cmdExit")->click();
    QVERIFY(exiting.window->hasEnded());
    QCOMPARE(told.said, (QStringList{u"6 per 7"_s, u"Esatte 0, errate 1, totali 1."_s}));
    QVERIFY(exiting.dialogs.shown().empty());
}

void TestSpoken::theFocusGoesBackToThePlayAfterTheNewGameBox_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("waiting for the answer: the box") << false;
    QTest::newRow("answered: Nuovo calcolo") << true;
}

void TestSpoken::theFocusGoesBackToThePlayAfterTheNewGameBox()
{
    // No (Esc answers No too) leaves the game as it was; the keyboard goes
    // back where the player goes on, not to the menu bar that opened the box.
    QFETCH(bool, answered);
    GameFixture game;
    game.start(u"Luca"_s, 7);
    if (answered)
        game.answer(u"42"_s);
    game.window->menuBar()->setFocus();
    game.dialogs.answerMessage(platform::kResultNo);
    game.window->nextMenuClick();
    QWidget *expected = answered ? static_cast<QWidget *>(game.button("cmdNext")) : game.txtAnswer();
    QCOMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(game.caption("lblNum2"), u"7"_s);
}

void TestSpoken::noControlExistsWhileABoxOfALoadWaits()
{
    // A screen reader that meets the controls while the window is hidden
    // behind the boxes counts them as hidden for good.
    GameFixture game;
    QStringList boxesWithControls;
    game.dialogs.whileOpen = [&] {
        if (game.window->findChild<QWidget *>(u"txtAnswer"_s))
            boxesWithControls << game.dialogs.shown().back().prompt;
    };
    game.start(u"Anna"_s);
    QVERIFY(boxesWithControls.isEmpty());

    // A new game: its two questions come with the game on screen, the
    // reload's name prompt and greeting with no control left.
    game.dialogs.answerMessage(platform::kResultYes);
    game.dialogs.answerInput(u"7"_s);
    game.dialogs.answerInput(u"Bea"_s);
    game.nextQuestionIs(9);
    game.window->nextMenuClick();
    game.dialogs.whileOpen = nullptr;
    QCOMPARE(boxesWithControls, (QStringList{u"INIZIAMO UNA NUOVA GARA  ?"_s, u"Tavola pitagorica fino al numero? "_s}));
    QTRY_COMPARE(game.caption("lblNum2"), u"9"_s);
    QTRY_VERIFY(game.txtAnswer()->hasFocus());
    QCOMPARE(QAccessible::queryAccessibleInterface(game.txtAnswer())->text(QAccessible::Name), u"6 per 9"_s);
}

void TestSpoken::comingBackSaysWhatIsOnScreenFirst()
{
    // A reader coming back to the window says the tool bar around the focus,
    // named with the details, before the focus itself: the details are off
    // the tool bar until it has spoken, and the question is said at once.
    GameFixture game;
    RecordingSpeech speech;
    game.window->setUrgentSpeech(&speech);
    game.start(u"Luca"_s, 7);
    QAccessibleInterface *surface = QAccessible::queryAccessibleInterface(game.txtAnswer()->parentWidget());
    QCOMPARE(speech.said, QStringList{u"6 per 7"_s});
    QCOMPARE(surface->text(QAccessible::Name), QString());
    QTRY_VERIFY(surface->text(QAccessible::Name).startsWith(u"Non c'è ancora un record."_s));

    // Within the game the focus moves with no urgent word; an answer before
    // the details are back says nothing twice either.
    game.answer(u"41"_s);
    QCOMPARE(speech.said, QStringList{u"6 per 7"_s});

    // The menu bar and back, with the verdict shown, then with a question.
    for (const QString &shown : {u"No, fa 42."_s, u"6 per 3"_s}) {
        speech.said.clear();
        game.window->menuBar()->setFocus(Qt::MenuBarFocusReason);
        QCOMPARE(surface->text(QAccessible::Name), QString());
        game.window->nextMenuClick(); // answered No
        QTRY_COMPARE(speech.said, QStringList{shown});
        game.window->showDetails();
        QVERIFY(!surface->text(QAccessible::Name).isEmpty());
        game.nextQuestionIs(3);
        game.window->cmdNextClick();
    }
}

void TestSpoken::aWarningOverAVerdictSaysTheVerdictAgain()
{
    GameFixture game;
    RecordingSpeech speech;
    game.window->setUrgentSpeech(&speech);
    game.start(u"Luca"_s, 7);
    for (int tick = 0; tick < 289; ++tick)
        game.window->timer1Tick();
    game.answer(u"41"_s);
    speech.said.clear();
    game.window->timer1Tick();
    QCOMPARE(speech.said, (QStringList{u"Attenzione, mancano dieci secondi!"_s, u"No, fa 42."_s}));
}

void TestSpoken::aNewGameSaysTheScoreBeforeItsFirstBox()
{
    GameFixture game;
    RecordingSpeech speech;
    speech.answers = false; // what it is told is noted, and notified too
    game.window->setUrgentSpeech(&speech);
    game.start(u"Luca"_s, 7);
    game.answer(u"42"_s);
    game.nextQuestionIs(3);
    game.window->cmdNextClick();
    // A question posed in the focused box, told by a notification, which
    // the reloaded window must not show again.
    game.window->setFocus();
    game.txtAnswer()->setFocus();
    game.answer(u"18"_s);
    game.nextQuestionIs(5);
    game.txtAnswer()->setFocus();
    game.window->cmdNextClick();
    auto *notice = game.window->findChild<SpokenNotice *>();
    QVERIFY(notice->isVisible());
    QStringList boxesSaid;
    game.dialogs.whileOpen = [&] { boxesSaid << speech.said.join(u'|'); };
    game.dialogs.answerMessage(platform::kResultYes);
    game.nextQuestionIs(9);
    speech.said.clear();
    game.window->nextMenuClick();
    game.dialogs.whileOpen = nullptr;
    // The new-game box itself, then the bound prompt with the score said.
    QCOMPARE(boxesSaid.mid(0, 2), (QStringList{QString(), u"Esatte 2, errate 0, totali 2."_s}));
    QTRY_COMPARE(game.caption("lblNum2"), u"9"_s);
    QVERIFY(!notice->isVisible());
}

void TestSpoken::theVerdictsButtonTellsNoAccessKey()
{
    // Where am I ends with what a reader's action interface gives: "Alt+N"
    // after the verdict is noise, Enter asks for the next question anyway.
    GameFixture game;
    game.start(u"Luca"_s, 7);
    QAccessibleInterface *next = QAccessible::queryAccessibleInterface(game.button("cmdNext"));
    QAccessibleInterface *exit = QAccessible::queryAccessibleInterface(game.button("cmdExit"));
    QCOMPARE(exit->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{u"Alt+X"_s});
    QCOMPARE(next->text(QAccessible::Name), u"Nuovo calcolo"_s);
    game.answer(u"42"_s);
    QCOMPARE(next->text(QAccessible::Name), u"Esatto!"_s);
    QCOMPARE(next->role(), QAccessible::Button);
    QVERIFY(next->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()).isEmpty());
    // It still presses as a button does: the next question.
    game.nextQuestionIs(3);
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(game.caption("lblNum2"), u"3"_s);
}

void TestSpoken::theAnswerBoxTellsNoSelectionAndItsTextWhole()
{
    // The box selects its answer as Tab brings the focus, for the eye; a
    // reader told of it says "selezionato" before each question.
    GameFixture game;
    game.start(u"Luca"_s, 7);
    game.answer(u"42"_s);
    QLineEdit *box = game.txtAnswer();
    box->selectAll();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(box);
    QAccessibleTextInterface *text = reader->textInterface();
    QVERIFY(box->hasSelectedText());
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(reader->text(QAccessible::Value), u"42"_s);
    QVERIFY(reader->state().editable);
    // One run of attributes over the whole answer: a reader splits what it
    // says by the runs, and said only "4" of runs one character long.
    int start = -1;
    int end = -1;
    text->attributes(0, &start, &end);
    QCOMPARE((std::pair{start, end}), (std::pair{0, 2}));
    QCOMPARE(text->textAtOffset(-2, QAccessible::LineBoundary, &start, &end), u"42"_s);
    // Where flat review finds the digits: in the box, in their order.
    const QRect boxOnScreen(box->mapToGlobal(QPoint(0, 0)), box->size());
    QVERIFY(boxOnScreen.contains(text->characterRect(0)));
    QVERIFY(boxOnScreen.contains(text->characterRect(1)));
    QCOMPARE(text->characterRect(0).right() + 1, text->characterRect(1).left());
    QCOMPARE(text->offsetAtPoint(text->characterRect(1).topLeft() + QPoint(1, 1)), 1);
    // What a reader selects, the box selects.
    text->setSelection(0, 1, 2);
    QCOMPARE(box->selectedText(), u"2"_s);
}

void TestSpoken::aReaderWritesIntoTheAnswerBoxOnlyWhatItTakes_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("held");
    QTest::newRow("digits") << int(Replace) << u"56"_s << u"56"_s;
    QTest::newRow("a control character inserted") << int(Insert) << u"\x01"_s << u"42"_s;
    QTest::newRow("a control character as the value") << int(SetValue) << u"4\x1b"_s << u"42"_s;
    QTest::newRow("more than the box holds") << int(SetValue) << u"12345"_s << u"42"_s;
}

void TestSpoken::aReaderWritesIntoTheAnswerBoxOnlyWhatItTakes()
{
    // Through a reader's editable text as through the keyboard or a paste:
    // the referee would refuse a control character, and the game end.
    QFETCH(int, how);
    QFETCH(QString, written);
    QFETCH(QString, held);
    GameFixture game;
    game.start(u"Luca"_s, 7);
    QLineEdit *box = game.txtAnswer();
    box->setText(u"42"_s);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(box);
    switch (how) {
    case Insert:
        reader->editableTextInterface()->insertText(1, written);
        break;
    case Replace:
        reader->editableTextInterface()->replaceText(0, 2, written);
        break;
    default:
        reader->setText(QAccessible::Value, written);
    }
    QCOMPARE(box->text(), held);
}

QTEST_MAIN(TestSpoken)
#include "tst_spoken.moc"
