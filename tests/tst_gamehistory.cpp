// What the window hands to the history at each way a game ends: once, with
// its counters, its wrong answers, how it ended and whether it set a record.

#include "gamefixture.h"
#include "storeanswers.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <QDir>

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ways in which a test brings a game to its end. They are not the history's own endings: a
// refused new game ends nothing, and the close that follows is what gets kept.
enum class End { TimeUp, Exit, NewGame, NewGameRefused, Close };

// Answers 6 x 4 with each of typed in turn, asking for the next question after each.
void answerAll(GameFixture &game, const QStringList &typed)
{
    for (const QString &text : typed) {
        // The answer is given while the question is open; it decides the count and, if wrong, the
        // entry in the list of wrong answers.
        game.answer(text);
        // Set before Return is pressed, because that key poses the next question and uses up the
        // draws. The second factor thus stays 4 throughout, and 24 stays the right answer.
        game.nextQuestionIs(4);
        // The key goes to whichever widget has the focus after the answer, as it would for a
        // person who goes on pressing Enter.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
}

void endThe(GameFixture &game, End end)
{
    switch (end) {
    case End::TimeUp:
        // The ending normally comes at tick 301, after 300 ticks to zero. The limit of 1000 keeps
        // a clock that never ends from hanging the test; the checks that follow would then fail.
        for (int tick = 0; tick < 1000 && game.terminator.statuses.empty(); ++tick)
            game.window->timer1Tick();
        break;
    case End::Exit:
        QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
        break;
    case End::NewGame:
    case End::NewGameRefused:
        // The replies must be waiting before the menu click, since the boxes open inside it. After
        // a No, the bound and the name queued below are not asked for.
        game.dialogs.answerMessage(end == End::NewGame ? platform::kResultYes : platform::kResultNo);
        game.dialogs.answerInput(u"7"_s);
        game.dialogs.answerInput(u"Bea"_s);
        game.window->nextMenuClick();
        break;
    case End::Close:
        game.window->close();
        break;
    }
}

} // namespace

// The tests look at the records handed to the history writer, not at a file; the last one alone
// uses the real writer, on a spoiled file.
class TestGameHistory : public QObject {
    Q_OBJECT

private slots:
    void eachEndingKeepsTheGameOnce_data();
    void eachEndingKeepsTheGameOnce();
    void aNewGameStartsAHistoryOfItsOwn();
    void aSlowHistoryWriteEndsTheGameOnce();
    void aBrokenHistoryNeverStopsTheRecord_data();
    void aBrokenHistoryNeverStopsTheRecord();
};

void TestGameHistory::eachEndingKeepsTheGameOnce_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("saveAnswer");
    QTest::addColumn<bool>("saveFails");
    // When this is false the test stops after finding nothing kept, so the values for ending and
    // newRecord in those rows are fillers.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("newRecord");

    const int saved = int(records::SaveResult::Saved);
    // Four right answers, a wrong one and an empty one, which counts as wrong too: 4 right and 2
    // wrong of 6. The 4 lies above the stored record of 3, so the store's answer matters in the
    // Exit rows.
    const QStringList mixed{u"24"_s, u"23"_s, u"24"_s, u""_s, u"24"_s, u"24"_s};
    QTest::newRow("time up, a new record") << mixed << int(End::TimeUp) << saved << false << true
                                           << int(history::Ending::TimeUp) << true;
    // Whether the game counts as a new record depends on what the store did with it, so the flag
    // comes from the shared table and not from the score.
    for (const StoreAnswerAtExit &exit : kStoreAnswersAtExit)
        QTest::addRow("Exit, %s", exit.row) << mixed << int(End::Exit) << int(exit.answer) << exit.fails << true
                                            << int(history::Ending::Exit) << exit.newRecord;
    // One right answer against a record of 3: the store is not asked to save, and its prepared
    // answer plays no part.
    QTest::newRow("Exit, not above the record") << QStringList{u"24"_s, u"23"_s} << int(End::Exit) << saved
                                                << false << true << int(history::Ending::Exit) << false;
    // Exit keeps a game without answers, while a new game or a closed window drops it, as the rows
    // below show.
    QTest::newRow("Exit before any answer") << QStringList() << int(End::Exit) << saved << false << true
                                            << int(history::Ending::Exit) << false;
    QTest::newRow("a new game after answers") << mixed << int(End::NewGame) << saved << false << true
                                              << int(history::Ending::NewGame) << false;
    QTest::newRow("a new game before any answer") << QStringList() << int(End::NewGame) << saved << false << false
                                                  << 0 << false;
    // The game goes on, and the close that follows ends it.
    QTest::newRow("a new game refused, then the window closed")
        << mixed << int(End::NewGameRefused) << saved << false << true << int(history::Ending::WindowClosed) << false;
    QTest::newRow("the window closed after answers") << mixed << int(End::Close) << saved << false << true
                                                     << int(history::Ending::WindowClosed) << false;
    QTest::newRow("the window closed before any answer") << QStringList() << int(End::Close) << saved << false
                                                         << false << 0 << false;
}

