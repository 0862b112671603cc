// The content floor: the game's window at its first question as a plain Qt
// Widgets program shows it (bench/contentwindow.h), with its answer box
// focused and its cursor blinking, and a precise one-second timer that
// counts the clock label down; nothing of the game.
// Usage: bench_contentfloor start|idle

#include "contentwindow.h"
#include "probe.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <optional>

int main(int argc, char *argv[])
{
    const std::optional<bench::Session::Mode> mode = bench::sessionMode(argc, argv);
    if (!mode || *mode == bench::Session::Mode::Box)
        return 2;
    const bench::FullHdOffscreenScreen screen;
    QApplication app(argc, argv);
    bench::installContentFonts();
    bench::ContentWindow window;
    bench::Session session(*mode, window.surface(), [] { return true; });
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    clock.setInterval(1000);
    QObject::connect(&clock, &QTimer::timeout, &window, &bench::ContentWindow::countDown);
    QObject::connect(&clock, &QTimer::timeout, &session, &bench::Session::tick);
    clock.start();
    window.showMaximized();
    window.activateWindow();
    return session.exec();
}
