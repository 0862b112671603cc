#pragma once
// What the benchmarks read off a running program: the monotonic clock (the
// one a parent process reads too, so it can time a child from its spawn),
// the process's CPU time and peak resident memory, and what gets painted.

#include <QHash>
#include <QObject>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace bench {

// Nanoseconds of CLOCK_MONOTONIC.
qint64 monotonicNs();
// User and system time of every thread of this process, in seconds.
double cpuSeconds();
// The most resident memory this process has had, in KiB.
qint64 peakResidentKib();

// While it lives, the offscreen platform has one 1920 x 1080 screen, so a
// maximised window is full-HD. Made before the QApplication; a platform
// chosen by the caller's environment is left alone. The platform's warning
// that it cannot pass a window's size limits on, which every window with a
// layout raises there, is dropped: a benchmark's output is its table.
class FullHdOffscreenScreen {
public:
    FullHdOffscreenScreen();
    ~FullHdOffscreenScreen();
    FullHdOffscreenScreen(const FullHdOffscreenScreen &) = delete;
    FullHdOffscreenScreen &operator=(const FullHdOffscreenScreen &) = delete;

private:
    QString m_configPath; // the platform reads its screens from this file
};

// A moment of a run: the monotonic time and the peak memory until then.
struct FrameMoment {
    qint64 ns = 0;
    qint64 peakKib = 0;
};

// Ends the process once the first input box (QInputDialog) has been painted,
// with the line a start run prints. Made before the box is shown.
class FirstBoxProbe final : public QObject {
public:
    FirstBoxProbe();
    ~FirstBoxProbe() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_painted = false;
    FrameMoment m_lastPaint; // the last paint of the box's first frame
};

// Runs the posted events, paints included, until none is left.
void flushPaints();

// Counts the paint events of every widget, by object name, and collects the
// area they cover in the coordinates of their top-level windows.
class PaintLog final : public QObject {
public:
    PaintLog();
    ~PaintLog() override;

    void clear();
    int paints() const;
    const QHash<QString, int> &byWidget() const { return m_byWidget; }
    // The painted pixels of all top-level windows together; overlapping
    // paints of one window count once.
    qint64 paintedPixels() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHash<QString, int> m_byWidget;
    QHash<QObject *, QRegion> m_regions; // by top-level window
};

} // namespace bench

namespace bench {

// One start or idle run of a program, in the lines the report reads:
//   started ns=<monotonic time of the first ready frame's last paint> peak_kib=<peak memory then>
// (FirstBoxProbe prints the same line for the first box). Work the program
// queued during that frame, which runs right after it, is not counted.
//   idle span_ms=<wall time of 60 ticks> cpu_ms=<CPU time meanwhile> repaints=<widget:count,...>
//        peak_kib=<peak memory at the end>
// A start run ends after its first line; an idle run after 61 ticks of the
// program's clock, counted from the first. Either gives up after two minutes.
class Session final : public QObject {
public:
    enum class Mode { Start, Idle, Box }; // a Box run uses FirstBoxProbe, not a Session

    // ready says whether a paint of watched is the first frame that counts.
    Session(Mode mode, QWidget *watched, std::function<bool()> ready);
    ~Session() override;

    // Connected to the program's one-second timer.
    void tick();
    // Runs the event loop until the run is over; the program's exit status.
    int exec();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void started();

    Mode m_mode;
    QWidget *m_watched = nullptr;
    std::function<bool()> m_ready;
    bool m_frameBegun = false;
    bool m_started = false;
    FrameMoment m_lastPaint; // the last paint of the first frame that counts
    int m_ticks = 0;
    qint64 m_firstTickNs = 0;
    double m_firstTickCpu = 0;
    std::unique_ptr<PaintLog> m_paints;
};

// The mode named on the command line, "start", "idle" or "box"; for another, none
// and a usage line on the console.
std::optional<Session::Mode> sessionMode(int argc, char *argv[]);

} // namespace bench
