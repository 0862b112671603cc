// The progress view offscreen: the CSV's bytes, and the view's class, child
// and games pages, their sort keys, words for the ear, keyboard path, print,
// help and export.

#include "progress/csvexport.h"
#include "progress/gamesmodel.h"
#include "progress/gridwords.h"
#include "progress/progresswindow.h"
#include "progress/summary.h"

#include <QAbstractItemModel>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QXYSeries>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds small histories in memory and checks what comes out of them: the CSV byte for byte, and
// the window through its object names, models, roles and key presses. This helper makes the plain
// record that timedGame extends with answers and times, and the two class helpers gather such
// records. The wrong count is read before the list is moved away, and the total is the sum of both
// counts, so a record agrees with itself. Callbacks passed to the window stand in for its dialogs,
// so a test can answer them and record what was said.
history::GameRecord played(const QString &player, int right, const QDateTime &when,
                           QList<history::WrongAnswer> wrong = {})
{
    history::GameRecord game;
    game.id = player + when.toString(Qt::ISODate);
    game.player = player;
    game.startedAt = when;
    game.right = right;
    game.wrong = int(wrong.size());
    game.total = right + game.wrong;
    game.wrongAnswers = std::move(wrong);
    return game;
}

// The offset is fixed at one hour east of UTC, so the days and hours expected below hold on a
// machine in any time zone.
QDateTime at(int day, int hour = 10)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, 0), QTimeZone(3600));
}

// Monday 14 to Tuesday 22 December 2026: Anna improves, Bruno falls back,
// Chiara played once.
QList<history::GameRecord> aClass()
{
    // Listed in the order played. Anna goes from 5 right of 7 to 14 of 14, Bruno from 20 of 20 to
    // 11 of 12. The tests below count on these numbers and days, so a change here moves their
    // expected rows.
    return {
        played(u"Anna"_s, 5, at(14), {{7, u"41"_s}, {8, u"46"_s}}),
        played(u"Bruno"_s, 20, at(14, 11)),
        played(u"Anna"_s, 9, at(16), {{7, u"43"_s}}),
        played(u"Bruno"_s, 18, at(17)),
        played(u"Anna"_s, 12, at(21), {{7, u""_s}}),
        played(u"Bruno"_s, 11, at(21, 11), {{3, u"19"_s}}),
        played(u"Chiara"_s, 15, at(22)),
        played(u"Anna"_s, 14, at(22, 11)),
    };
}

// Starts from a record of no answers and counts the right and wrong ones out of the list itself,
// so the counts cannot disagree with the questions. An empty list leaves a total of 0, which the
// chart test uses for a game of no answer.
history::GameRecord timedGame(const QString &player, const QDateTime &when, QList<history::AnsweredQuestion> asked)
{
    history::GameRecord game = played(player, 0, when);
    game.ending = history::Ending::TimeUp;
    // The conditional picks one of the two counters itself, not a copy, so the addition reaches
    // the record.
    for (const history::AnsweredQuestion &question : asked) {
        (question.right ? game.right : game.wrong) += 1;
        if (!question.right)
            game.wrongAnswers.append({question.factor, question.typed});
    }
    // The total from played was 0, so it is set again once the loop has counted. The list is moved
    // only now, because the loop still needed it.
    game.total = game.right + game.wrong;
    game.questions = std::move(asked);
    return game;
}

// Two full games of Anna's: 6 x 2 fluent, 6 x 3 right but slow, 6 x 7 still
// wrong; Bruno fluent on 6 x 4; Chiara right four times out of ten.
QList<history::GameRecord> timedClass()
{
    // Nine right of ten, 90%. The list is used for two games, so 6 x 7 comes to four tries, two
    // right and two wrong, and 6 x 2 to four right ones at one second each.
    const QList<history::AnsweredQuestion> anna{
        {2, u"12"_s, true, 1000}, {2, u"12"_s, true, 1000}, {3, u"18"_s, true, 4000}, {3, u"18"_s, true, 4000},
        {7, u"41"_s, false, 2000}, {7, u"42"_s, true, 2000}, {5, u"30"_s, true, 1000}, {5, u"30"_s, true, 1000},
        {5, u"30"_s, true, 1000}, {1, u"6"_s, true, 1000}};
    // Parentheses, not braces: this is the constructor that takes a count and a value, and makes
    // twelve copies of the answer.
    QList<history::AnsweredQuestion> bruno(12, {4, u"24"_s, true, 1500});
    // Six wrong and then four right make ten answers at 40%, enough for a full game and low enough
    // for Chiara to be named as needing help.
    QList<history::AnsweredQuestion> chiara(6, {8, u"46"_s, false, 2500});
    chiara.append(QList<history::AnsweredQuestion>(4, {8, u"48"_s, true, 2500}));
    return {timedGame(u"Anna"_s, at(21), anna), timedGame(u"Anna"_s, at(22), anna),
            timedGame(u"Bruno"_s, at(22, 11), bruno), timedGame(u"Chiara"_s, at(22, 12), chiara)};
}

