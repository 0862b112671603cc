// Games played through the real window, with known answers after known
// delays on the referee's clock, into the history; then the figures, the
// CSV and the printed pages read back as a parent or a teacher gets them.

#include "figures/children.h"
#include "gamefixture.h"
#include "progress/childpage.h"
#include "progress/csvexport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One question: 6 x factor, what the child types, and after how long.
struct Step {
    int factor;
    QString typed;
    int ms;
};

// Plays the steps through the window, leaves with Exit, and gives the game
// as the history got it.
history::GameRecord play(const QString &name, const QList<Step> &steps)
{
    // A new window and history for each game, so the history must end up with exactly one record.
    GameFixture game;
    game.start(name, steps.front().factor);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        // The clock is moved by hand before the answer is typed, so the recorded time is the
        // step's own and the test does not wait for it.
        game.clock.advance(std::chrono::milliseconds(steps[i].ms));
        game.answer(steps[i].typed);
        if (i + 1 < steps.size()) {
            // The next factor is set before Return is pressed. After the last answer there is no
            // Return: the game is left with Exit straight away.
            game.nextQuestionIs(steps[i + 1].factor);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
    }
    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
    // QCOMPARE leaves its function with a plain return when it fails, which a function returning a
    // record does not allow; the lambda gives it a void one. Play then goes on, so the next line
    // still has to allow for an empty history.
    [&] { QCOMPARE(game.history.kept.size(), size_t(1)); }();
    return game.history.kept.empty() ? history::GameRecord() : game.history.kept.front();
}

// Anna: 6 x 7 three times within 3 s (the last exactly 3 s), 6 x 8 once
// slow, 6 x 4 and 6 x 5 missed once each, 6 x 3 right but slow; 12 answers
// in 65.5 s: a full game. Then, as "anna ", three quick 6 x 9: a short game.
// Bruno: 4 right of 10 in over a minute.
QList<history::GameRecord> theClass()
{
    const QList<Step> anna{{7, u"42"_s, 1000},  {7, u"42"_s, 2000},  {7, u"42"_s, 3000}, {8, u"48"_s, 4500},
                           {8, u"48"_s, 1000},  {8, u"48"_s, 1000},  {4, u"23"_s, 2000}, {4, u"24"_s, 1000},
                           {3, u"18"_s, 20000}, {3, u"18"_s, 20000}, {5, u"30"_s, 9000}, {5, u"31"_s, 1000}};
    const QList<Step> again{{9, u"54"_s, 900}, {9, u"54"_s, 800}, {9, u"54"_s, 700}};
    QList<Step> bruno;
    // 4 right of 10, at 7 s each: 70 s, past the 60 s that a game left with Exit needs to be full.
    for (int i = 0; i < 10; ++i)
        bruno.append({2, i < 4 ? u"12"_s : u"13"_s, 7000});
    // The elements of a braced list are evaluated left to right, so the games are played in this
    // order and the tests can find them by index.
    return {play(u"Anna"_s, anna), play(u"anna "_s, again), play(u"Bruno"_s, bruno)};
}

// The cells of a CSV line, quotes taken off.
QStringList cellsOf(const QString &line)
{
    // Starts with one empty cell, so a line with n separating commas gives n + 1 cells, empty ones
    // at the end included.
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Inside quotes a doubled quote stands for one. This case has to come before the plain
        // quote, which would switch the quoting off and on and lose the character.
        if (c == u'"' && quoted && i + 1 < line.size() && line[i + 1] == u'"')
            cells.back() += line[++i];
        else if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            cells.append(QString());
        else
            cells.back() += c;
    }
    return cells;
}

QString normalised(const QString &text)
{
    // Compatibility forms such as ligatures and no-break spaces become plain characters, and line
    // breaks become single spaces, so a sentence is found wherever the page wraps it.
    return text.normalized(QString::NormalizationForm_KC).simplified();
}

} // namespace

class TestFiguresPlayed : public QObject {
    Q_OBJECT

private slots:
    // The games are played once and shared by all the tests, which just read them.
    void initTestCase() { m_games = theClass(); }
    void theHistoryHoldsEachAnswersTime();
    void theFiguresTellWhoNeedsHelpAndWithWhichFact();
    void theCsvHoldsEachFactsMissesAndSeconds();
    void thePagesSayWhatToPractise();

private:
    QList<history::GameRecord> m_games;
};

void TestFiguresPlayed::theHistoryHoldsEachAnswersTime()
{
    QCOMPARE(m_games.size(), 3);
    const history::GameRecord &anna = m_games[0];
    QCOMPARE(anna.total, 12);
    QCOMPARE(anna.questions[2], (history::AnsweredQuestion{7, u"42"_s, true, 3000}));
    QCOMPARE(anna.questions[11], (history::AnsweredQuestion{5, u"31"_s, false, 1000}));
}

void TestFiguresPlayed::theFiguresTellWhoNeedsHelpAndWithWhichFact()
{
    const QDate today = QDate::currentDate();
    const QList<figures::ChildFigures> children = figures::classFigures(m_games, today);
    // Three games but two children: "Anna" and "anna " are one.
    QCOMPARE(children.size(), 2);
    // Bruno is first in spite of the alphabet, because 40% is below the 75% limit.
    const figures::ChildFigures &bruno = children[0];
    const figures::ChildFigures &anna = children[1];
    QCOMPARE(bruno.name, u"Bruno"_s);
    QCOMPARE(figures::helpText(bruno),
             u"Da aiutare: precisione 40% nell'ultima partita completa (sotto il 75%)."_s);
    QCOMPARE(anna.name, u"Anna"_s);
    QVERIFY(!anna.needsHelp());
    QCOMPARE(anna.games.size(), 2);
    QCOMPARE(anna.shortGames, 1);
    // The later game under "anna " has 3 right, but it is short, so the last result is still the
    // full game: 10 of 12, or 83%.
    QCOMPARE(anna.lastRight, 10);
    QCOMPARE(anna.lastAccuracy, 83);
    using State = figures::FactState;
    std::array<State, 10> states{};
    for (const figures::FactFigure &fact : anna.grid.facts)
        states[size_t(fact.factor)] = fact.state;
    // By factor from 0 to 9. 6 x 3 has two tries of 20 s; 6 x 8 is held back by its one answer of
    // 4.5 s; 6 x 9 is fluent from the short game alone.
    QCOMPARE(states, (std::array<State, 10>{State::NotAsked, State::NotAsked, State::NotAsked, State::RightButSlow,
                                            State::StillWrong, State::StillWrong, State::NotAsked, State::Fluent,
                                            State::RightButSlow, State::Fluent}));
}

