// Plays one short game in a window over the record in DIR, as a player would,
// and ends it, for the fault test to kill or fail a save made by the window.
//
//   game_tool DIR exit|timeup
//
// The player "Bruno" answers three questions right. Prints "ready" just before
// the game ends (the Exit click, or the tick that finds the time up), then
// "saved" when the announcement was shown, "error" after an error box, "busy"
// after the busy box, "kept" when nothing was stored.

#include "fakes.h"
#include "app/formdesign.h"
#include "app/tavola.h"
#include "records/recordstore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

void printLine(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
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
    formdesign::installFontSubstitutions();
    FixedRecordDirectory directory{QByteArray(argv[1])};
    records::FileRecordStore store(directory);
    ScriptedDialogs dialogs;
    dialogs.answerInput(u"Bruno"_s);
    ScriptedRandom random(questionDraws(3, 4));
    RecordingSound sound;
    RecordingTerminator terminator;
    Tavola window({dialogs, random, sound, terminator, store, u"/nonexistent"_s});
    window.start();
    auto *answer = window.findChild<QLineEdit *>(u"txtAnswer"_s);
    if (!QTest::qWaitFor([&] { return answer->hasFocus(); }, 5000))
        return 70;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClicks(answer, u"24"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        random.setValues(questionDraws(3, 4));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    dialogs.clear();
    printLine("ready");
    if (way == "exit") {
        QTest::mouseClick(window.findChild<QAbstractButton *>(u"cmdExit"_s), Qt::LeftButton);
    } else {
        for (int tick = 0; tick < 400 && terminator.statuses.empty(); ++tick)
            window.timer1Tick();
    }
    if (terminator.statuses.empty())
        return 70;
    printLine(verdictOf(dialogs.prompts()));
    return terminator.statuses.front();
}