void TestGameHistory::eachEndingKeepsTheGameOnce()
{
    QFETCH(QStringList, typed);
    QFETCH(int, end);
    QFETCH(int, saveAnswer);
    QFETCH(bool, saveFails);
    QFETCH(bool, kept);
    QFETCH(int, ending);
    QFETCH(bool, newRecord);

    FakeRecordStore store;
    store.stored = {u"3\r\n"_s, u"Leo\r\n"_s};
    store.answer = records::SaveResult(saveAnswer);
    // In the failing rows saving the record goes wrong, yet the game must still reach the history
    // once.
    if (saveFails)
        store.failure = platform::RuntimeError(platform::RuntimeError::Kind::File, u"/r/tavrec6.txt"_s,
                                               u"Input/output error"_s);
    GameFixture game(store);
    // A second of slack, so that a start time with less than millisecond precision is not taken
    // for one before the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    game.start(u"Zoë"_s, 4);
    answerAll(game, typed);
    endThe(game, End(end));
    // A later close, or a tick, never keeps the game a second time.
    game.window->close();
    game.window->timer1Tick();

    // Checked before front() is used, which would not be valid on an empty list.
    QCOMPARE(game.history.kept.size(), size_t(kept ? 1 : 0));
    if (!kept)
        return;
    const history::GameRecord &record = game.history.kept.front();
    // Counts the two wrong texts used in the rows. The mixed row has one of each, so 2 are wrong
    // and 6 - 2 = 4 are right.
    const int wrong = int(typed.count(u"23"_s) + typed.count(u""_s));
    QCOMPARE(record.player, u"Zoë"_s);
    QCOMPARE(record.right, int(typed.size()) - wrong);
    QCOMPARE(record.wrong, wrong);
    QCOMPARE(record.total, int(typed.size()));
    QCOMPARE(record.ending, history::Ending(ending));
    QCOMPARE(record.newRecord, newRecord);
    QList<history::WrongAnswer> wrongAnswers;
    for (const QString &text : typed) {
        // Builds the expected list in the order of the answers, each with the second factor 4 and
        // the text as typed. For the mixed row that is 4 with "23", then 4 with an empty text.
        if (text != u"24")
            wrongAnswers.append({4, text});
    }
    QCOMPARE(record.wrongAnswers, wrongAnswers);
    // The start must fall between the moment before the game began and now, which rules out an
    // unset date.
    QVERIFY(record.startedAt >= before && record.startedAt <= QDateTime::currentDateTime());
    QVERIFY(!record.id.isEmpty());
}

void TestGameHistory::aNewGameStartsAHistoryOfItsOwn()
{
    FakeRecordStore store;
    GameFixture game(store);
    game.start(u"Anna"_s, 4);
    // A wrong answer in the first game, so that a list carried over into the second would show.
    answerAll(game, {u"23"_s});
    // The draws for the first question of the second game must be ready before the new game is
    // started.
    game.nextQuestionIs(4);
    endThe(game, End::NewGame);
    QTRY_COMPARE(game.caption("lblNum2"), u"4"_s);
    // The typing below relies on the focus, which comes back some time after the window is shown
    // again; going on too early would send the keys elsewhere.
    QTRY_VERIFY(game.txtAnswer()->hasFocus());
    answerAll(game, {u"24"_s, u"24"_s});
    endThe(game, End::Exit);

    QCOMPARE(game.history.kept.size(), size_t(2));
    const history::GameRecord &first = game.history.kept[0];
    const history::GameRecord &second = game.history.kept[1];
    QCOMPARE(first.player, u"Anna"_s);
    QCOMPARE(second.player, u"Bea"_s);
    // The 23 belongs to the first game and must not appear here.
    QCOMPARE(second.wrongAnswers, QList<history::WrongAnswer>());
    QCOMPARE(second.right, 2);
    QVERIFY(second.newRecord);
    // Each game has an id of its own, although both were played in the same window.
    QVERIFY(first.id != second.id);
}

