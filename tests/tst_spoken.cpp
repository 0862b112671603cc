// What a screen reader is told, for the ear alone: the texts themselves, and
// in a game the order in which the window sets them, since a reader speaks
// what a control says when the focus arrives and nothing when it changes.

#include "app/spokennotice.h"
#include "clock/countdown.h"
#include "gamefixture.h"
#include "quiz/spoken.h"

#include <QAccessible>
#include <QTest>

#include <optional>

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
    void theAnswerBoxTellsTheTimeLeft();
    void theClockWarnsByANotificationNoOneSees();
    void noControlExistsWhileABoxOfALoadWaits();
};

void TestSpoken::texts_data()
{
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("expected");
    QTest::newRow("question") << spoken::question(u"6"_s, u"7"_s) << u"Quanto fa 6 per 7?"_s;
    QTest::newRow("right") << spoken::rightVerdict(u"Luca"_s) << u"Esatto! Luca sei forte!"_s;
    QTest::newRow("right, name with blanks") << spoken::rightVerdict(u" Anna  B. "_s) << u"Esatto! Anna B. sei forte!"_s;
    QTest::newRow("right, no name") << spoken::rightVerdict(u" "_s) << u"Esatto! Sei forte!"_s;
    QTest::newRow("wrong") << spoken::wrongVerdict(u"6"_s, u"7"_s, u"42"_s) << u"Sbagliato! 6 per 7 fa 42."_s;
    QTest::newRow("wrong at 0") << spoken::wrongVerdict(u"6"_s, u"0"_s, u"0"_s) << u"Sbagliato! 6 per 0 fa 0."_s;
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
    game.answer(u"42"_s);
    game.nextQuestionIs(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(box->hasFocus());

    const QString time = u"Tempo restante: 5 minuti."_s;
    QCOMPARE(listener.heard, (QStringList{u"Quanto fa 6 per 7? | "_s + kAnswerTip + u". "_s + time,
                                          u"Quanto fa 6 per 3? | "_s + kAnswerTip + u". "_s + time}));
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
    QTest::newRow("right") << QStringList{u"42"_s} << u"Esatto! Luca sei forte! Esatte 1, errate 0, totali 1."_s;
    QTest::newRow("wrong") << QStringList{u"41"_s} << u"Sbagliato! 6 per 7 fa 42. Esatte 0, errate 1, totali 1."_s;
    QTest::newRow("empty box") << QStringList{QString()} << u"Sbagliato! 6 per 7 fa 42. Esatte 0, errate 1, totali 1."_s;
    QTest::newRow("after four") << QStringList{u"42"_s, u"42"_s, u"1"_s, u"42"_s, u"2"_s}
                                << u"Sbagliato! 6 per 7 fa 42. Esatte 3, errate 2, totali 5."_s;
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
    QCOMPARE(listener.heard.back(), u"Nuovo calcolo | "_s + verdict + u" Tempo restante: 5 minuti."_s);
    QCOMPARE(next->toolTip(), u"Go"_s);
}

void TestSpoken::theAnswerBoxTellsTheTimeLeft()
{
    GameFixture game;
    game.start();
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(game.txtAnswer());
    const std::pair<int, QString> ticks[] = {
        {1, u"4 minuti e 59 secondi."_s}, {59, u"4 minuti e 1 secondo."_s}, {60, u"4 minuti."_s}, {299, u"1 secondo."_s}};
    int done = 0;
    for (const auto &[tick, left] : ticks) {
        for (; done < tick; ++done)
            game.window->timer1Tick();
        QCOMPARE(reader->text(QAccessible::Description), kAnswerTip + u". Tempo restante: "_s + left);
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
    QCOMPARE(QAccessible::queryAccessibleInterface(game.txtAnswer())->text(QAccessible::Name), u"Quanto fa 6 per 9?"_s);
}

QTEST_MAIN(TestSpoken)
#include "tst_spoken.moc"