// Reads the shown text of one column from top to bottom. The rows come from the model the view
// holds, so the list follows the current filter and order.
QStringList column(const QAbstractItemModel *model, int col)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, col).data().toString());
    return texts;
}

} // namespace

// The slots share no members: each test makes its own records and, where it needs one, its own
// window, so one can be run alone. A slot ending in _data fills the table for the slot of the same
// name.
class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void csvHoldsOneQuotedGameALine();
    void csvNeverHoldsAFormulaOrAControl_data();
    void csvNeverHoldsAFormulaOrAControl();
    void viewFiltersAndSortsTheGames();
    void gamesOrderedByTheirInstantAnUnreadableStartFirst();
    void classSaysWhoNeedsHelpFirstAndEachStateInWords();
    void childChartDrawsFullGamesAndShortOnesApart();
    void aFewChildrenComparedBesideTheOneChosen();
    void namesTypedTwoWaysAreOneChild();
    void keyboardReachesEveryPartAndLeavesTheTables();
    void classSortsByKeyboardAndItsArrowFollowsTheOrder();
    void aNameOfThousandsOfLettersFitsALaptop();
    void printsAPageAChildAndHelpsWithF1();
    void exportWritesTheGamesShown();
    void problemsAreShownAboveTheGames();
};

// Compares the whole output at once, so a change of column, quoting, rounding or line ending fails
// here. The three records cover a game without times, one without answers and one with a time for
// each answer.
void TestProgress::csvHoldsOneQuotedGameALine()
{
    // The name holds quotes, a comma and letters outside ASCII: the quotes must come out doubled,
    // and the comma must not split the field.
    history::GameRecord game = played(u"Niccolò \"Nico\", 3ª"_s, 5, at(22, 16), {{7, u"41"_s}, {3, u""_s}});
    game.id = u"abc-1"_s;
    game.ending = history::Ending::TimeUp;
    game.newRecord = true;
    history::GameRecord formula = played(u"=1+1"_s, 0, at(22, 17));
    formula.id = u"abc-2"_s;
    formula.machineName = u"aula-2"_s;
    history::GameRecord timed = played(u"Anna"_s, 0, at(21, 9));
    // played gives no questions, so the list and the counts are set by hand and have to agree.
    // 2450 + 61000 + 800 ms is 64.25 s, written as 64, and two right of three is written as 67.
    timed.questions = {{7, u"42"_s, true, 2450}, {7, u"41"_s, false, 61000}, {0, u"0"_s, true, 800}};
    timed.wrongAnswers = {{7, u"41"_s}};
    timed.right = 2;
    timed.wrong = 1;
    timed.total = 3;
    // The three bytes before the first quote are the UTF-8 byte order mark, by which a spreadsheet
    // can tell the encoding. They come once, at the very start.
    const QByteArray header = "\xEF\xBB\xBF\"Data\",\"Ora\",\"Giocatore\",\"Esatte\",\"Sbagliate\",\"Totale\","
                              "\"Precisione %\",\"Durata (s)\",\"Tipo di partita\",\"Fine\",\"Nuovo record\","
                              "\"Macchina\"";
    // Two headings for each factor from 0 to 9, a count of misses and the seconds, so twenty
    // columns stand between the fixed ones and the wrong answers. A row must keep the same pairs
    // in the same order.
    QByteArray facts;
    for (int factor = 0; factor < 10; ++factor)
        facts += ",\"6 \xC3\x97 " + QByteArray::number(factor) + " sbagliate\",\"6 \xC3\x97 " + QByteArray::number(factor)
                 + " secondi\"";
    const QByteArray noFacts = QByteArray(",0,\"\"").repeated(10);
    const QByteArray expected =
        header + facts + ",\"Risposte sbagliate\"\r\n"
        // Newest first, with no id; a game of no answer is told as such.
        "2026-12-22,17:00:00,\"'=1+1\",0,0,0,,,\"senza risposte\",\"Uscita\",\"no\",\"aula-2\"" + noFacts + ",\"\"\r\n"
        // No times kept: its misses alone, the length of a game whose time ran out.
        "2026-12-22,16:00:00,\"Niccol\xC3\xB2 \"\"Nico\"\", 3\xC2\xAA\",5,2,7,71,301,\"breve\",\"Tempo scaduto\",\"s\xC3\xAC\",\"\""
        ",0,\"\",0,\"\",0,\"\",1,\"\",0,\"\",0,\"\",0,\"\",1,\"\",0,\"\",0,\"\""
        ",\"6 \xC3\x97 7: 41, 6 \xC3\x97 3: (vuota)\"\r\n"
        // Each answer's seconds with a decimal comma, quoted.
        "2026-12-21,09:00:00,\"Anna\",2,1,3,67,64,\"breve\",\"Uscita\",\"no\",\"\""
        ",0,\"0,8\",0,\"\",0,\"\",0,\"\",0,\"\",0,\"\",0,\"\",1,\"2,5 61,0\",0,\"\",0,\"\""
        ",\"6 \xC3\x97 7: 41\"\r\n";
    // Handed over as the 21st, the 22nd at 17:00 and the 22nd at 16:00, which is neither order of
    // time, so the newest-first rows show that csvOf sorts by itself.
    QCOMPARE(progress::csvOf({timed, formula, game}), expected);
}