void TestGameHistory::aSlowHistoryWriteEndsTheGameOnce()
{
    // A write that waits for another program's lock, the windows painting
    // and the timers running meanwhile, longer than a tick.
    class SlowHistory final : public history::HistoryWriter {
    public:
        void keep(const history::GameRecord &game) noexcept override
        {
            // At 1300 milliseconds the wait is longer than the one-second tick, so the game's
            // timer can fire while the ending is still under way.
            platform::pauseKeepingWindowsPainted(std::chrono::milliseconds(1300));
            // Added after the wait, so a second call that came in during the first would leave a
            // second entry.
            kept.push_back(game);
        }
        std::vector<history::GameRecord> kept;
    } slow;
    FakeRecordStore store;
    // A record of 9 is out of reach for one right answer, which leaves the goodbye as the one box
    // to expect.
    store.stored = {u"9\r\n"_s, u"Leo\r\n"_s};
    GameFixture game(store, &slow);
    game.start(u"Anna"_s, 4);
    answerAll(game, {u"24"_s});
    game.dialogs.clear();
    // The tick that starts the ending is called directly and does not return until the slow write
    // is done. A timer tick arriving meanwhile meets a game whose ending has begun.
    endThe(game, End::TimeUp);

    // The box, the status and the kept game are each expected once; an ending entered a second
    // time would double at least one of them.
    QCOMPARE(game.dialogs.prompts(), QStringList{u"Ciao a presto. Ore 600"_s});
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QCOMPARE(slow.kept.size(), size_t(1));
}

void TestGameHistory::aBrokenHistoryNeverStopsTheRecord_data()
{
    QTest::addColumn<QByteArray>("spoiled"); // the history file's bytes; empty: a directory in its place
    QTest::newRow("not a database") << QByteArray(5000, 'x');
    // The length is given because the text contains zero bytes. Without it the array would stop at
    // the first one, after 15 characters; the literal has 20 in all.
    QTest::newRow("cut short") << QByteArray("SQLite format 3\0\x10\0\x01\x01", 20);
    QTest::newRow("a directory in its place") << QByteArray();
}

void TestGameHistory::aBrokenHistoryNeverStopsTheRecord()
{
    QFETCH(QByteArray, spoiled);
    QTemporaryDir dir;
    const QString historyFile = dir.filePath(history::historyFileName());
    // A directory under the file's name can be neither opened nor replaced as a file, a different
    // failure from unreadable contents.
    if (spoiled.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkdir(history::historyFileName()));
    } else {
        QFile file(historyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file object is destroyed at the end of this block, which flushes and closes it
        // before the game comes near the file.
        file.write(spoiled);
    }
    FixedRecordDirectory directory(dir.path() + u'/');
    records::FileRecordStore store(directory);
    // The function refers to the directory object, which is declared earlier and so outlives the
    // writer. The record and the history share this directory.
    history::DirectoryHistoryWriter writer([&directory] { return directory.path(); });
    GameFixture game(store, &writer);
    game.start(u"Anna"_s, 4);
    answerAll(game, {u"24"_s, u"24"_s});
    game.dialogs.clear();
    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);

    // The usual announcement and nothing else: trouble with the history is not shown to the
    // player, and the record is saved as if the history were in order.
    QCOMPARE(game.dialogs.prompts(), QStringList{QString::fromUtf16(game::kExitAnnouncement)});
    QCOMPARE(game.terminator.statuses, std::vector<int>{0});
    QFile score(dir.filePath(kScoreFile));
    QVERIFY(score.open(QIODevice::ReadOnly));
    QCOMPARE(score.readAll(), QByteArray("2\r\n"));
    QFile left(historyFile);
    // Spoiled contents must be left byte for byte as they were, neither repaired nor overwritten.
    // For the directory row there are no bytes to compare.
    if (!spoiled.isEmpty()) {
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), spoiled);
    }
}

// These tests work on real widgets with focus and keys, so they need the QApplication that this
// main() sets up.
QTEST_MAIN(TestGameHistory)
#include "tst_gamehistory.moc"
