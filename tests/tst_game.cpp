// A whole game in the window: start-up, the clock, the end of the game with
// its record check, a new game, and the window's own events.

#include "gamefixture.h"
#include "storeanswers.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// The box text for a record saved at Exit. A record saved when the time runs out shows the same
// text with a double quote added at its end, which the clock test appends by hand.
const QString kExitAnnouncement = u"Ok! Ho registrato il tuo record: C A M P I O N E"_s;

// Answers the question on screen right (or wrong) and asks the next one;
// false, and nothing done, when no question is on screen.
[[nodiscard]] bool answerQuestion(GameFixture &game, bool right)
{
    // An empty optional means that no question is on screen. It is checked before anything is
    // typed, so a false result leaves the game untouched.
    const std::optional<QString> product = game.rightAnswer();
    if (!product)
        return false;
    // Adding the digit 1 to the product gives a number that cannot equal it: 24 becomes 241, and 0
    // becomes 01, which reads as 1. The wrong answer therefore stays wrong whatever question the
    // fixture has posed.
    game.answerThenNext(right ? *product : *product + u'1');
    return true;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the suffix runs once for each of its rows. The tests build their own game,
// so none depends on what another left behind.
class TestGame : public QObject {
    Q_OBJECT

private slots:
    void startUpAsksTheNameGreetsAndShowsRecordAndClock();
    void aCancelledNameIsEmpty();
    void theEndTellsWhatTheStoreDid_data();
    void theEndTellsWhatTheStoreDid();
    void startUpCreatesMissingRecordFilesAndLeavesOthersAlone();
    void anUnusableRecordDirectoryIsReportedAndEndsTheProgram();
    void exitStoresOnlyAStrictlyHigherScore_data();
    void exitStoresOnlyAStrictlyHigherScore();
    void theClockRunsDownAndTheTickAfterZeroEndsTheGame();
    void newGameAnsweredNoChangesNothing();
    void newGameAnsweredYesStartsAgainFromTheDesign_data();
    void newGameAnsweredYesStartsAgainFromTheDesign();
    void activationPosesAQuestionOnlyAfterALoad();
    void minimisingRenamesTheWindowUntilANewGame();
    void closingTheWindowChecksNoRecord();
    void realDialogsFromTheNamePromptToExit();
};

void TestGame::startUpAsksTheNameGreetsAndShowsRecordAndClock()
{
    GameFixture game;
    // The record files are written before the start, because the start reads them. Their line ends
    // are part of the test: the captions further down are expected to show them unchanged.
    game.writeRecordFile(kScoreFile, "12\r\n");
    game.writeRecordFile(kNameFile, "Leo\r\n");
    // Begins true and is combined with "and" at each box, so a single box that opens with the
    // timer enabled leaves it false for the rest of the test.
    bool timerStoppedDuringBoxes = true;
    game.dialogs.whileOpen = [&] {
        // A window that has no timer yet passes too; what must not happen is an enabled timer
        // while a box waits for the player, since the clock would then run before the game has
        // begun.
        timerStoppedDuringBoxes &= !game.window->timer() || !game.window->timer()->isEnabled();
    };
    game.start(u"Anna"_s);
    // The hook holds a reference to the local flag. The game is declared first and so destroyed
    // last; dropping the hook here means it cannot reach the flag after the flag is gone.
    game.dialogs.whileOpen = nullptr;

    const auto &boxes = game.dialogs.shown();
    // Exactly two boxes, in this order: the name is asked first because the greeting after it
    // contains the name.
    QCOMPARE(boxes.size(), 2u);
    QCOMPARE(boxes[0].kind, ScriptedDialogs::Box::Kind::Input);
    QCOMPARE(boxes[0].prompt, u"Come ti chiami?"_s);
    QCOMPARE(boxes[0].title, u"Quorvella"_s);
    QCOMPARE(boxes[1].prompt, u" Anna vediamo se sei un vero campione  "_s);
    QCOMPARE(boxes[1].buttons, platform::kOkOnly);
    QVERIFY(timerStoppedDuringBoxes);
    // The timer was off during the boxes and must be on once the start is over.
    QVERIFY(game.window->timer()->isEnabled());

    QCOMPARE(game.caption("lblnome1"), u"Anna"_s);
    // The caption holds the bytes of the file with the line end included; nothing is trimmed for
    // display.
    QCOMPARE(game.caption("lblpunti"), u"12\r\n"_s);
    QCOMPARE(game.caption("lblnome"), u"Leo\r\n"_s);
    QCOMPARE(game.caption("lblconto"), u"00:05:00"_s);
    const game::Game &model = game.window->model();
    // The budget is a count apart from the clock's text. It falls by one for each tick, so the 300
    // ticks that take the text from 00:05:00 to 00:00:00 leave it at 600.
    QCOMPARE(model.clock().budget(), qint16(900));
    QCOMPARE(model.tableLimit(), qint16(6));
    QCOMPARE(model.tableLimitText(), u"6"_s);
    QCOMPARE(model.rightCount(), qint16(0));
    QVERIFY(game.window->isMaximized());
    QCOMPARE(game.window->windowTitle(), u"Gioca con la Quorvella"_s);
}

// The store decides what became of the record; the window says exactly that.
void TestGame::theEndTellsWhatTheStoreDid_data()
{
    // The columns must be declared in the order in which the rows stream their values. The store's
    // answer travels as an int and is cast back to its enum in the test.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("status");
    // One row for each entry of the shared table. A null box pointer becomes an empty string,
    // which the test reads as "no box is expected".
    for (const StoreAnswerAtExit &end : kStoreAnswersAtExit)
        QTest::newRow(end.row) << int(end.answer) << end.fails
                               << (end.box ? QString::fromUtf16(end.box) : QString()) << end.status;
}

void TestGame::theEndTellsWhatTheStoreDid()
{
    QFETCH(int, answer);
    QFETCH(bool, fails);
    QFETCH(QString, box);
    QFETCH(int, status);
    FakeRecordStore store;
    // The record to beat is 3, so the four right answers below lie strictly above it and the store
    // is asked to save.
    store.stored = {u"3\r\n"_s, u"Leo\r\n"_s};
    store.answer = records::SaveResult(answer);
    // The failure is set just for the rows that ask for it; the other rows get the answer chosen
    // above.
    if (fails)
        store.failure = platform::RuntimeError(platform::RuntimeError::Kind::File, u"/r/tavrec6.txt"_s,
                                               u"Input/output error"_s);
    // The store is declared before the game and so outlives it, which matters because the game
    // works on this store and not on files.
    GameFixture game(store);
    game.start(u"Anna"_s);
    QCOMPARE(game.caption("lblpunti"), u"3\r\n"_s);
    for (int i = 0; i < 4; ++i)
        QVERIFY(answerQuestion(game, true));
    // Forgets the name prompt and the greeting, so that the prompts compared below are those of
    // the ending alone.
    game.dialogs.clear();

    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);

    // The save is asked for once, with the score and the player's name, in the failing rows as
    // well: a failure does not lead to a second attempt.
    QCOMPARE(store.saved, QStringList{u"4/Anna"_s});
    QCOMPARE(game.dialogs.prompts(), box.isEmpty() ? QStringList() : QStringList{box});
    // The whole list is compared, so ending the program twice would fail just as a wrong status
    // would.
    QCOMPARE(game.terminator.statuses, std::vector<int>{status});
}