void TestFiguresPlayed::theCsvHoldsEachFactsMissesAndSeconds()
{
    const QStringList lines = QString::fromUtf8(progress::csvOf(m_games)).split(u"\r\n"_s);
    // A header, three games and the empty piece after the last line end.
    QCOMPARE(lines.size(), 5);
    // Cells are found by column name and not by position. A name missing from the header gives
    // index -1, for which value() returns an empty text, so the comparison fails instead of
    // reading out of range.
    const QStringList header = cellsOf(lines[0]);
    // Newest first: Bruno, then Anna's short game, then her full one.
    const auto cell = [&](int line, const QString &name) { return cellsOf(lines[line]).value(header.indexOf(name)); };
    QCOMPARE(cell(1, u"Giocatore"_s), u"Bruno"_s);
    QCOMPARE(cell(2, u"Giocatore"_s), u"anna "_s);
    QCOMPARE(cell(3, u"Precisione %"_s), u"83"_s);
    // 65.5 s, rounded to whole seconds.
    QCOMPARE(cell(3, u"Durata (s)"_s), u"66"_s);
    QCOMPARE(cell(3, u"Tipo di partita"_s), u"completa"_s);
    QCOMPARE(cell(3, u"Fine"_s), u"Uscita"_s);
    QCOMPARE(cell(3, u"6 × 4 sbagliate"_s), u"1"_s);
    // One time for each try, in the order asked, with the Italian decimal comma. The commas are
    // why such a cell needs quotes.
    QCOMPARE(cell(3, u"6 × 7 secondi"_s), u"1,0 2,0 3,0"_s);
    QCOMPARE(cell(3, u"6 × 8 secondi"_s), u"4,5 1,0 1,0"_s);
    QCOMPARE(cell(3, u"Risposte sbagliate"_s), u"6 × 4: 23, 6 × 5: 31"_s);
    QCOMPARE(cell(2, u"Tipo di partita"_s), u"breve"_s);
    QCOMPARE(cell(1, u"6 × 2 sbagliate"_s), u"6"_s);
    // As many cells as the header has, so no value has slipped into another column.
    QCOMPARE(cellsOf(lines[3]).size(), header.size());
}

void TestFiguresPlayed::thePagesSayWhatToPractise()
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    QVERIFY2(!pdftotext.isEmpty(), "pdftotext (poppler-utils) is needed to read the pages back");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"progressi.pdf"_s);
    const QDate today = QDate::currentDate();
    // No value means that the file was written without an error.
    QCOMPARE(progress::writeProgressPdf(pdf, figures::classFigures(m_games, today), today), std::nullopt);
    QProcess reader;
    reader.start(pdftotext, {pdf, u"-"_s});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    // pdftotext ends each page with a form feed. The one after the last page leaves an empty
    // piece, which is removed before the pages are counted: one for each child.
    QStringList pages = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\f');
    pages.removeAll(QString());
    QCOMPARE(pages.size(), 2);
    const QString bruno = normalised(pages[0]);
    const QString anna = normalised(pages[1]);
    QVERIFY2(bruno.startsWith(u"Progressi di Bruno"_s), qPrintable(bruno));
    QVERIFY(bruno.contains(u"Da aiutare: precisione 40% nell'ultima partita completa (sotto il 75%)."_s));
    QCOMPARE(bruno.count(u"Da aiutare"_s), 1);
    // Bruno was asked nothing but 6 x 2, and the facts he was never asked stay out of the advice
    // while one is still wrong.
    QVERIFY(bruno.contains(u"Da esercitare questa settimana: 6 × 2, ancora sbagliata."_s));
    QVERIFY2(anna.startsWith(u"Progressi di Anna"_s), qPrintable(anna));
    QVERIFY(!anna.contains(u"Da aiutare"_s));
    QVERIFY2(anna.contains(u"Da esercitare questa settimana: 6 × 4 e 6 × 5, ancora sbagliate; poi 6 × 3, giusta ma "
                           "lenta: rispondere più in fretta."_s),
             qPrintable(anna));
    // The short game adds 6 x 9 to the fluent facts, though it is counted as short in the line
    // below.
    QVERIFY(anna.contains(u"Fluenti: 6 per 7, 6 per 9."_s));
    QVERIFY(anna.contains(u"2 partite (1 breve)"_s));
    // The grid, fact by fact, in words.
    QVERIFY2(anna.contains(u"mai chiesta mai chiesta mai chiesta lenta giuste 2 errori 0 sbagliata giuste 1 errori 1 "
                           "sbagliata giuste 1 errori 1 mai chiesta fluente giuste 3 errori 0 lenta giuste 3 errori 0 "
                           "fluente giuste 3 errori 0"_s),
             qPrintable(anna));
}

// The tests open real windows and draw pages, so they need a full QApplication.
QTEST_MAIN(TestFiguresPlayed)
#include "tst_figuresplayed.moc"
