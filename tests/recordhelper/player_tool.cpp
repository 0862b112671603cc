// One player's game in a real window, on the record helper installed in
// PROGRAM_DIR when it is (else on the store in the tool's own process), and
// the history writer chosen the same way, for the test of the shared record
// with real users.
//
//   player_tool PROGRAM_DIR NAME RIGHT
//
// Prints the record the window shows at the start ("seen SCORE|HOLDER", line
// breaks as \r and \n), answers RIGHT questions right, presses Exit and prints
// how the save ended: "saved", "kept", "busy" or "error TEXT". Exit status:
// the game's own, 70 when the game could not be played.

#include "gamefixture.h"
#include "history/historywriter.h"
#include "recordhelper/helperclient.h"
#include "recordhelper/helperhistory.h"
#include "recordhelper/helperstore.h"
#include "records/recordstore.h"

#include <QApplication>
#include <QTest>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void printLine(const QString &line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

QString shown(QString text)
{
    return text.replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
}

QString verdictOf(const QStringList &prompts)
{
    for (const QString &prompt : prompts) {
        if (prompt.startsWith(u"Ok! Ho registrato"_s))
            return u"saved"_s;
        if (prompt.startsWith(u"Errore"_s))
            return u"error "_s + shown(prompt);
        if (prompt == QString::fromUtf16(records::kRecordBusyMessage))
            return u"busy"_s;
    }
    return u"kept"_s;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 4)
        return 64;
    QApplication app(argc, argv);
    const QString programDir = QString::fromLocal8Bit(argv[1]);
    const int right = QByteArray(argv[3]).toInt();
    records::SystemRecordDirectory directory;
    const QByteArray helper =
        qEnvironmentVariableIsEmpty("QUORVELLA_RECORD_DIR") ? recordhelper::installedHelper(programDir) : QByteArray();
    std::unique_ptr<records::RecordStore> store;
    std::unique_ptr<history::HistoryWriter> history;
    if (helper.isEmpty()) {
        store = std::make_unique<records::FileRecordStore>(directory);
        history = std::make_unique<history::DirectoryHistoryWriter>([&directory] { return directory.path(); });
    } else {
        store = std::make_unique<recordhelper::HelperRecordStore>(helper);
        history = std::make_unique<recordhelper::HelperHistoryWriter>(helper);
    }
    GameFixture game(*store, history.get());
    game.dialogs.answerInput(QString::fromLocal8Bit(argv[2]));
    game.nextQuestionIs(4);
    game.window->start();
    if (!game.terminator.statuses.empty()) {
        printLine(verdictOf(game.dialogs.prompts()));
        return game.terminator.statuses.front();
    }
    if (!QTest::qWaitFor([&] { return game.txtAnswer()->hasFocus(); }, 5000))
        return 70;
    printLine(u"seen "_s + shown(game.caption("lblpunti")) + u'|' + shown(game.caption("lblnome")));
    for (int i = 0; i < right; ++i) {
        game.answer(u"24"_s);
        game.nextQuestionIs(4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    game.dialogs.clear();
    QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
    if (game.terminator.statuses.empty())
        return 70;
    printLine(verdictOf(game.dialogs.prompts()));
    return game.terminator.statuses.front();
}
