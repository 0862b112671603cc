// The floor the game is measured against: a minimal Qt Widgets program that
// shows one empty maximised window and keeps a precise one-second timer; or,
// for the first box, shows only an input box.
// Usage: bench_floor start|idle|box

#include "probe.h"

#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <QWidget>

#include <optional>

int main(int argc, char *argv[])
{
    const std::optional<bench::Session::Mode> mode = bench::sessionMode(argc, argv);
    if (!mode)
        return 2;
    const bench::FullHdOffscreenScreen screen;
    QApplication app(argc, argv);
    if (*mode == bench::Session::Mode::Box) {
        const bench::FirstBoxProbe probe;
        QInputDialog box;
        box.setLabelText(QStringLiteral("Come ti chiami?"));
        return box.exec();
    }
    QWidget window;
    bench::Session session(*mode, &window, [] { return true; });
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    clock.setInterval(1000);
    QObject::connect(&clock, &QTimer::timeout, &session, &bench::Session::tick);
    clock.start();
    window.showMaximized();
    return session.exec();
}
