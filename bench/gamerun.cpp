// The game as it starts for a player, with only its boxes answered at once
// by a script: the real sound player, referee and record where the wiring
// puts them (set QUORVELLA_RECORD_DIR to keep the player's own record out
// of it), and end.
// In a box run the boxes are real, and the run ends when the first is painted.
// Usage: bench_game start|idle|box

#include "app/formcontrols.h"
#include "app/program.h"
#include "fakes.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"
#include "probe.h"
#include "wiring/recordplace.h"

#include <QApplication>
#include <QLabel>

#include <optional>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    const std::optional<bench::Session::Mode> mode = bench::sessionMode(argc, argv);
    if (!mode)
        return 2;
    const bench::FullHdOffscreenScreen screen;
    QApplication app(argc, argv);

    const bool boxRun = *mode == bench::Session::Mode::Box;
    ScriptedDialogs scripted;
    scripted.answerInput(u"Anna"_s);
    std::optional<bench::FirstBoxProbe> firstBox;
    if (boxRun)
        firstBox.emplace();
    const QString programDir = QStringLiteral(QUORVELLA_GAME_DIR);
    wiring::RecordPlace place(wiring::keeperFor(programDir));
    // In a box run, the program's own boxes.
    Program program(programDir, place.referee(), boxRun ? nullptr : &scripted);
    if (const std::optional<int> status = program.start([&place] { place.connect(); }))
        return *status;
    Tavola &window = program.window();
    // The controls exist once the load is done; the window paints them, and
    // its clock ticks, only in the event loop that follows.
    auto *surface = qobject_cast<FormSurface *>(window.centralWidget());
    auto *question = window.findChild<QLabel *>(u"lblNum2"_s);
    // The first question is on screen once its number is painted: the same
    // handler that writes it turns the surface to the stripes.
    bench::Session session(*mode, surface, [&] { return !question->text().isEmpty(); });
    QObject::connect(window.timer(), &platform::FormTimer::tick, &session, &bench::Session::tick);
    return session.exec();
}
