/*
 * Reads the clock, CPU time and peak memory of the running process and turns its paint events into
 * the lines a parent process parses. An application-wide event filter notes time and memory at the
 * paints of the first frame that counts; a zero-delay timer queued during that frame prints the
 * last note once the frame is over. A Session then either quits or goes on counting ticks and
 * repaints for the idle line. The filters need a living application object, while the screen works
 * through the environment and has to be set before the platform loads.
 */
#include "probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QPaintEvent>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <time.h>

using namespace Qt::Literals::StringLiterals;

namespace bench {

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before the multiplication, which then runs in 64 bits: 5 s and 20 ns give
    // 5'000'000'020.
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 peakResidentKib()
{
    // The kernel's high-water mark of the resident set (VmHWM), read by a
    // call cheap enough to make at every paint.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux counts ru_maxrss in KiB already, so nothing is converted.
    return usage.ru_maxrss;
}

namespace {

QtMessageHandler g_nextHandler = nullptr;

void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == u"This plugin does not support propagateSizeHints()")
        return;
    g_nextHandler(type, context, message);
}

void printStarted(const FrameMoment &moment)
{
    std::printf("started ns=%lld peak_kib=%lld\n", static_cast<long long>(moment.ns),
                static_cast<long long>(moment.peakKib));
    // FirstBoxProbe leaves by std::_Exit, which flushes no stdio buffer; without this the line
    // would be lost when stdout is a pipe.
    std::fflush(stdout);
}

} // namespace

FullHdOffscreenScreen::FullHdOffscreenScreen()
{
    // A child process that inherits the value set below takes this branch too: it drops the
    // warning but writes no file, and its empty m_configPath keeps the destructor from removing
    // the parent's.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
            g_nextHandler = qInstallMessageHandler(&dropSizeHintWarnings);
        return;
    }
    g_nextHandler = qInstallMessageHandler(&dropSizeHintWarnings);
    m_configPath = QDir::temp().filePath(
        u"quorvella-bench-screen-%1.json"_s.arg(QCoreApplication::applicationPid()));
    QFile config(m_configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    // Without the frame the platform would draw, a maximised window is the whole screen.
    config.write(R"({"windowFrameMargins": false,
                  "screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                               "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(m_configPath));
}

FullHdOffscreenScreen::~FullHdOffscreenScreen()
{
    if (!m_configPath.isEmpty())
        QFile::remove(m_configPath);
}

FirstBoxProbe::FirstBoxProbe()
{
    QCoreApplication::instance()->installEventFilter(this);
}

FirstBoxProbe::~FirstBoxProbe()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool FirstBoxProbe::eventFilter(QObject *watched, QEvent *event)
{
    // window() climbs to the top-level widget, so paints of the box's label, edit and buttons
    // count as well as its own.
    if (event->type() != QEvent::Paint || !watched->isWidgetType()
        || !qobject_cast<QInputDialog *>(static_cast<QWidget *>(watched)->window()))
        return false;
    if (!m_painted) {
        m_painted = true;
        // Once this frame is done. The box is modal: the run ends there,
        // without answering it.
        QTimer::singleShot(0, [this] {
            printStarted(m_lastPaint);
            // Leaves from inside the box's own event loop, running no destructors and no exit
            // handlers.
            std::_Exit(0);
        });
    }
    m_lastPaint = {monotonicNs(), peakResidentKib()};
    return false;
}

void flushPaints()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

PaintLog::PaintLog()
{
    QCoreApplication::instance()->installEventFilter(this);
}

PaintLog::~PaintLog()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

void PaintLog::clear()
{
    m_byWidget.clear();
    m_regions.clear();
}

int PaintLog::paints() const
{
    int total = 0;
    for (int count : m_byWidget)
        total += count;
    return total;
}

