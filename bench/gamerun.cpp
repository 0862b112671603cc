// The game as it starts for a player, with only its boxes answered at once
// by a script: the real sound player, random source, record directory (set
// QUORVELLA_RECORD_DIR to keep the player's own record out of it) and end.
// In a box run the boxes are real, and the run ends when the first is painted.
// Usage: bench_game start|idle|box

#include "app/formcontrols.h"
#include "app/programsetup.h"
#include "app/tavola.h"
#include "fakes.h"
#include "history/historywriter.h"
#include "platform/dialogs.h"
#include "platform/formtimer.h"
#include "platform/programend.h"
#include "platform/randomsource.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "probe.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"

#include <QApplication>
#include <QLabel>
#include <QTranslator>

#include <optional>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char *argv[])
{
    const std::optional<bench::Session::Mode> mode = bench::sessionMode(argc, argv);
    if (!mode)
        return 2;
    const bench::FullHdOffscreenScreen screen;
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    programsetup::prepareApplication(qtTranslator);

    const bool boxRun = *mode == bench::Session::Mode::Box;
    ScriptedDialogs scripted;
    scripted.answerInput(u"Anna"_s);
    platform::QtDialogs real;
    platform::Dialogs &dialogs = boxRun ? static_cast<platform::Dialogs &>(real) : scripted;
    std::optional<bench::FirstBoxProbe> firstBox;
    if (boxRun)
        firstBox.emplace();
    platform::SystemRandomSource random;
    platform::QtSoundPlayer sound;
    platform::ApplicationTerminator terminator;
    records::SystemRecordDirectory recordDirectory;
    records::FileRecordStore records(recordDirectory);
    history::DirectoryHistoryWriter history([&records] { return records.directory(); });
    const QString programDir = QStringLiteral(QUORVELLA_GAME_DIR);
    programsetup::preloadCuesOnceShown(sound, programDir);

    Tavola window({dialogs, random, sound, terminator, records, programDir, platform::currentDateText, history});
    window.start();
    if (terminator.hasEnded())
        return terminator.status();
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