void TestGame::aCancelledNameIsEmpty()
{
    GameFixture game;
    // A null string stands for the name box being cancelled.
    game.start(QString());
    // The name sits between fixed spaces, one before and one after it. With an empty name the two
    // meet, hence the double space at the front; the message after the right answer below shows
    // the same effect.
    QCOMPARE(game.dialogs.shown()[1].prompt, u"  vediamo se sei un vero campione  "_s);
    QCOMPARE(game.caption("lblnome1"), QString());
    const std::optional<QString> product = game.rightAnswer();
    QVERIFY2(product, "no question on screen");
    game.answer(*product);
    QCOMPARE(game.caption("lblMessage"), u"Esatto!  sei forte!"_s);
}

void TestGame::startUpCreatesMissingRecordFilesAndLeavesOthersAlone()
{
    {
        // The inner scope destroys this first game before the second one is built, so two windows
        // never exist together.
        GameFixture game;
        game.start();
        QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray());
        QCOMPARE(game.recordFileBytes(kNameFile), QByteArray());
        QCOMPARE(game.caption("lblpunti"), QString());
        QCOMPARE(game.caption("lblnome"), QString());
    }
    GameFixture game;
    // No line end here, and trailing spaces in the name below: contents that a rewrite in the
    // program's own format would alter. Equal bytes after the start show that existing files were
    // left as they were.
    game.writeRecordFile(kScoreFile, "7");
    game.writeRecordFile(kNameFile, "Niccol\xf2  \r\n");
    game.start();
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray("7"));
    QCOMPARE(game.recordFileBytes(kNameFile), QByteArray("Niccol\xf2  \r\n"));
    // The single byte F2 of the file appears as ò, so the file is read in a one-byte encoding and
    // not as UTF-8, where that byte alone would be invalid.
    QCOMPARE(game.caption("lblnome"), u"Niccolò  \r\n"_s);
}

