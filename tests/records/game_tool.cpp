// Plays one short game in a window over the record in DIR, as a player would,
// and ends it, for the fault test to kill or fail a save made by the window.
//
//   game_tool DIR exit|timeup
//
// The player "Bruno" answers three questions right. Prints "ready" just before
// the game ends (the Exit click, or the tick that finds the time up), then
// "saved" when the announcement was shown, "error" after an error box, "busy"
// after the busy box, "kept" when nothing was stored; on stderr, how long the
// end (the save with it) held the GUI thread.

#include "gamefixture.h"
#include "records/recordstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// By writev, so that a fault injected into write hits the record's files
// and never the report of what happened to them.
void printLine(const char *line)
{
    iovec parts[2] = {{const_cast<char *>(line), std::strlen(line)}, {const_cast<char *>("\n"), 1}};
    ::writev(STDOUT_FILENO, parts, 2);
}

const char *verdictOf(const QStringList &prompts)
{
    for (const QString &prompt : prompts) {
        if (prompt.startsWith(u"Ok! Ho registrato"_s))
            return "saved";
        if (prompt.startsWith(u"Errore"_s))
            return "error";
        if (prompt == QString::fromUtf16(records::kRecordBusyMessage))
            return "busy";
    }
    return "kept";
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 64;
    const QByteArray way(argv[2]);
    QApplication app(argc, argv);
    FixedRecordDirectory directory{QByteArray(argv[1])};
    records::FileRecordStore store(directory);
    GameFixture game(store);
    game.dialogs.answerInput(u"Bruno"_s);
    game.nextQuestionIs(4);
    game.window->start();
    if (!QTest::qWaitFor([&] { return game.txtAnswer()->hasFocus(); }, 5000))
        return 70;
    for (int i = 0; i < 3; ++i) {
        game.answer(u"24"_s);
        game.nextQuestionIs(4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    game.dialogs.clear();
    printLine("ready");
    QElapsedTimer ending;
    ending.start();
    if (way == "exit") {
        QTest::mouseClick(game.button("cmdExit"), Qt::LeftButton);
    } else {
        for (int tick = 0; tick < 400 && game.terminator.statuses.empty(); ++tick)
            game.window->timer1Tick();
    }
    // How long the GUI thread was held by the end, the save included.
    std::fprintf(stderr, "game_tool: the end held the GUI thread %lld ms\n", ending.elapsed());
    if (game.terminator.statuses.empty())
        return 70;
    printLine(verdictOf(game.dialogs.prompts()));
    return game.terminator.statuses.front();
}