qint64 PaintLog::paintedPixels() const
{
    qint64 pixels = 0;
    // The rectangles of a QRegion never overlap, so their areas can be added up without counting a
    // pixel twice.
    for (const QRegion &region : m_regions)
        for (const QRect &rect : region)
            pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

bool PaintLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        ++m_byWidget[widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                    : widget->objectName()];
        // An event's region is in the widget's own coordinates: a 5 x 5 patch at the origin of a
        // widget placed at (10, 20) is stored at (10, 20) of its window. The window pointer is
        // only a key.
        const QRegion local = static_cast<QPaintEvent *>(event)->region();
        QWidget *window = widget->window();
        m_regions[window] += local.translated(widget->mapTo(window, QPoint(0, 0)));
    }
    return false;
}

} // namespace bench

namespace bench {

namespace {

constexpr int kTicksMeasured = 60;
// Room for the first frame and 61 ticks, yet less than the report's own idle limit, so that the
// program gives up first and says so.
constexpr int kGiveUpMs = 120'000;

} // namespace

Session::Session(Mode mode, QWidget *watched, std::function<bool()> ready)
    : m_mode(mode), m_watched(watched), m_ready(std::move(ready))
{
    QCoreApplication::instance()->installEventFilter(this);
}

Session::~Session()
{
    if (!m_started)
        QCoreApplication::instance()->removeEventFilter(this);
}

bool Session::eventFilter(QObject *watched, QEvent *event)
{
    if (m_started || event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    if (!m_frameBegun) {
        // Only a ready paint of m_watched opens the frame; after that, a paint of any widget moves
        // m_lastPaint on until started() runs.
        if (watched != m_watched || !m_ready())
            return false;
        m_frameBegun = true;
        // Once this frame is done, before anything it queued: the frame's
        // last paint is the figure, not the work a program defers past it.
        QTimer::singleShot(0, this, &Session::started);
    }
    m_lastPaint = {monotonicNs(), peakResidentKib()};
    return false;
}

void Session::started()
{
    // From here on eventFilter ignores paints and the destructor has no filter left to remove. An
    // idle run makes its PaintLog only now, so tick() does nothing before the first frame is done.
    m_started = true;
    QCoreApplication::instance()->removeEventFilter(this);
    printStarted(m_lastPaint);
    if (m_mode == Mode::Start)
        QCoreApplication::exit(0);
    else
        m_paints = std::make_unique<PaintLog>();
}

void Session::tick()
{
    if (!m_paints)
        return;
    // The first tick only sets the zero of clock, CPU time and paint counts. Calls 2 to 60 return
    // below, and call 61 closes the 60 intervals between them.
    if (m_ticks++ == 0) {
        m_firstTickNs = monotonicNs();
        m_firstTickCpu = cpuSeconds();
        m_paints->clear();
        return;
    }
    if (m_ticks <= kTicksMeasured)
        return;
    const double spanMs = double(monotonicNs() - m_firstTickNs) / 1e6;
    const double cpuMs = (cpuSeconds() - m_firstTickCpu) * 1e3;
    QStringList repaints;
    for (auto it = m_paints->byWidget().cbegin(); it != m_paints->byWidget().cend(); ++it)
        repaints << u"%1:%2"_s.arg(it.key()).arg(it.value());
    // A QHash has no fixed order; sorted, the same repaints give the same text in each run.
    repaints.sort();
    std::printf("idle span_ms=%.3f cpu_ms=%.3f repaints=%s peak_kib=%lld\n", spanMs, cpuMs,
                qPrintable(repaints.join(u',')), static_cast<long long>(peakResidentKib()));
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

int Session::exec()
{
    QTimer::singleShot(kGiveUpMs, this, [] {
        std::fprintf(stderr, "gave up after %d ms\n", kGiveUpMs);
        QCoreApplication::exit(3);
    });
    return QCoreApplication::exec();
}

std::optional<Session::Mode> sessionMode(int argc, char *argv[])
{
    const QByteArray name = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (name == "start")
        return Session::Mode::Start;
    if (name == "idle")
        return Session::Mode::Idle;
    if (name == "box")
        return Session::Mode::Box;
    std::fprintf(stderr, "usage: %s start|idle|box\n", argc > 0 ? argv[0] : "bench");
    return std::nullopt;
}

} // namespace bench