void TestGame::anUnusableRecordDirectoryIsReportedAndEndsTheProgram()
{
    GameFixture game;
    // A directory where the score file should be: it can be neither created nor read.
    QVERIFY(QDir().mkdir(game.recordFile(kScoreFile)));
    // The name is queued before the window is started, since the prompt needs its answer while
    // start() is still running.
    game.dialogs.answerInput(u"Anna"_s);
    game.window->start();
    // Status 1 marks the failed start; the normal endings in these tests give 0.
    QCOMPARE(game.terminator.statuses, std::vector<int>{1});
    QVERIFY(!game.window->isVisible());
    // The error is the last box shown. It must name the full path of the score file, so that the
    // user can tell which place is unusable.
    const QString error = game.dialogs.shown().back().prompt;
    QVERIFY2(error.contains(game.recordFile(kScoreFile)), qPrintable(error));
    // An enabled timer is accepted here provided that the window counts as ended, because a tick
    // after the end does nothing.
    QVERIFY(!game.window->timer()->isEnabled() || game.window->hasEnded());
}

void TestGame::exitStoresOnlyAStrictlyHigherScore_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("rightAnswers");
    QTest::addColumn<bool>("written");
    // Which score beats which record is records::beatsRecord's table.
    QTest::newRow("an equal score keeps the old record") << QByteArray("3\r\n") << 3 << false;
    // Three right answers against a stored 2. The row above uses the same three against a stored
    // 3, so the pair marks the exact border between keeping and replacing.
    QTest::newRow("a strictly higher score") << QByteArray("2\r\n") << 3 << true;
}

void TestGame::exitStoresOnlyAStrictlyHigherScore()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, rightAnswers);
    QFETCH(bool, written);
    GameFixture game;
    game.writeRecordFile(kScoreFile, stored);
    game.writeRecordFile(kNameFile, "Leo\r\n");
    // The spaces around the name and the full stop are deliberate: the name file must later hold "
    // Anna B. " exactly as typed, followed by a line end.
    game.start(u" Anna B. "_s);
    for (int i = 0; i < rightAnswers; ++i)
        QVERIFY(answerQuestion(game, true));
    // One wrong answer after the right ones. The stored score must still be 3 and not 4, which
    // shows that the right answers are counted and not the total.
    QVERIFY(answerQuestion(game, false));
    game.dialogs.clear();

    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    if (written) {
        QCOMPARE(game.dialogs.prompts(), QStringList{kExitAnnouncement});
        QCOMPARE(game.dialogs.shown()[0].title, u"Quorvella"_s);
        // The score is written as plain digits and a Windows line end, for example 3 followed by
        // CR and LF, the same form the tests use for existing files.
        QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray::number(rightAnswers) + "\r\n");
        QCOMPARE(game.recordFileBytes(kNameFile), QByteArray(" Anna B. \r\n"));
    } else {
        QVERIFY(game.dialogs.shown().empty());
        // Both files are compared byte for byte, so rewriting the old record with equal contents
        // passes but mixing in the new player's name does not.
        QCOMPARE(game.recordFileBytes(kScoreFile), stored);
        QCOMPARE(game.recordFileBytes(kNameFile), QByteArray("Leo\r\n"));
    }
    // Nothing runs after the end: no tick, no click.
    game.window->timer1Tick();
    // The terminator merely records its calls, so the process and the window are still there to be
    // clicked. The number of statuses must stay at one.
    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
    QCOMPARE(game.terminator.statuses.size(), 1u);
}