void TestProgress::csvNeverHoldsAFormulaOrAControl_data()
{
    // The second column is what must stand between the quotes of the player's field, without the
    // quotes themselves.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cell");
    QTest::newRow("a formula") << u"=6*7"_s << u"'=6*7"_s;
    // The _s literal knows its length, so the NUL at the front is part of the name and does not
    // end it. It has to be dropped before the first character is judged, or the = behind it would
    // be missed.
    QTest::newRow("a NUL before it") << u"\0=6*7"_s << u"'=6*7"_s;
    // A space is kept, not dropped, yet the = behind it still counts as first: the apostrophe goes
    // before the space.
    QTest::newRow("a space before it") << u" =6*7"_s << u"' =6*7"_s;
    QTest::newRow("a tab before @") << u"\t@SUM(A1)"_s << u"'@SUM(A1)"_s;
    // A no-break space and a zero-width space are treated like the plain one: kept, with the
    // apostrophe in front of them.
    QTest::newRow("invisible spaces before +") << u"\u00A0\u200B+1"_s << u"'\u00A0\u200B+1"_s;
    QTest::newRow("an escape before -") << u"\x1B-1"_s << u"'-1"_s;
    QTest::newRow("a C1 control before =") << u"\u0085=1"_s << u"'=1"_s;
    // The line break goes, so the game stays on one line. What remains starts with a letter, so
    // the = inside needs no apostrophe.
    QTest::newRow("a line break inside") << u"Anna\r\n=1"_s << u"Anna=1"_s;
    QTest::newRow("DEL alone") << u"\x7F"_s << QString();
    QTest::newRow("a name") << u"Niccolò"_s << u"Niccolò"_s;
    QTest::newRow("a sum not first") << u"3+3"_s << u"3+3"_s;
    // The apostrophe is there already and is not doubled.
    QTest::newRow("an apostrophe already") << u"'=1"_s << u"'=1"_s;
}

void TestProgress::csvNeverHoldsAFormulaOrAControl()
{
    QFETCH(QString, name);
    QFETCH(QString, cell);
    const QStringList lines = QString::fromUtf8(progress::csvOf({played(name, 3, at(22))})).split(u"\r\n"_s);
    // The header, the one game, and the empty piece after the last line end. A line break let
    // through from the name would make more.
    QCOMPARE(lines.size(), 3);
    // The third field is the player. Cutting at commas works because the date and time before it
    // have none and no name in the table has one; a row with a comma in its name would need
    // another way.
    QCOMPARE(lines[1].section(u',', 2, 2), u'"' + cell + u'"');
}

