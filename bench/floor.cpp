// The floor the game is measured against: a minimal Qt Widgets program that
// shows one empty maximised window and keeps a precise one-second timer.
// Usage: bench_floor start|idle

#include "probe.h"

#include <QApplication>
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