void TestGame::theClockRunsDownAndTheTickAfterZeroEndsTheGame()
{
    GameFixture game;
    game.start();
    // One right answer gives a score of 1, enough to beat the empty record of a fresh directory
    // when the time runs out.
    QVERIFY(answerQuestion(game, true));
    game.window->timer1Tick();
    QCOMPARE(game.caption("lblconto"), u"00:04:59"_s);
    // The first tick was made above, so counting from 2 to 300 brings the total to 300, the five
    // minutes of the clock.
    for (int tick = 2; tick <= 300; ++tick)
        game.window->timer1Tick();
    QCOMPARE(game.caption("lblconto"), u"00:00:00"_s);
    QCOMPARE(game.window->model().clock().budget(), qint16(600));
    // Reaching zero does not end the game by itself. The player still sees 00:00:00, and the
    // ending comes with the following tick.
    QVERIFY(game.terminator.statuses.empty());

    game.dialogs.clear();
    // Tick 301 finds the time already used up. It starts the ending and takes nothing more off, so
    // the text stays at zero and the budget at 600.
    game.window->timer1Tick();
    QCOMPARE(game.caption("lblconto"), u"00:00:00"_s);
    QCOMPARE(game.window->model().clock().budget(), qint16(600));
    const auto &boxes = game.dialogs.shown();
    QCOMPARE(boxes.size(), 2u);
    // The number in the goodbye is the remaining budget, 900 less the 300 ticks, and not the time
    // of day.
    QCOMPARE(boxes[0].prompt, u"Ciao a presto. Ore 600"_s);
    QCOMPARE(boxes[0].title, u"Data 22/12/26"_s);
    QCOMPARE(boxes[1].prompt, kExitAnnouncement + u'"');
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray("1\r\n"));
}

void TestGame::newGameAnsweredNoChangesNothing()
{
    GameFixture game;
    // The 4 is the second factor of the first question, so the question is known and its caption
    // can be compared afterwards.
    game.start(u"Anna"_s, 4);
    QVERIFY(answerQuestion(game, true));
    game.window->timer1Tick();
    const QString question = game.caption("lblNum2");
    game.dialogs.clear();
    // The answer must be queued before the menu click, because the box opens and closes inside
    // that call.
    game.dialogs.answerMessage(platform::kResultNo);
    game.window->nextMenuClick();

    const auto &boxes = game.dialogs.shown();
    // One box means that the refusal stops everything: neither the bound nor a name is asked for.
    QCOMPARE(boxes.size(), 1u);
    QCOMPARE(boxes[0].prompt, u"INIZIAMO UNA NUOVA GARA  ?"_s);
    QCOMPARE(boxes[0].title, u"INIZIARE NUOVA GARA"_s);
    QCOMPARE(boxes[0].buttons, platform::kYesNoQuestionDefaultNo);
    QCOMPARE(game.caption("lblScore"), u"1"_s);
    QCOMPARE(game.caption("lblNum2"), question);
    QCOMPARE(game.caption("lblconto"), u"00:04:59"_s);
    // The clock must be running again after the box, or a refused new game would leave the player
    // with a frozen game.
    QVERIFY(game.window->timer()->isEnabled());
}

void TestGame::newGameAnsweredYesStartsAgainFromTheDesign_data()
{
    QTest::addColumn<QString>("bound");
    QTest::addColumn<QString>("boundText");
    QTest::addColumn<int>("tableLimit");
    QTest::addColumn<bool>("defaultMessage");
    // How a typed bound reads is game::Game::chooseTableLimit's table.
    QTest::newRow("empty bound gives 10 with a message") << u""_s << u"10"_s << 10 << true;
    // The text is kept as typed while the number drops its fraction: "7.9" stays "7.9" and counts
    // as 7.
    QTest::newRow("a typed bound") << u"7.9"_s << u"7.9"_s << 7 << false;
}