// The steps build on each other: the child is chosen, then the days, then the order, and each
// check reads the rows the steps before it left.
void TestProgress::viewFiltersAndSortsTheGames()
{
    progress::ProgressWindow view({aClass(), {}}, QDate(2026, 12, 22), {});
    auto *table = view.findChild<QTableView *>(u"games"_s);
    QVERIFY(table);
    const QAbstractItemModel *games = table->model();
    // Newest first.
    QCOMPARE(games->rowCount(), 8);
    QCOMPARE(games->index(0, 0).data().toString(), u"22/12/2026 11:00"_s);

    view.choosePlayer(1); // Anna
    // The class has eight games and four are Anna's. Entry 1 is the first child, as entry 0 comes
    // before the names.
    QCOMPARE(column(games, 1), QStringList(4, u"Anna"_s));
    view.chooseDays(QDate(2026, 12, 16), QDate(2026, 12, 21));
    // Both end days are included: the 9 of the 16th and the 12 of the 21st stay, while the 5 of
    // the 14th and the 14 of the 22nd fall out.
    QCOMPARE(column(games, 2), (QStringList{u"12"_s, u"9"_s}));
    // Sorted by the number, not the text: 9 before 12 going up; by a click
    // on the header, or from the keyboard's list of orders.
    table->sortByColumn(2, Qt::AscendingOrder);
    // As text, "12" would come before "9", so this order can only come from a numeric sort key.
    QCOMPARE(column(games, 2), (QStringList{u"9"_s, u"12"_s}));
    view.chooseOrder(3); // esatte, le più alte prima
    QCOMPARE(column(games, 2), (QStringList{u"12"_s, u"9"_s}));
    // Wrong answers read aloud in words.
    const QModelIndex wrong = games->index(0, progress::GamesModel::WrongAnswers);
    // Row 0 is now the game of 12 right. Its cell has one text for the eye and another for a
    // screen reader, where the sign between the factors becomes a word.
    QCOMPARE(wrong.data(Qt::AccessibleTextRole).toString(), u"6 per 7: nessuna risposta"_s);
    QCOMPARE(wrong.data().toString(), u"6 × 7: (vuota)"_s);

    // The same keys as the class's: Ctrl+O by the cell's column, then the
    // first order, newest first, back with the list of orders.
    view.findChild<QTabWidget *>(u"pages"_s)->setCurrentIndex(2);
    view.show();
    // Key presses and focus need an active window, so the test waits for it before it sends any.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    table->setFocus();
    table->setCurrentIndex(games->index(0, progress::GamesModel::Right));
    // The column is already sorted with the highest first, so the key turns it round: 9, then 12.
    QTest::keyClick(table, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(column(games, 2), (QStringList{u"9"_s, u"12"_s}));
    QTest::keyClick(table, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(column(games, 0), (QStringList{u"21/12/2026 10:00"_s, u"16/12/2026 10:00"_s}));
    // The list of orders has to follow the key, or it would go on naming an order the table no
    // longer has.
    QCOMPARE(view.findChild<QComboBox *>(u"order"_s)->currentIndex(), 0);
}

// In UTC the three ties are all at 09:00, and the one written 10:30 is at 08:30 because its offset
// is two hours. Sorting by the clock on the wall would put that one last.
void TestProgress::gamesOrderedByTheirInstantAnUnreadableStartFirst()
{
    // Read in this order: the same instant in two offsets, a later wall clock
    // that is earlier in time, a clock before 1970 and a start no one could read.
    QList<history::GameRecord> read{
        played(u"tie-a"_s, 1, QDateTime(QDate(2026, 12, 21), QTime(10, 0), QTimeZone(3600))),
        played(u"earlier"_s, 1, QDateTime(QDate(2026, 12, 21), QTime(10, 30), QTimeZone(7200))),
        played(u"tie-b"_s, 1, QDateTime(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC)),
        played(u"unreadable"_s, 1, QDateTime()),
        played(u"1960"_s, 1, QDateTime(QDate(1960, 1, 1), QTime(8, 0), Qt::UTC)),
        played(u"tie-c"_s, 1, QDateTime(QDate(2026, 12, 21), QTime(10, 0), QTimeZone(3600))),
    };
    const auto players = [](const QList<history::GameRecord> &games) {
        QStringList names;
        for (const history::GameRecord &game : games)
            names.append(game.player);
        return names;
    };
    // Reading a missing start as the epoch would place it after the game of 1960, whose time is
    // negative; it has to come before that one too. The ties keep the order in which they were
    // read, so the sort must be stable.
    const QStringList oldestFirst{u"unreadable"_s, u"1960"_s, u"earlier"_s, u"tie-a"_s, u"tie-b"_s, u"tie-c"_s};
    QCOMPARE(players(progress::inPlayOrder(read)), oldestFirst);

    // The table: newest first, the same instant in the order played; and back.
    read.removeAt(3);
    // The record at index 3, the unreadable one, has just been taken out, so the table holds five
    // games.
    progress::ProgressWindow view({read, {}}, QDate(2026, 12, 22), {});
    auto *table = view.findChild<QTableView *>(u"games"_s);
    // This is not the oldest-first list turned round, which would give tie-c, tie-b, tie-a. Games
    // of the same instant keep their order in both directions.
    QCOMPARE(column(table->model(), progress::GamesModel::Player),
             (QStringList{u"tie-a"_s, u"tie-b"_s, u"tie-c"_s, u"earlier"_s, u"1960"_s}));
    view.chooseOrder(1); // le più vecchie prima
    // The first name is skipped because the unreadable game is not in this window.
    QCOMPARE(column(table->model(), progress::GamesModel::Player), oldestFirst.mid(1));
}

void TestProgress::classSaysWhoNeedsHelpFirstAndEachStateInWords()
{
    progress::ProgressWindow view({timedClass(), {}}, QDate(2026, 12, 22), {});
    const QAbstractItemModel *grid = view.findChild<QTableView *>(u"class"_s)->model();
    // Accuracy is 40% for Chiara, 90% for Anna and 100% for Bruno. Chiara alone needs help, so she
    // alone is in bold.
    QCOMPARE(column(grid, 0), (QStringList{u"Chiara"_s, u"Anna"_s, u"Bruno"_s}));
    QVERIFY(grid->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!grid->index(1, 0).data(Qt::FontRole).value<QFont>().bold());
    // The column on who needs help is the last one, so its index is taken from the count and still
    // holds if columns are added before it.
    const int help = grid->columnCount() - 1;
    QVERIFY(grid->index(0, help).data().toString().startsWith(u"Da aiutare: precisione 40%"_s));
    QCOMPARE(grid->index(1, help).data(Qt::AccessibleTextRole).toString(), u"non ha bisogno di aiuto"_s);
    QVERIFY(view.findChild<QLabel *>(u"helpFirst"_s)->text().startsWith(u"Da aiutare prima: Chiara (precisione 40%"_s));

    // Anna's facts: each state in a word of its own and a colour of its own,
    // the counts behind it for the ear.
    const int first = progress::kClassFirstFactColumn;
    QSet<QRgb> colours;
    // The cell shows a short word and the screen reader gets the full state: 6 x 3 shows "lenta"
    // but is spoken as "giusta ma lenta".
    struct Fact {
        int factor;
        QString shown;
        QString state;
    };
    for (const Fact &fact : {Fact{2, u"fluente"_s, u"fluente"_s}, Fact{3, u"lenta"_s, u"giusta ma lenta"_s},
                             Fact{7, u"sbagliata"_s, u"ancora sbagliata"_s},
                             Fact{0, u"mai chiesta"_s, u"mai chiesta"_s}}) {
        // Row 1 is Anna, and the columns of facts run by factor, so 6 x 7 is seven columns after
        // the first.
        const QModelIndex cell = grid->index(1, first + fact.factor);
        QCOMPARE(grid->headerData(first + fact.factor, Qt::Horizontal).toString(), u"6 × %1"_s.arg(fact.factor));
        QCOMPARE(cell.data().toString(), fact.shown);
        QCOMPARE(cell.data(Qt::AccessibleTextRole).toString(), u"6 per %1: %2"_s.arg(fact.factor).arg(fact.state));
        colours.insert(cell.data(Qt::BackgroundRole).value<QColor>().rgb());
    }
    // The set drops duplicates, so two states painted in the same colour would leave fewer than
    // four.
    QCOMPARE(colours.size(), 4);
    // The counts on demand: a row read whole says each fact's state alone.
    const QModelIndex missed = grid->index(1, first + 7);
    // Each of Anna's two games asks 6 x 7 twice, once wrong and once right, which makes four
    // tries.
    QVERIFY(missed.data(Qt::AccessibleDescriptionRole).toString().contains(u"4 prove, 2 giuste, 2 sbagliate"_s));
    QCOMPARE(missed.data(Qt::ToolTipRole), missed.data(Qt::AccessibleDescriptionRole));
}

// Anna gets four records here: two full games, one short and one with no answer. The chart, its
// words and the table each have to treat the last two in their own way.
void TestProgress::childChartDrawsFullGamesAndShortOnesApart()
{
    QList<history::GameRecord> games = timedClass();
    // Three answers: a short game, drawn apart and out of the lines.
    games.append(timedGame(u"Anna"_s, at(20),
                           {{2, u"12"_s, true, 900}, {2, u"12"_s, true, 900}, {7, u"1"_s, false, 900}}));
    // No answer: no game at all.
    games.append(timedGame(u"Anna"_s, at(20, 12), {}));
    progress::ProgressWindow view({games, {}}, QDate(2026, 12, 22), {});
    view.choosePlayer(1); // Anna
    auto *chart = view.findChild<QChartView *>();
    QList<qsizetype> points;
    // The cast is unchecked, so it holds only while the chart draws nothing but line or point
    // series.
    for (const QAbstractSeries *series : chart->chart()->series())
        points.append(static_cast<const QXYSeries *>(series)->count());
    // Accuracy and right answers of the two full games; the short one apart.
    QCOMPARE(points, (QList<qsizetype>{2, 2, 1}));
    // Point 1 of the first series is the second full game: nine right of ten. The short game's 67%
    // would show here if it were let into the line.
    QCOMPARE(static_cast<const QXYSeries *>(chart->chart()->series()[0])->at(1).y(), 90.0);
    const QString words = view.findChild<QLabel *>(u"chartText"_s)->text();
    // Three games, not four: the short one is counted and named as short, the one of no answer is
    // left out. The same words serve as the chart's description for a screen reader.
    QVERIFY2(words.startsWith(u"Anna: 3 partite (1 breve)"_s), qPrintable(words));
    QCOMPARE(chart->accessibleDescription(), words);
    QVERIFY(view.findChild<QLabel *>(u"practise"_s)->text().contains(u"6 × 7"_s));

    const QAbstractItemModel *facts = view.findChild<QTableView *>(u"facts"_s)->model();
    QCOMPARE(facts->rowCount(), 10);
    // There is one row for each factor, starting from 0, so row 7 is 6 x 7.
    QCOMPARE(facts->index(7, 1).data().toString(), u"ancora sbagliata"_s);
    QCOMPARE(facts->index(7, 0).data(Qt::AccessibleTextRole).toString(), u"6 per 7"_s);

    // The table of games says which one was short, and the game of no answer is none.
    const QAbstractItemModel *table = view.findChild<QTableView *>(u"games"_s)->model();
    // Newest first: the full games of the 22nd and the 21st, then the short one of the 20th. Two
    // right of three gives its 67%.
    QCOMPARE(column(table, progress::GamesModel::Kind), (QStringList{u"completa"_s, u"completa"_s, u"breve"_s}));
    QCOMPARE(column(table, progress::GamesModel::Accuracy), (QStringList{u"90%"_s, u"90%"_s, u"67%"_s}));
}

// The list offers the chosen child as well, and ticking that entry must not draw the same lines
// twice.
void TestProgress::aFewChildrenComparedBesideTheOneChosen()
{
    progress::ProgressWindow view({timedClass(), {}}, QDate(2026, 12, 22), {});
    view.choosePlayer(1); // Anna
    auto *compare = view.findChild<QListWidget *>(u"compare"_s);
    QCOMPARE(compare->count(), 3);
    for (int row = 0; row < compare->count(); ++row)
        compare->item(row)->setCheckState(Qt::Checked); // Anna herself too: drawn once
    const QList<QAbstractSeries *> series = view.findChild<QChartView *>()->chart()->series();
    // Three series for Anna, among them the one for short games although she has none here, and
    // one for each of the other two. The indexes 3 and 4 below depend on that.
    QCOMPARE(series.size(), 3 + 2);
    QCOMPARE(series[3]->name(), u"Precisione di Bruno"_s);
    QCOMPARE(static_cast<const QXYSeries *>(series[4])->count(), 1); // Chiara's one full game
    const QString words = view.findChild<QLabel *>(u"chartText"_s)->text();
    QVERIFY2(words.contains(u" A confronto: Bruno: "_s) && words.contains(u" Chiara: "_s), qPrintable(words));
}

// The added name differs by a leading space and a small letter, and must still fall under the
// child already known.
void TestProgress::namesTypedTwoWaysAreOneChild()
{
    QList<history::GameRecord> games = timedClass();
    games.append(timedGame(u" anna"_s, at(22, 15), {{2, u"12"_s, true, 900}}));
    progress::ProgressWindow view({games, {}}, QDate(2026, 12, 22), {});
    auto *players = view.findChild<QComboBox *>(u"player"_s);
    // The entry that comes first and three children. A fourth child would make five.
    QCOMPARE(players->count(), 4);
    QCOMPARE(players->itemText(1), u"Anna"_s);
    view.choosePlayer(1);
    // Anna's two games and the one typed the other way.
    QCOMPARE(view.findChild<QTableView *>(u"games"_s)->model()->rowCount(), 3);
}

// On each page the focus starts at a combo box and Tab is pressed twenty times. A table that kept
// Tab for its own cells would hold the focus, and the parts after it would be missing from the
// list at the end.
void TestProgress::keyboardReachesEveryPartAndLeavesTheTables()
{
    progress::ProgressWindow view({aClass(), {}}, QDate(2026, 12, 22), {});
    view.choosePlayer(1);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *pages = view.findChild<QTabWidget *>(u"pages"_s);
    QStringList reached;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        view.findChild<QComboBox *>()->setFocus();
        for (int press = 0; press < 20; ++press) {
            QWidget *focus = QApplication::focusWidget();
            // The focus may sit on a nameless inner widget, such as the line edit of a date box.
            // Climbing through the parents credits the named part around it.
            for (QWidget *part = focus; part; part = part->parentWidget()) {
                if (!part->objectName().isEmpty() && !reached.contains(part->objectName()))
                    reached.append(part->objectName());
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
    }
    // Tab goes from box to box, not through a day's parts.
    view.findChild<QWidget *>(u"from"_s)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"to"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"from"_s);
    // The parts are spread over several pages, so the names are gathered over the whole walk and
    // checked once. A failure prints what was reached.
    for (const QString &part : {u"player"_s, u"from"_s, u"to"_s, u"order"_s, u"export"_s, u"print"_s, u"help"_s,
                                u"class"_s, u"chart"_s, u"chartText"_s, u"practise"_s, u"compare"_s, u"facts"_s, u"games"_s})
        QVERIFY2(reached.contains(part), qPrintable(reached.join(u", "_s)));
}

void TestProgress::classSortsByKeyboardAndItsArrowFollowsTheOrder()
{
    progress::ProgressWindow view({timedClass(), {}}, QDate(2026, 12, 22), {});
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto *table = view.findChild<QTableView *>(u"class"_s);
    const QHeaderView *header = table->horizontalHeader();
    const QStringList helpFirst{u"Chiara"_s, u"Anna"_s, u"Bruno"_s};
    QCOMPARE(column(table->model(), 0), helpFirst);
    // Section -1 means no arrow: the order by need of help is not the order of one column.
    QCOMPARE(header->sortIndicatorSection(), -1);

    const int accuracy = 1;
    table->setFocus();
    table->setCurrentIndex(table->model()->index(0, accuracy));
    // Accuracy going up is 40, 90, 100, the same rows as before, so only the arrow can show that
    // the key has worked.
    QTest::keyClick(table, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(header->sortIndicatorSection(), accuracy);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(column(table->model(), 0), helpFirst);
    QTest::keyClick(table, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Accuracy going down: 100, 90, 40.
    const QStringList best{u"Bruno"_s, u"Anna"_s, u"Chiara"_s};
    QCOMPARE(column(table->model(), 0), best);

    // New days fill the table again: the order still is the one the arrow shows.
    view.chooseDays(QDate(2026, 12, 14), QDate(2026, 12, 21));
    view.chooseDays(QDate(2026, 12, 14), QDate(2026, 12, 22));
    QCOMPARE(column(table->model(), 0), best);
    QCOMPARE(header->sortIndicatorSection(), accuracy);

    // The first order back, and no arrow left on the header.
    QTest::keyClick(table, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(column(table->model(), 0), helpFirst);
    QCOMPARE(header->sortIndicatorSection(), -1);

    // Enter on a child opens the child's page.
    table->setCurrentIndex(table->model()->index(1, 0));
    // Row 1 is Anna. Enter has to change the page, the chosen child and the chart's words
    // together.
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(view.findChild<QTabWidget *>(u"pages"_s)->currentIndex(), 1);
    QCOMPARE(view.findChild<QComboBox *>(u"player"_s)->currentText(), u"Anna"_s);
    QVERIFY(view.findChild<QLabel *>(u"chartText"_s)->text().startsWith(u"Anna: "_s));
}

// The name comes from what a child types, so its length must not decide the width of the window,
// the columns or the chart's title.
void TestProgress::aNameOfThousandsOfLettersFitsALaptop()
{
    QList<history::GameRecord> games = timedClass();
    // Wrong ten times: a child who needs help, named first of all.
    games.append(timedGame(QString(3000, u'W'), at(22, 16),
                           QList<history::AnsweredQuestion>(10, {2, u"1"_s, false, 900})));
    progress::ProgressWindow view({games, {}}, QDate(2026, 12, 22), {});
    // A piece of the name is enough here, so the label is free to shorten it.
    QVERIFY(view.findChild<QLabel *>(u"helpFirst"_s)->text().contains(u"WWW"_s));
    view.resize(1366, 740);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY2(view.minimumSizeHint().width() <= 1366, qPrintable(QString::number(view.minimumSizeHint().width())));
    for (const QString &name : {u"class"_s, u"games"_s}) {
        const QHeaderView *header = view.findChild<QTableView *>(name)->horizontalHeader();
        // The limit is checked on all sections but the last, where the loop stops.
        for (int column = 0; column + 1 < header->count(); ++column)
            QVERIFY2(header->sectionSize(column) <= 400, qPrintable(name + QString::number(column)));
    }
    // The long name is the last entry of the list, so the count finds it.
    view.choosePlayer(view.findChild<QComboBox *>(u"player"_s)->count() - 1);
    QVERIFY(view.findChild<QChartView *>()->chart()->title().size() < 100);
}

void TestProgress::printsAPageAChildAndHelpsWithF1()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"classe.pdf"_s);
    // The callback reads this variable when it is called, so setting it to another path later
    // redirects the next print.
    QString printTo = file;
    QStringList helped;
    QStringList told;
    // The four callbacks are, in order: choose the export file, tell a message, set up the
    // printer, show the help. The first is left empty because nothing is exported here.
    progress::ProgressPeople people{{}, [&](QWidget *, const QString &t) { told << t; },
                                    [&](QWidget *, QPrinter &printer) {
                                        // Printing goes to a PDF file, so no printer is needed and
                                        // the pages can be counted. Returning true stands for the
                                        // dialog being accepted.
                                        printer.setOutputFormat(QPrinter::PdfFormat);
                                        printer.setOutputFileName(printTo);
                                        return true;
                                    },
                                    [&](QWidget *, const QString &text) { helped << text; }};
    progress::ProgressWindow view({timedClass(), {}}, QDate(2026, 12, 22), people);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const auto pagesPrinted = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
        QFile printed(printTo);
        // The newline after "/Page" keeps the "/Type /Pages" entry of the page tree out of the
        // count. A file that cannot be opened gives -1, which no count of pages can be.
        return printed.open(QIODevice::ReadOnly) ? printed.readAll().count("/Type /Page\n") : -1;
    };
    // One page for each of the three children; with Bruno alone chosen, the same file is written
    // anew with one.
    QCOMPARE(pagesPrinted(), 3);
    view.choosePlayer(2); // Bruno alone
    QCOMPARE(pagesPrinted(), 1);
    QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));

    // A printer that cannot be written is told, not taken for done.
    printTo = u"/nonexistent/dir/classe.pdf"_s;
    // The folder does not exist, so no file is made and the count is -1. The list of messages was
    // empty until now, so it must hold just this one.
    QCOMPARE(pagesPrinted(), -1);
    QCOMPARE(told, QStringList{u"Non posso stampare su «/nonexistent/dir/classe.pdf»: le pagine non sono state stampate."_s});

    // The help has to name each of the four states in the words the class page speaks, as well as
    // the keys for sorting and printing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(helped.size(), 1);
    for (const QString &words : {u"fluente"_s, u"giusta ma lenta"_s, u"ancora sbagliata"_s, u"mai chiesta"_s,
                                 u"Ctrl+O"_s, u"Ctrl+P"_s})
        QVERIFY2(helped[0].contains(words), qPrintable(words));
}

