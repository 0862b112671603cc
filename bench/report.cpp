/*
 * Runs the benchmark programs as child processes, reads the figures they print and sets them out
 * as a Markdown table, each beside its floor and, where there is one, its goal. runReport first
 * puts the screen and a record directory into its environment, which the children inherit. It then
 * checks the content floor, measures start-ups and memory, starts its own executable again for the
 * in-process figures and, in a full run, times an idle minute. The stages take medians and append
 * rows, which are sorted by number and printed at the very end. A child that fails ends the whole
 * run through fail(), so no partial table appears.
 */
#include "report.h"

#include "probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Also the limit for the X server, the session bus and the content check.
constexpr int kStartTimeoutMs = 30'000;
// Longer than the two minutes after which a Session gives up, so that a stuck program ends by
// itself and its message can be shown.
constexpr int kIdleTimeoutMs = 150'000;
// The in-process rows take three to four minutes in a full run, the views
// of 100,000 games and the PDFs most of it.
constexpr int kMicroTimeoutMs = 900'000;

// Takes its own copy because it sorts: 3, 1, 2 give 2, and 4, 1, 3, 2 give 2.5, the mean of the
// middle two. An empty list gives NaN, and a comparison of NaN with a limit is false, so such a
// goal would read as not met.
double median(QList<double> values)
{
    if (values.isEmpty())
        return qQNaN();
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The value of "key=" in a line the programs print.
QString field(const QString &line, const QString &key)
{
    const QRegularExpression pattern(u"\\b"_s + key + u"=(\\S*)"_s);
    return pattern.match(line).captured(1);
}

// Picks the figures' line out of whatever else a program prints; empty if no line begins that way.
QString lineStarting(const QByteArray &output, const QString &start)
{
    for (const QString &line : QString::fromUtf8(output).split(u'\n'))
        if (line.startsWith(start))
            return line;
    return {};
}

void fail(const QString &what)
{
    // Does not return. std::exit leaves local objects undestroyed, so a caller ends its own child
    // process and collects that child's messages before it calls this.
    std::fprintf(stderr, "bench: %s\n", qPrintable(what));
    std::exit(1);
}

struct Start {
    double ms = 0;  // from the spawn to the first ready frame
    double mib = 0; // peak resident memory then
};

Start timeStart(const QString &program, const QString &mode = u"start"_s,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Read before the spawn, so that creating and loading the process count as start-up. The
    // child's ns= comes from the same system-wide clock, which makes the two comparable.
    const qint64 spawned = bench::monotonicNs();
    process.start(program, {mode});
    // Also false if the program could not be started at all. The kill matters for a child that
    // overran its time; the wait after it collects the process.
    if (!process.waitForFinished(kStartTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        fail(program + u' ' + mode + u" did not finish: "_s + QString::fromLocal8Bit(process.readAllStandardError()));
    }
    const QString line = lineStarting(process.readAllStandardOutput(), u"started "_s);
    // Nanoseconds to milliseconds and KiB to MiB: a spawn at 1'000'000'000 and ns=1'150'000'000
    // give 150 ms, and peak_kib=51200 gives 50 MiB.
    return {double(field(line, u"ns"_s).toLongLong() - spawned) / 1e6, field(line, u"peak_kib"_s).toDouble() / 1024};
}

// An X server of its own (Xvfb, full HD) with a D-Bus session bus of its own,
// as a desktop has them, for programs started with environment().
class XServer {
public:
    XServer()
    {
        // With -displayfd 1 the server picks a free display itself and writes its number to
        // standard output once it is ready: 99 becomes ":99". No fixed number can then clash with
        // a display already in use.
        m_display = u':' + startAndRead(m_server, u"Xvfb"_s,
                                        {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1920x1080x24"_s,
                                         u"-nolisten"_s, u"tcp"_s});
        // --nofork keeps the daemon the process that was started, so the destructor's terminate()
        // reaches it. The X server is passed along because it already runs and must be ended too
        // if the bus fails.
        m_busAddress = startAndRead(m_bus, u"dbus-daemon"_s,
                                    {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s,
                                     u"--address=unix:tmpdir="_s + QDir::tempPath(), u"--print-address=1"_s},
                                    &m_server);
    }
    ~XServer()
    {
        // In the reverse order of their start: the bus, then the X server. Each gets five seconds
        // to end by itself before it is killed; the last wait returns at once if it has already
        // ended.
        for (QProcess *process : {&m_bus, &m_server}) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished();
        }
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    QProcessEnvironment environment() const
    {
        // Starts from this process's environment, so the record directory is passed on. The
        // insertions below replace what is there, including the offscreen platform that runReport
        // has set.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"DISPLAY"_s, m_display);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
        return environment;
    }

private:
    // Starts a server that prints where it listens as its first line. If it
    // fails, it and the one started before it (if any) are ended first.
    static QString startAndRead(QProcess &process, const QString &program, const QStringList &arguments,
                                QProcess *before = nullptr)
    {
        // Ends in fail() and so never returns; the code after a call to it can count on the step
        // having worked.
        const auto failWith = [&](const QString &what) {
            for (QProcess *started : {&process, before})
                if (started) {
                    started->kill();
                    started->waitForFinished();
                }
            fail(what);
        };
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForStarted(kStartTimeoutMs))
            failWith(program + u" did not start (scripts/install-deps installs it)"_s);
        // A read may bring only part of a line, so this waits until the whole line is there. The
        // time limit holds for each wait, not for all of them together.
        while (!process.canReadLine())
            if (!process.waitForReadyRead(kStartTimeoutMs))
                failWith(program + u" said nothing"_s);
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

    QProcess m_server;
    QProcess m_bus;
    QString m_display;
    QString m_busAddress;
};

struct Idle {
    double spanMs = 0;
    double cpuPercent = 0;
    QString repaints;
    double peakMib = 0; // at the end of the minute
};

// Runs the idle minute of every program at the same time, so that all of
// them take one minute: a waiting program hardly uses its core.
QList<Idle> timeIdle(const QStringList &programs)
{
    // Held by pointer because a QProcess can be neither copied nor moved, which a growing vector
    // would need.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString &program : programs) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->start(program, {u"idle"_s});
    }
    QList<Idle> runs;
    for (auto &process : processes) {
        // The programs run side by side, so waiting for them in turn takes about as long as the
        // slowest one. The results stay in the order of programs, which runReport relies on when
        // it picks them by index.
        if (!process->waitForFinished(kIdleTimeoutMs) || process->exitCode() != 0) {
            // One failure makes the whole comparison useless, so the others are ended as well
            // instead of running on after this process has gone.
            for (auto &each : processes) {
                each->kill();
                each->waitForFinished();
            }
            fail(process->program() + u" idle did not finish: "_s
                 + QString::fromLocal8Bit(process->readAllStandardError()));
        }
        const QString line = lineStarting(process->readAllStandardOutput(), u"idle "_s);
        const double span = field(line, u"span_ms"_s).toDouble();
        // CPU time as a share of the wall time it was spent in: 30 ms in a span of 60,000 ms is
        // 0.05 % of one core. Several busy threads could bring it above 100.
        runs.append({span, field(line, u"cpu_ms"_s).toDouble() / span * 100, field(line, u"repaints"_s),
                     field(line, u"peak_kib"_s).toDouble() / 1024});
    }
    return runs;
}

// The medians of the in-process figures, by name, with their counters.
struct Micro {
    double us = 0;
    QJsonObject run;
};

QMap<QString, Micro> runMicro(bool quick)
{
    QProcess process;
    // Standard error goes straight to the console, so messages are seen while the benchmarks run
    // and stay out of the JSON read from standard output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
                  {u"micro"_s, u"--benchmark_format=json"_s, u"--benchmark_report_aggregates_only=true"_s,
                   u"--benchmark_repetitions=%1"_s.arg(quick ? 3 : 9),
                   u"--benchmark_min_time=%1"_s.arg(quick ? 0.05 : 0.2)});
    if (!process.waitForFinished(kMicroTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        fail(u"the in-process benchmarks did not finish"_s);
    }
    QMap<QString, Micro> medians;
    const QJsonArray runs = QJsonDocument::fromJson(process.readAllStandardOutput())[u"benchmarks"_s].toArray();
    for (const QJsonValue &value : runs) {
        const QJsonObject run = value.toObject();
        // With aggregates only, Google Benchmark writes several entries for one benchmark, the
        // mean and the deviation among them; the others are skipped here so that they cannot
        // overwrite the median under the same name.
        if (run[u"aggregate_name"_s].toString() != u"median"_s)
            continue;
        // A figure with a fixed count of iterations carries it in its name.
        const QString name = run[u"run_name"_s].toString().remove(u"/manual_time"_s).remove(
            QRegularExpression(u"/iterations:\\d+"_s));
        // Each figure in the unit it was registered with: the progress
        // figures in milliseconds, the rest in microseconds.
        const QString unit = run[u"time_unit"_s].toString();
        // The factor to microseconds: 2.5 with "ms" becomes 2500. The last case, 1, is for "us".
        const double toUs = unit == u"ns" ? 1e-3 : unit == u"ms" ? 1e3 : unit == u"s" ? 1e6 : 1;
        // Stored under the bare name the rows ask for:
        // "referee-end/service/iterations:20/manual_time" ends up as "referee-end/service". The
        // whole entry is kept because some rows also need its counters or label.
        medians[name] = {run[u"real_time"_s].toDouble() * toUs, run};
    }
    return medians;
}

// The content floor is only a floor while it shows what the game's window
// shows: compared control by control before it is measured.
void checkContentFloor()
{
    QProcess process;
    // Merged so that the message below shows what the check printed, whichever channel it used.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {u"content-check"_s});
    if (!process.waitForFinished(kStartTimeoutMs) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        fail(u"the content floor no longer shows what the game's window shows "
             u"(bench/contentwindow.cpp):\n"_s + QString::fromLocal8Bit(process.readAll()));
    }
}

QString machine()
{
    // The text after the first colon of the first line that begins with start; empty if the file
    // cannot be opened or has no such line.
    const auto firstLine = [](const QString &path, const QString &start) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? lineStarting(file.readAll(), start).section(u':', 1).trimmed()
                                              : QString();
    };
    // /proc/meminfo gives the amount in KiB followed by its unit; the first word is the number,
    // and 16,777,216 of them make 16.0 GiB.
    const double memoryGib = firstLine(u"/proc/meminfo"_s, u"MemTotal"_s).section(u' ', 0, 0).toDouble() / (1 << 20);
    return u"%1, %2 logical cores, %3 GiB; %4, kernel %5; Qt %6"_s
        .arg(firstLine(u"/proc/cpuinfo"_s, u"model name"_s))
        .arg(std::thread::hardware_concurrency())
        .arg(memoryGib, 0, 'f', 1)
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QString::fromLatin1(qVersion()));
}