void TestGame::newGameAnsweredYesStartsAgainFromTheDesign()
{
    QFETCH(QString, bound);
    QFETCH(QString, boundText);
    QFETCH(int, tableLimit);
    QFETCH(bool, defaultMessage);

    GameFixture game;
    game.start(u"Anna"_s, 4);
    QVERIFY(answerQuestion(game, false));
    game.window->timer1Tick();
    // Written after the first start, so the 5 can reach the caption only if the new game reads the
    // record again.
    game.writeRecordFile(kScoreFile, "5\r\n"); // stored meanwhile by another game
    game.dialogs.clear();

    // The answers are queued in the order in which the boxes will ask: the confirmation, then the
    // bound, then the name.
    game.dialogs.answerMessage(platform::kResultYes);
    game.dialogs.answerInput(bound);
    game.dialogs.answerInput(u"Bea"_s);
    QString boundDuringReload;
    // No row expects -1, so the comparison below fails if the hook never runs at the name prompt.
    qint16 limitDuringReload = -1;
    game.dialogs.whileOpen = [&] {
        // The chosen bound can be seen only for a short time: it is set before the name prompt,
        // and the load brings it back to 6. The hook therefore reads the model while that prompt
        // is open.
        if (game.dialogs.shown().back().prompt == u"Come ti chiami?"_s) {
            boundDuringReload = game.window->model().tableLimitText();
            limitDuringReload = game.window->model().tableLimit();
        }
    };
    // A 9 instead of the first game's 4, so the caption shows whether a new question was posed
    // after the reload.
    game.nextQuestionIs(9);
    game.window->nextMenuClick();
    game.dialogs.whileOpen = nullptr;

    QStringList expected{u"INIZIAMO UNA NUOVA GARA  ?"_s, u"Tavola pitagorica fino al numero? "_s};
    // This notice speaks to Anna, although Bea plays next: the bound is settled before the new
    // name is asked for.
    if (defaultMessage)
        expected << u" Anna siccome non hai scelto arriviamo fino al 10."_s;
    expected << u"Come ti chiami?"_s << u" Bea vediamo se sei un vero campione  "_s;
    QCOMPARE(game.dialogs.prompts(), expected);
    QCOMPARE(boundDuringReload, boundText);
    QCOMPARE(limitDuringReload, qint16(tableLimit));

    // The window comes back as designed, and Load and Activate run again.
    QTRY_COMPARE(game.caption("lblNum2"), u"9"_s);
    // The first game counted a wrong answer, so zero in all three captions shows that its counters
    // were not carried over.
    for (const char *counter : {"lblScore", "lblScore1", "lblScore2"})
        QCOMPARE(game.caption(counter), u"0"_s);
    QCOMPARE(game.window->windowTitle(), u"Gioca con la Quorvella"_s);
    QVERIFY(game.window->isMaximized());
    QCOMPARE(game.caption("lblnome1"), u"Bea"_s);
    QCOMPARE(game.caption("lblpunti"), u"5\r\n"_s);
    QCOMPARE(game.caption("lblconto"), u"00:05:00"_s);
    QCOMPARE(game.window->model().clock().budget(), qint16(900));
    // The bound chosen above has given way to 6 again with the load.
    QCOMPARE(game.window->model().tableLimitText(), u"6"_s);
    QVERIFY(game.window->timer()->isEnabled());
    // A fresh question is waiting for its answer, so the button for the next one is still
    // disabled.
    QVERIFY(!game.button("cmdNext")->isEnabled());
    QVERIFY(game.terminator.statuses.empty());
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray("5\r\n")); // the abandoned score is not stored
}

void TestGame::activationPosesAQuestionOnlyAfterALoad()
{
    GameFixture game;
    game.start(u"Anna"_s, 4);
    // An answer half typed. Posing a question again would disturb it, so it is a second witness
    // beside the log of draws.
    QTest::keyClicks(game.txtAnswer(), u"2"_s);
    // A new question needs random draws, which would lengthen this log. An unchanged log means
    // that none was posed, even if the same factors happened to come up again.
    const QString draws = game.random.log();

    // Another window of the desktop takes the focus, and the child comes back.
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation is carried out by the window system and arrives later as an event; without the
    // wait the test could go on before the focus has moved.
    QVERIFY(QTest::qWaitForWindowActive(&other));
    game.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(game.window.get()));
    // A box of the game closes and the window is active again.
    QMessageBox box(game.window.get());
    // Queued before exec() and delivered by the box's own event loop, which it then ends. Called
    // directly before exec(), accept() would have no open box to close, and exec() would wait for
    // a person.
    QTimer::singleShot(0, &box, &QMessageBox::accept);
    box.exec();
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives late
    // activation events time to arrive before the comparisons.
    QTest::qWait(20);

    QCOMPARE(game.random.log(), draws);
    QCOMPARE(game.caption("lblNum2"), u"4"_s);
    QCOMPARE(game.txtAnswer()->text(), u"2"_s);
}