void TestProgress::exportWritesTheGamesShown()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"classe.csv"_s);
    QStringList told;
    progress::ProgressWindow view({aClass(), {}}, QDate(2026, 12, 22),
                                  {[&](QWidget *) { return file; },
                                   [&](QWidget *, const QString &t) { told << t; }, {}, {}});
    view.choosePlayer(2); // Bruno
    // The file is opened right after the click, so the export has to be finished when the click
    // returns.
    view.findChild<QPushButton *>(u"export"_s)->click();
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QList<history::GameRecord> bruno;
    // Bruno's games are gathered in the order played. csvOf puts them newest first by itself, so
    // the bytes match whatever order the window keeps them in.
    for (const history::GameRecord &game : aClass()) {
        if (game.player == u"Bruno")
            bruno.append(game);
    }
    QCOMPARE(written.readAll(), progress::csvOf(bruno));
    QCOMPARE(told, QStringList{u"Ho esportato 3 partite in «%1»."_s.arg(file)});

    // A place that cannot be written is told, not hidden.
    progress::ProgressWindow nowhere({aClass(), {}}, QDate(2026, 12, 22),
                                     {[](QWidget *) { return u"/nonexistent/dir/x.csv"_s; },
                                      [&](QWidget *, const QString &t) { told << t; }, {}, {}});
    // Called directly instead of by the button. The messages go to the same list as before, so the
    // last one is read.
    nowhere.exportShown();
    QVERIFY(told.last().startsWith(u"Non posso scrivere «/nonexistent/dir/x.csv»"_s));
}

void TestProgress::problemsAreShownAboveTheGames()
{
    const QString problem = u"Il file «/x/storia-1.sqlite» non è una storia di Quorvella: non lo leggo."_s;
    progress::ProgressWindow view({aClass(), {problem}}, QDate(2026, 12, 22), {});
    auto *problems = view.findChild<QLabel *>(u"problems"_s);
    QCOMPARE(problems->text(), problem);
    // The window is not shown, so isVisible would be false in either case. isHidden tells whether
    // the label itself was hidden.
    QVERIFY(!problems->isHidden());
    // With no games and no problems, the same label says that there is nothing to show yet.
    progress::ProgressWindow empty({}, QDate(2026, 12, 22), {});
    QVERIFY(empty.findChild<QLabel *>(u"problems"_s)->text().startsWith(u"Non c'è ancora nessuna partita"_s));
}

// The tests build widgets, so this main makes a full QApplication.
QTEST_MAIN(TestProgress)
#include "tst_progress.moc"