// One row of the table.
struct Row {
    QString figure;
    QString game;
    QString floor;
    QString ratio;
    QString goal;
    std::optional<bool> met; // none: a price to know, not a goal
};

QString ms(double value)
{
    // Small values keep three decimals and larger ones a single one: 0.5 is shown as "0.500 ms"
    // and 42 as "42.0 ms".
    return u"%1 ms"_s.arg(value, 0, 'f', value < 10 ? 3 : 1);
}

QString times(double ratio)
{
    return u"%1 ×"_s.arg(ratio, 0, 'f', 2);
}

void print(const QList<Row> &rows)
{
    std::printf("| Figure | Quorvella | Floor | Ratio | Goal | Met |\n|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        // Three outcomes: a dash for a row without a goal, otherwise yes or a bold no. The outer
        // test has to come first, as an empty optional may not be dereferenced.
        const char *met = !row.met ? "–" : *row.met ? "yes" : "**no**";
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(row.figure), qPrintable(row.game),
                    qPrintable(row.floor), qPrintable(row.ratio), qPrintable(row.goal), met);
    }
}

} // namespace

namespace bench {

int runReport(int argc, char *argv[])
{
    // A core application loads no platform plugin, so the screen can still be set up after it:
    // only the child processes use that screen.
    QCoreApplication app(argc, argv);
    const bool quick = QCoreApplication::arguments().contains(u"--quick"_s);
    const FullHdOffscreenScreen screen; // for every program this one starts
    // A record of its own, so that no player's record is read or written.
    const QTemporaryDir recordDir;
    // Has to be set before the first child starts, as each one gets a copy of the environment at
    // its spawn. The directory is removed when runReport returns.
    qputenv("QUORVELLA_RECORD_DIR", QFile::encodeName(recordDir.path()));
    const QString game = QStringLiteral(BENCH_GAME);
    const QString floor = QStringLiteral(BENCH_FLOOR);
    const QString contentFloor = QStringLiteral(BENCH_CONTENT_FLOOR);
    checkContentFloor();
    QList<Row> rows;

    // 1 and 6: start-up and the memory it leaves, in alternating runs.
    QList<double> gameMs, floorMs, contentMs, gameMib, floorMib, contentMib;
    timeStart(game); // the first start of all fills the disk cache
    timeStart(floor);
    timeStart(contentFloor);
    // One start of each program per round, so that a change in the machine's load falls on all
    // three alike. Both counts are odd, so the median is a time that was really measured.
    for (int round = 0; round < (quick ? 5 : 21); ++round) {
        const Start g = timeStart(game);
        const Start f = timeStart(floor);
        const Start c = timeStart(contentFloor);
        gameMs << g.ms;
        floorMs << f.ms;
        contentMs << c.ms;
        gameMib << g.mib;
        floorMib << f.mib;
        contentMib << c.mib;
    }
    // Medians are divided, not single runs, so one slow start hardly moves the result: 110 ms
    // against 100 ms is 1.10 and meets the goal, 120 ms is 1.20 and misses it.
    const double startRatio = median(gameMs) / median(floorMs);
    rows.append({u"1. Start-up to the first question painted"_s, ms(median(gameMs)),
                 ms(median(floorMs)) + u" (one empty window)"_s, times(startRatio), u"≤ 1.15 × floor"_s,
                 startRatio <= 1.15});
    const double contentRatio = median(gameMs) / median(contentMs);
    rows.append({u"1. Start-up to the first question painted, against the same window's content"_s,
                 ms(median(gameMs)), ms(median(contentMs)) + u" (the same controls, plain Qt)"_s,
                 times(contentRatio), u"≤ 1.15 × floor"_s, contentRatio <= 1.15});
    // 1, the first box: on a real X server, as the player meets it.
    {
        // Lives only in this block: the X server and its bus are gone before the in-process
        // benchmarks start and cannot take time from them.
        const XServer x;
        QList<double> gameBoxMs, floorBoxMs;
        // These two results are dropped, as the first starts above are: they warm up the servers
        // and the files that only this platform needs.
        timeStart(game, u"box"_s, x.environment());
        timeStart(floor, u"box"_s, x.environment());
        for (int round = 0; round < (quick ? 5 : 21); ++round) {
            gameBoxMs << timeStart(game, u"box"_s, x.environment()).ms;
            floorBoxMs << timeStart(floor, u"box"_s, x.environment()).ms;
        }
        const double boxRatio = median(gameBoxMs) / median(floorBoxMs);
        rows.append({u"1. Start-up to the name box painted, on Xvfb"_s, ms(median(gameBoxMs)),
                     ms(median(floorBoxMs)) + u" (an input box alone)"_s, times(boxRatio), u"≤ 1.15 × floor"_s,
                     boxRatio <= 1.15});
    }
    // Memory is judged by the difference, not by a ratio: 60 MiB against 52 MiB is +8.0 MiB and
    // meets the goal.
    const double extra = median(gameMib) - median(floorMib);
    rows.append({u"6. Peak resident memory after start-up"_s, u"%1 MiB"_s.arg(median(gameMib), 0, 'f', 1),
                 u"%1 MiB (one empty window)"_s.arg(median(floorMib), 0, 'f', 1), u"+%1 MiB"_s.arg(extra, 0, 'f', 1),
                 u"≤ floor + 10 MiB"_s, extra <= 10});
    const double contentExtra = median(gameMib) - median(contentMib);
    // The plus sign is added only from zero upwards, because a negative number brings its own
    // minus: the game may well use less than this floor.
    rows.append({u"6. Peak resident memory after start-up, against the same window's content"_s,
                 u"%1 MiB"_s.arg(median(gameMib), 0, 'f', 1),
                 u"%1 MiB (the same controls, plain Qt)"_s.arg(median(contentMib), 0, 'f', 1),
                 u"%1%2 MiB"_s.arg(contentExtra < 0 ? u"" : u"+").arg(contentExtra, 0, 'f', 1),
                 u"≤ floor + 3 MiB"_s, contentExtra <= 3});

    // 2 to 5: inside one process.
    const QMap<QString, Micro> micro = runMicro(quick);
    // A name without a result ends the run here. Otherwise the map would hand out an empty entry,
    // and the row would show 0 ms, well under its limit.
    const auto figure = [&](const QString &name) {
        if (!micro.contains(name))
            fail(u"no figure for "_s + name);
        return micro[name];
    };
    // Figures are kept in microseconds and shown in milliseconds, hence the division by 1000; the
    // ratio needs no conversion. The verdict comes from the caller, since some goals are a limit,
    // some an extra over the floor and some do not exist.
    const auto microRow = [&](const QString &title, const QString &name, const QString &floorName,
                              const QString &floorWhat, const QString &goal, std::optional<bool> met) {
        const double us = figure(name).us;
        const double floorUs = figure(floorName).us;
        return Row{title, ms(us / 1000), ms(floorUs / 1000) + u" ("_s + floorWhat + u')', times(us / floorUs), goal, met};
    };
    // The limit is in milliseconds and is itself excluded: with 2, a figure of 1999 µs passes and
    // 2000 µs does not.
    const auto under = [&](const QString &name, double limitMs) { return figure(name).us < limitMs * 1000; };
    const QString answered = u"2. Answer latency: Enter to verdict, counters and background painted"_s;
    rows.append(microRow(answered + u" (right)"_s, u"answer/right"_s, u"answer/floor"_s,
                         u"a digit typed in a plain box"_s, u"< 2 ms"_s, under(u"answer/right"_s, 2)));
    rows.append(microRow(answered + u" (wrong: the background turns black)"_s, u"answer/wrong"_s, u"answer/floor"_s,
                         u"a digit typed in a plain box"_s, u"< 2 ms"_s, under(u"answer/wrong"_s, 2)));
    const QJsonObject question = figure(u"question/game"_s).run;
    // Both counters come from the benchmark itself, so the share shows how much of the surface the
    // measured repaint really covered: 500 of 1000 pixels is 50 %.
    const double questionShare = question[u"painted_px"_s].toDouble() / question[u"surface_px"_s].toDouble() * 100;
    rows.append(microRow(u"3. New question: DrawStripes and the repaint of a maximised 1920 × 1080 window "
                         u"(%1 % of its surface)"_s.arg(questionShare, 0, 'f', 0),
                         u"question/game"_s, u"question/floor"_s, u"a plain window repainted"_s, u"< 4 ms"_s,
                         under(u"question/game"_s, 4)));
    const QJsonObject tick = figure(u"tick/game"_s).run;
    const QString repainted = tick[u"label"_s].toString();
    // The verdict below needs both names and area: the surface may appear among the repainted
    // widgets, but only with a patch around the clock. In a window of 1920 × 1080, 12,000 pixels
    // are 0.58 % and pass, while a full repaint would fail although the names are the same.
    const double tickShare = tick[u"painted_px"_s].toDouble() / tick[u"window_px"_s].toDouble() * 100;
    // The surface beneath the transparent clock label is repainted with it.
    const bool clockOnly = (repainted == u"Tavola+lblconto"_s || repainted == u"lblconto"_s) && tickShare < 1;
    rows.append(microRow(u"4. Tick: RenderClock and what it repaints (%1, %2 % of the window)"_s.arg(repainted).arg(
                             tickShare, 0, 'f', 2),
                         u"tick/game"_s, u"tick/floor"_s, u"a plain label's text"_s, u"the clock label only"_s,
                         clockOnly));
    rows.append(microRow(u"5. SaveRecord with its syncs"_s, u"save/game"_s, u"save/floor"_s,
                         u"the same bytes written plainly"_s, u"the price of never losing a record"_s, {}));
    // The record save is part of both figures, so the difference is what the history adds: 9,000
    // µs against 4,000 µs is 5 ms. A ratio would depend on how fast the disk syncs.
    const double endExtraMs = (figure(u"end/history"_s).us - figure(u"save/game"_s).us) / 1000;
    rows.append(microRow(u"9. End of a game: SaveRecord, then the history write (10,000 games kept)"_s,
                         u"end/history"_s, u"save/game"_s, u"SaveRecord alone"_s, u"≤ floor + 10 ms"_s,
                         endExtraMs <= 10));
    rows.append(microRow(u"10. Progress view: 10,000 games read and the window's first paint"_s, u"progress/view"_s,
                         u"progress/floor"_s, u"10,000 rows in a plain maximised table"_s, u"< 300 ms"_s,
                         under(u"progress/view"_s, 300)));
    rows.append(microRow(u"14. Lab folder: 25 machines × 2,000 games read and the progress view's first paint"_s,
                         u"lab/view"_s, u"lab/floor"_s, u"the same 50,000 games in one file"_s, u"< 1 s"_s,
                         under(u"lab/view"_s, 1000)));
    rows.append(microRow(u"18. Progress view: 100,000 games read and the window's first paint"_s, u"progress/100k"_s,
                         u"progress/100k-floor"_s, u"100,000 rows in a plain maximised table"_s, u"< 500 ms"_s,
                         under(u"progress/100k"_s, 500)));
    // For goals given as an amount over the floor; negative if the measured way is the faster one.
    const auto extraMs = [&](const QString &name, const QString &floorName) {
        return (figure(name).us - figure(floorName).us) / 1000;
    };
    const QString inProcess = u"the same desk in the game's process"_s;
    // The benchmark sleeps through the quiet period before it starts its stopwatch, so this holds
    // the save and the write but not that wait.
    rows.append(microRow(u"11. End of a game through the referee's service: the save and the history write"_s,
                         u"referee-end/service"_s, u"referee-end/local"_s, inProcess, u"≤ floor + 5 ms"_s,
                         extraMs(u"referee-end/service"_s, u"referee-end/local"_s) <= 5));
    rows.append(microRow(u"12. A question's round trip through the service: next, then answer"_s,
                         u"referee-question/service"_s, u"referee-question/local"_s, inProcess, u"< 1 ms"_s,
                         under(u"referee-question/service"_s, 1)));
    rows.append(microRow(u"13. Connect to the running service, greet, begin and the first question"_s,
                         u"referee-first/service"_s, u"referee-first/local"_s, inProcess + u": begin and question"_s,
                         u"< 20 ms"_s, under(u"referee-first/service"_s, 20)));
    rows.append(microRow(u"15. Progress figures: 100,000 games (25 children, 2.5 million answers), each child's facts, "
                         u"trends and help"_s,
                         u"figures/100k"_s, u"figures/100k-floor"_s, u"one pass counting the right answers per fact"_s,
                         u"< 250 ms (half the view's 0.5 s)"_s, under(u"figures/100k"_s, 250)));
    rows.append(microRow(u"16. Progress figures: a class of 25 over six weeks (1,500 games)"_s, u"figures/class"_s,
                         u"figures/class-floor"_s, u"one pass counting the right answers per fact"_s,
                         u"< 300 ms"_s, under(u"figures/class"_s, 300)));
    rows.append(microRow(u"17. The pages of a class of 25 written as a PDF"_s, u"figures/pdf"_s,
                         u"figures/pdf-floor"_s, u"25 pages of a line of text"_s, u"< 2 s"_s,
                         under(u"figures/pdf"_s, 2000)));

    // 8: by ear, against sight. A scripted child by ear answers as soon as
    // the question is said and asks the next as soon as the verdict is;
    // a sighted script answers at once. Both wait for the game itself.
    {
        // Two parts of one cycle: the length of the speech comes as a counter, the time the game
        // itself takes as the benchmark's own figure, here turned from microseconds into seconds.
        const QJsonObject ear = figure(u"ear/cycle"_s).run;
        const double speechS = ear[u"speech_s"_s].toDouble();
        const double gameS = figure(u"ear/cycle"_s).us / 1e6;
        // Five minutes are 300 s, and a cycle cut off by the end does not count: 4 s gives 75
        // questions, 4.5 s gives 66.
        const auto reached = [](double cycleS) { return int(300 / cycleS); };
        rows.append({u"8. By ear: what Orca says in a question cycle (question, verdict), as espeak-ng says it"_s,
                     u"%1 s"_s.arg(speechS, 0, 'f', 2), u"0 s (by sight)"_s, u"–"_s, u"≤ 4 s"_s, speechS <= 4});
        // Speech and game time together must fit in 4 s here, so this goal is stricter than the
        // row above, which judges the speech alone.
        rows.append({u"8. Questions reached in five minutes, answering when the speech ends"_s,
                     QString::number(reached(speechS + gameS)),
                     u"%1 (by sight, answering at once)"_s.arg(reached(gameS)),
                     u"–"_s, u"≥ 75 (a cycle ≤ 4 s)"_s,
                     reached(speechS + gameS) >= 75});
        // Two separate measurements shown in one row; both have to be under 2 s for it to be met.
        const double startS = figure(u"ear/start"_s).run[u"return_s"_s].toDouble();
        const double boxS = figure(u"ear/box"_s).run[u"return_s"_s].toDouble();
        rows.append({u"8. By ear: from the key that closes a box to the end of the question's speech (the start; a box)"_s,
                     u"%1 s; %2 s"_s.arg(startS, 0, 'f', 2).arg(boxS, 0, 'f', 2), u"0 s (by sight)"_s, u"–"_s,
                     u"< 2 s"_s, startS < 2 && boxS < 2});
    }

    // 4 (idle) and 7: a minute of each program waiting, three of each at once.
    if (!quick) {
        // The loop below sorts the runs by their place in this list: 0 to 2 are the game, 3 to 5
        // the empty window and 6 to 8 the content floor. A change here needs the same change
        // there.
        const QList<Idle> runs =
            timeIdle({game, game, game, floor, floor, floor, contentFloor, contentFloor, contentFloor});
        QList<double> gameCpu, floorCpu, contentCpu, gameSpan, floorSpan, gameLaterMib, contentLaterMib;
        for (int i = 0; i < runs.size(); ++i) {
            (i < 3 ? gameCpu : i < 6 ? floorCpu : contentCpu) << runs[i].cpuPercent;
            // Only what the rows below use is collected: the later memory of the game and the
            // content floor, and the spans of the game and the empty window.
            if (i < 3 || i >= 6)
                (i < 3 ? gameLaterMib : contentLaterMib) << runs[i].peakMib;
            if (i < 6)
                (i < 3 ? gameSpan : floorSpan) << runs[i].spanMs;
        }
        const auto percent = [](double value) { return u"%1 % of a core"_s.arg(value, 0, 'f', 3); };
        // The goal is an absolute share of a core, so the ratio is only for information. The
        // repaints named in the title are those of the first of the three game runs.
        rows.append({u"4. Idle, waiting for an answer (paints in 60 s: %1)"_s.arg(runs[0].repaints),
                     percent(median(gameCpu)), percent(median(floorCpu)) + u" (empty window, 1 s timer)"_s,
                     times(median(gameCpu) / median(floorCpu)), u"< 0.1 % of a core"_s, median(gameCpu) < 0.1});
        const double idleRatio = median(gameCpu) / median(contentCpu);
        rows.append({u"4. Idle, waiting for an answer, against the same window's content (its paints: %1)"_s.arg(
                         runs[6].repaints),
                     percent(median(gameCpu)),
                     percent(median(contentCpu)) + u" (the same controls, answer box focused and blinking)"_s,
                     times(idleRatio), u"≤ 1.15 × floor"_s, idleRatio <= 1.15});
        // The sound, loaded just after the first frame, is in this one.
        const double laterExtra = median(gameLaterMib) - median(contentLaterMib);
        rows.append({u"6. Peak resident memory after a minute waiting (the sound loaded), against the same window's "
                     u"content"_s,
                     u"%1 MiB"_s.arg(median(gameLaterMib), 0, 'f', 1),
                     u"%1 MiB (the same controls, plain Qt)"_s.arg(median(contentLaterMib), 0, 'f', 1),
                     u"%1%2 MiB"_s.arg(laterExtra < 0 ? u"" : u"+").arg(laterExtra, 0, 'f', 1), u"–"_s, {}});
        // Sixty ticks of one second should take 60,000 ms. The row shows the sign, so that a slow
        // clock can be told from a fast one, while the goal looks at the size alone: 60,003.2 ms
        // is 3.200 ms off and passes.
        const double off = median(gameSpan) - 60'000;
        rows.append({u"7. Clock: wall-clock length of 60 ticks of Timer1"_s, ms(median(gameSpan)),
                     ms(median(floorSpan)) + u" (a plain precise QTimer)"_s, u"%1 ms off 60 s"_s.arg(off, 0, 'f', 3),
                     u"within 20 ms of 60 s"_s, std::abs(off) <= 20});
    }

    // By the number before the figure's title: 2 before 10.
    const auto number = [](const Row &row) { return row.figure.section(u'.', 0, 0).toInt(); };
    // Rows were added in the order they were measured, so the idle rows of figure 4 come after
    // figure 18. The numbers are compared as integers, and the stable sort keeps rows with the
    // same number in the order they were appended.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) { return number(a) < number(b); });
    std::printf("Machine: %s\n\n", qPrintable(machine()));
    print(rows);
    return 0;
}

} // namespace bench