void TestGame::minimisingRenamesTheWindowUntilANewGame()
{
    GameFixture game;
    game.start();
    game.window->showMinimized();
    // The change of window state arrives as an event, so the title is polled until it changes.
    QTRY_COMPARE(game.window->windowTitle(), u"Giocare con la tavola pitagorica"_s);
    game.window->showNormal();
    QTest::qWait(10);
    // Restoring the window does not bring the old title back; that takes the new game below.
    QCOMPARE(game.window->windowTitle(), u"Giocare con la tavola pitagorica"_s);
    game.dialogs.answerMessage(platform::kResultYes);
    game.dialogs.answerInput(u"8"_s);
    game.window->nextMenuClick();
    QCOMPARE(game.window->windowTitle(), u"Gioca con la Quorvella"_s);
}

void TestGame::closingTheWindowChecksNoRecord()
{
    GameFixture game;
    game.start();
    // One right answer would beat the empty record, so a record check on closing would show a box
    // and write a 1. Neither may happen.
    QVERIFY(answerQuestion(game, true));
    game.dialogs.clear();
    game.window->close();
    QVERIFY(game.dialogs.shown().empty());
    // Closing does not go through the terminator, unlike Exit and the end of the time.
    QVERIFY(game.terminator.statuses.empty());
    QCOMPARE(game.recordFileBytes(kScoreFile), QByteArray());
}

void TestGame::realDialogsFromTheNamePromptToExit()
{
    QTemporaryDir dir;
    // The path is handed over with its closing slash.
    FixedRecordDirectory directory(dir.path() + u'/');
    records::FileRecordStore store(directory);
    platform::QtDialogs dialogs;
    // These draws pose a question with 7 as its second factor and 6 as its first, hence the 42
    // typed below.
    ScriptedRandom random(questionDraws(2, 7));
    RecordingSound sound;
    RecordingTerminator terminator;
    RecordingHistory history;
    referee::SteadyClock clock;
    referee::LocalReferee referee(store, history, random, clock);
    // The parts are declared in the order in which they depend on one another, so the window is
    // destroyed first and what it was built from afterwards. The date is a fixed function, which
    // keeps the test independent of the day.
    Tavola window({dialogs, sound, terminator, referee, [] { return u"22/12/26"_s; }});

    QStringList seen;
    // Plays the person at each box as it opens: types into it, or presses Enter.
    QTimer person;
    // The boxes block their caller in an event loop of their own, where this timer goes on firing.
    // That is how the test can answer them from the same thread.
    person.setInterval(20);
    QObject::connect(&person, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        // There may be no box at this moment, or one that is not on screen; keys sent then would
        // be lost, so the next round tries again.
        if (!modal || !modal->isVisible())
            return;
        if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            seen << input->windowTitle() + u": "_s + input->labelText();
            auto *edit = input->findChild<QLineEdit *>();
            QTest::keyClicks(edit, u"Zoe"_s);
            // Return confirms the dialog and so lets the blocked call go on with the typed name.
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto *message = qobject_cast<QMessageBox *>(modal)) {
            seen << message->windowTitle() + u": "_s + message->text();
            QTest::keyClick(message, Qt::Key_Return);
        }
    });
    // Must run before start(), which opens the name prompt and does not come back until somebody
    // has answered it.
    person.start();
    window.start();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(window.findChild<QLabel *>(u"lblNum2"_s)->text(), u"7"_s);

    auto *answerBox = window.findChild<QLineEdit *>(u"txtAnswer"_s);
    QTest::keyClicks(answerBox, u"42"_s);
    QTest::keyClick(answerBox, Qt::Key_Return);
    QCOMPARE(window.findChild<QLabel *>(u"lblMessage"_s)->text(), u"Esatto! Zoe sei forte!"_s);
    // The click returns after the record announcement has been closed, so the timer must still be
    // running here and is stopped only afterwards.
    QTest::mouseClick(window.findChild<QAbstractButton *>(u"cmdExit"_s), Qt::LeftButton);
    person.stop();

    // Title and text of each box in the order of their opening. The list also shows that no box
    // was answered twice.
    QCOMPARE(seen, (QStringList{u"Quorvella: Come ti chiami?"_s,
                                u"Quorvella:  Zoe vediamo se sei un vero campione  "_s,
                                u"Quorvella: "_s + kExitAnnouncement}));
    QCOMPARE(terminator.statuses, std::vector<int>{0});
    QFile score(dir.filePath(kScoreFile));
    QVERIFY(score.open(QIODevice::ReadOnly));
    QCOMPARE(score.readAll(), QByteArray("1\r\n"));
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the test class is declared in a source file and not in a header.
QTEST_MAIN(TestGame)
#include "tst_game.moc"
