// The history through the record helper, as the game and the view use it
// where only the helper may reach the shared directory: a finished game
// kept, the history read back, and requests the helper must refuse before
// it touches the directory.

#include "history/historystore.h"
#include "recordhelper/helperhistory.h"
#include "platform/runtime.h"
#include "recordhelper/helperclient.h"
#include "recordhelper/protocol.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHelper = QStringLiteral(RECORD_HELPER);

QList<QByteArray> environmentFor(const QTemporaryDir &dir)
{
    // Points the helper at the test's temporary directory, so that no test reaches a real shared
    // one.
    return {"QUORVELLA_RECORD_DIR=" + QFile::encodeName(dir.path())};
}

// Each call draws a new id, so two calls give two different games; a test that wants a duplicate
// must reuse one object. The counts are consistent, 7 + 1 = 8 with one wrong answer, so a refusal
// comes from what a row changes.
history::GameRecord aGame(const QString &player = u"Niccolò"_s)
{
    history::GameRecord game;
    game.id = history::newGameId();
    game.startedAt = QDateTime(QDate(2026, 12, 22), QTime(16, 5), QTimeZone(3600));
    game.player = player;
    game.right = 7;
    game.wrong = 1;
    game.total = 8;
    game.ending = history::Ending::TimeUp;
    game.newRecord = true;
    game.wrongAnswers = {{7, u"41"_s}};
    return game;
}

// Why the helper refused a raw add-game request, as the game hears it.
QString refusal(const QTemporaryDir &dir, const QByteArray &input)
{
    const recordhelper::HelperClient client(QFile::encodeName(kHelper), environmentFor(dir), {});
    try {
        client.ask(recordhelper::kAddGameCommand, input, 1024);
    } catch (const platform::RuntimeError &error) {
        return error.reason();
    }
    // An accepted request gives an empty string, which fails the comparison in the caller.
    return {};
}

QByteArray request(const QList<QByteArray> &parts)
{
    // The command's word also stands inside the message, apart from the one given to ask(), so the
    // two can disagree; one row below sends such a request.
    return recordhelper::encodeMessage({recordhelper::kAddGameCommand, parts});
}

} // namespace

class TestHistoryHelper : public QObject {
    Q_OBJECT

private slots:
    void aGameKeptThroughTheHelperIsReadBack();
    void badRequestsTouchNothing_data();
    void badRequestsTouchNothing();
    void aFailedWriteIsToldNotThrown();
};

void TestHistoryHelper::aGameKeptThroughTheHelperIsReadBack()
{
    QTemporaryDir dir;
    const history::GameRecord game = aGame();
    recordhelper::HelperHistoryWriter writer(QFile::encodeName(kHelper), environmentFor(dir));
    writer.keep(game);
    writer.keep(game); // handed twice, kept once
    // Read first straight from the directory, then through the helper, so that a failure shows
    // whether the writing or the reading went wrong.
    QCOMPARE(history::readPaths({dir.path()}).games, QList<history::GameRecord>{game});
    const history::History read = recordhelper::readHistoryThroughHelper(QFile::encodeName(kHelper), environmentFor(dir));
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.games, QList<history::GameRecord>{game});
}

void TestHistoryHelper::badRequestsTouchNothing_data()
{
    QTest::addColumn<QByteArray>("input");
    const history::GameRecord game = aGame();
    QTest::newRow("two games") << request({history::snapshotOf({{game, aGame()}, {}})});
    QTest::newRow("a name too long") << request({history::snapshotOf({{aGame(QString(300, u'x'))}, {}})});
    QTest::newRow("not a database") << request({QByteArray(8192, 'q')});
    // A well-formed snapshot with an empty list: with the row of two games, it pins the request to
    // exactly one game.
    QTest::newRow("no game") << request({history::snapshotOf({})});
    QTest::newRow("two parts") << request({history::snapshotOf({{game}, {}}), "x"});
    QTest::newRow("another command's word")
        << recordhelper::encodeMessage({recordhelper::kSaveCommand, {history::snapshotOf({{game}, {}})}});
    // The content alone is one byte over the limit, before the message's own framing is added.
    QTest::newRow("beyond the input's bound")
        << request({QByteArray(recordhelper::kAddGameInputLimit + 1, '\0')});
}

void TestHistoryHelper::badRequestsTouchNothing()
{
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    // Every row must end with the same exit status, so a crash or a failed write does not pass for
    // a refusal.
    QCOMPARE(refusal(dir, input), u"terminato con lo stato %1, senza una risposta valida"_s.arg(int(recordhelper::Exit::BadInput)));
    // Hidden entries are listed too, so even a dot file left by the helper would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestHistoryHelper::aFailedWriteIsToldNotThrown()
{
    // Another program's database in the history's place: refused, the file
    // kept, the failure a line on stderr; the read tells it.
    QTemporaryDir dir;
    QFile foreign(dir.filePath(history::historyFileName()));
    QVERIFY(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(4096, 'z'));
    // Closing writes out the buffered bytes, so the helper, a separate process, finds all 4096 of
    // them.
    foreign.close();
    recordhelper::HelperHistoryWriter writer(QFile::encodeName(kHelper), environmentFor(dir));
    // keep() returns nothing to check; that the test goes on shows that the failure did not escape
    // as an exception.
    writer.keep(aGame());
    QCOMPARE(QFileInfo(foreign.fileName()).size(), 4096);
    const history::History read = recordhelper::readHistoryThroughHelper(QFile::encodeName(kHelper), environmentFor(dir));
    QCOMPARE(read.games.size(), 0);
    QCOMPARE(read.problems.size(), 1);
    QVERIFY2(read.problems[0].contains(u"danneggiata"_s), qPrintable(read.problems[0]));

    // A helper that cannot run at all.
    const history::History none = recordhelper::readHistoryThroughHelper("/nonexistent/quorvella-record");
    // A program that cannot be started becomes a problem in the returned history, so the caller
    // handles it like an unreadable file.
    QCOMPARE(none.problems.size(), 1);
    QVERIFY(none.problems[0].startsWith(u"Non posso leggere la storia condivisa"_s));
}

QTEST_GUILESS_MAIN(TestHistoryHelper)
#include "tst_historyhelper.moc"
