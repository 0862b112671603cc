#include "micro.h"

#include "app/formdesign.h"
#include "app/tavola.h"
#include "fakes.h"
#include "history/historystore.h"
#include "history/historywriter.h"
#include "progress/progresswindow.h"
#include "referee/localreferee.h"
#include "platform/formtimer.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "probe.h"
#include "figuresbench.h"
#include "refereebench.h"
#include "quiz/answer.h"
#include "records/recordstore.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHash>
#include <QProcess>
#include <QtEndian>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A game in a maximised window, as a player has it after start-up, with the
// real sound player and its boxes answered by a script.
struct Game {
    Game()
    {
        sound.preloadCues();
        dialogs.answerInput(u"Anna"_s);
        random.setValues(questionDraws(3, 4));
        window.start();
        // The controls exist once the load is done.
        txtAnswer = window.findChild<QLineEdit *>(u"txtAnswer"_s);
        cmdNext = window.findChild<QAbstractButton *>(u"cmdNext"_s);
        if (!QTest::qWaitFor([&] { return txtAnswer->hasFocus(); }, 5000))
            qFatal("the game posed no first question");
        // The tick is timed on its own; a real one must not fall into another figure.
        window.timer()->setEnabled(false);
        bench::flushPaints();
    }

    // Enter where the focus is, as the keyboard delivers it.
    static void pressEnter()
    {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyPress(focus, Qt::Key_Return);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    }

    // The next question is 6 x 4, in a tint other than the last one's, so
    // that its stripes are drawn anew.
    void askNextQuestion()
    {
        tint = (tint + 1) % 15;
        random.setValues(questionDraws(tint, 4));
        pressEnter();
    }

    QTemporaryDir recordDir;
    FixedRecordDirectory directory{recordDir.path() + u'/'};
    records::FileRecordStore store{directory};
    ScriptedDialogs dialogs;
    ScriptedRandom random;
    platform::QtSoundPlayer sound{QStringLiteral(QUORVELLA_GAME_DIR)};
    RecordingTerminator terminator;
    RecordingHistory history;
    // The referee's time stands still, however long the benchmark runs.
    ManualClock clock;
    referee::LocalReferee referee{store, history, random, clock};
    Tavola window{{dialogs, sound, terminator, referee, platform::currentDateText}};
    QLineEdit *txtAnswer = nullptr;
    QAbstractButton *cmdNext = nullptr;
    int tint = 3;
};

// An otherwise empty maximised window with one plain widget, for the floors
// of the window's figures; an empty size fills the window.
template <typename Widget>
struct PlainWindow {
    explicit PlainWindow(QSize size = {}, const QFont &font = {})
    {
        window.showMaximized();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the plain window was never shown");
        widget->resize(size.isEmpty() ? window.size() : size);
        widget->setFont(font);
        bench::flushPaints();
    }
    QWidget window;
    Widget *widget = new Widget(&window);
};

// Times one step; fails the benchmark when the step painted nothing.
template <typename Step>
void timePaintedStep(benchmark::State &state, bench::PaintLog &paints, Step &&step)
{
    paints.clear();
    const auto start = std::chrono::steady_clock::now();
    step();
    bench::flushPaints();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (paints.paints() == 0)
        state.SkipWithError("the step painted nothing");
}

void answer(benchmark::State &state, bool right)
{
    Game game;
    bench::PaintLog paints;
    for (auto _ : state) {
        if (game.cmdNext->isEnabled())
            game.askNextQuestion();
        QTest::keyClicks(game.txtAnswer, right ? u"24"_s : u"25"_s);
        bench::flushPaints();
        timePaintedStep(state, paints, [&] { QTest::keyPress(game.txtAnswer, Qt::Key_Return); });
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    }
}

void keyIntoPlainBox(benchmark::State &state)
{
    // The answer box's size and font.
    QFont font(u"Arial"_s, 48);
    font.setBold(true);
    PlainWindow<QLineEdit> plain({185, 80}, font);
    plain.widget->setFocus();
    bench::PaintLog paints;
    for (auto _ : state) {
        plain.widget->clear();
        bench::flushPaints();
        timePaintedStep(state, paints, [&] { QTest::keyClick(plain.widget, Qt::Key_5); });
    }
}

void newQuestion(benchmark::State &state)
{
    Game game;
    bench::PaintLog paints;
    qint64 painted = 0;
    for (auto _ : state) {
        QTest::keyClicks(game.txtAnswer, u"1"_s); // wrong: the surface turns black
        Game::pressEnter();
        bench::flushPaints();
        timePaintedStep(state, paints, [&] { game.askNextQuestion(); });
        painted = paints.paintedPixels();
    }
    const QWidget *surface = game.window.centralWidget();
    state.counters["surface_px"] = double(surface->width()) * surface->height();
    state.counters["painted_px"] = double(painted);
}

void repaintPlainWindow(benchmark::State &state)
{
    PlainWindow<QWidget> plain;
    plain.widget->setAutoFillBackground(true);
    bench::PaintLog paints;
    for (auto _ : state)
        timePaintedStep(state, paints, [&] { plain.widget->update(); });
}

void tick(benchmark::State &state)
{
    std::optional<Game> game;
    game.emplace();
    bench::PaintLog paints;
    int ticks = 0;
    for (auto _ : state) {
        // The game ends on the tick after five minutes: a fresh one goes on.
        if (++ticks == 290) {
            game.emplace();
            ticks = 0;
        }
        timePaintedStep(state, paints, [&] { game->window.timer1Tick(); });
    }
    // What one tick repaints: the clock label, and the surface beneath it.
    QStringList widgets = paints.byWidget().keys();
    widgets.sort();
    state.SetLabel(widgets.join(u'+').toStdString());
    state.counters["window_px"] = double(game->window.width()) * game->window.height();
    state.counters["painted_px"] = double(paints.paintedPixels());
}

void setPlainLabel(benchmark::State &state)
{
    // The clock label's size and font.
    QFont font(u"Arial Black"_s, 12);
    font.setBold(true);
    PlainWindow<QLabel> plain({105, 33}, font);
    int seconds = 0;
    bench::PaintLog paints;
    for (auto _ : state) {
        seconds = (seconds + 1) % 60;
        timePaintedStep(state, paints, [&] { plain.widget->setText(u"00:04:"_s + QString::number(seconds).rightJustified(2, u'0')); });
    }
}

struct RecordDir {
    QTemporaryDir dir;
    QString path = dir.path() + u'/';
};

void saveRecord(benchmark::State &state)
{
    RecordDir record;
    FixedRecordDirectory directory{record.path};
    records::FileRecordStore store{directory};
    store.load();
    int score = 0;
    for (auto _ : state) {
        if (store.save(QString::number(++score), u"Anna"_s) != records::SaveResult::Saved)
            state.SkipWithError("the record was not stored");
    }
}

// The same bytes written plainly: no lock, no temporary file, no sync, no rename.
void writePlainly(benchmark::State &state)
{
    RecordDir record;
    const QByteArray score = QFile::encodeName(record.path + QString::fromUtf16(records::kScoreFileName));
    const QByteArray name = QFile::encodeName(record.path + QString::fromUtf16(records::kNameFileName));
    int value = 0;
    for (auto _ : state) {
        const QByteArray files[2][2] = {{score, QByteArray::number(++value) + "\r\n"}, {name, "Anna\r\n"}};
        for (const auto &[path, bytes] : files) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
            if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
                state.SkipWithError("the plain write failed");
            ::close(fd);
        }
    }
}

// The games a busy lab machine keeps after a school year.
constexpr int kKeptGames = 10'000;

// A record directory whose history holds kKeptGames games.
struct FilledHistory {
    FilledHistory()
    {
        const int fd = ::open(QFile::encodeName(record.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || history::appendGames(fd, sampleGames(kKeptGames)))
            qFatal("the history could not be filled");
        ::close(fd);
    }
    RecordDir record;
};

// The end of a game that beat the record: the save, then the history
// write, as the window makes them.
void endWithHistory(benchmark::State &state)
{
    FilledHistory filled;
    FixedRecordDirectory directory{filled.record.path};
    records::FileRecordStore store{directory};
    store.load();
    history::DirectoryHistoryWriter writer([&directory] { return directory.path(); });
    history::GameRecord game = sampleGames(1).front();
    int score = 0;
    for (auto _ : state) {
        if (store.save(QString::number(++score), u"Anna"_s) != records::SaveResult::Saved)
            state.SkipWithError("the record was not stored");
        game.id = history::machineTag() + u"-%1"_s.arg(score, 32, 16, QChar(u'f'));
        writer.keep(game);
    }
}

// From the read of the history to the progress window's first paint.
void openProgressView(benchmark::State &state)
{
    FilledHistory filled;
    bench::PaintLog paints;
    for (auto _ : state) {
        paints.clear();
        const auto start = std::chrono::steady_clock::now();
        const history::History found = history::readPaths({filled.record.path});
        progress::ProgressWindow view(found, QDate(2026, 12, 22), {});
        view.showMaximized();
        bench::flushPaints();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (paints.paints() == 0 || found.games.size() != kKeptGames)
            state.SkipWithError("the view did not paint the games");
    }
}

// A lab's folder: kLabMachines machines' histories of kLabGamesEach games,
// each in its machine's file as the lab's machines write them; or, for the
// floor, the same games in one file.
constexpr int kLabMachines = 25;
constexpr int kLabGamesEach = 2'000;
constexpr int kLargeHistory = 100'000;

struct LabHistory {
    LabHistory(bool oneFile, int machines = kLabMachines)
    {
        const int fd = ::open(QFile::encodeName(lab.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const history::KeptBounds everything{machines * kLabGamesEach, history::kKeptQuestionsPerAccount * 100,
                                             machines * kLabGamesEach};
        QList<history::GameRecord> all;
        for (int machine = 0; machine < machines && fd >= 0; ++machine) {
            const QString tag = oneFile ? history::machineTag() : u"%1"_s.arg(machine, 16, 16, QChar(u'a'));
            QList<history::GameRecord> games = sampleGames(kLabGamesEach);
            for (history::GameRecord &game : games)
                game.id = tag + u"-%1-%2"_s.arg(machine).arg(game.id.section(u'-', 1));
            if (oneFile)
                all += games;
            else if (history::appendGamesAs(fd, tag, games, everything))
                qFatal("the lab's histories could not be filled");
        }
        if (fd < 0 || (oneFile && history::appendGames(fd, all, everything)))
            qFatal("the lab's history could not be filled");
        ::close(fd);
    }
    RecordDir lab;
};

// The progress view of a lab machine, from the read of every machine's
// history in the lab folder to the window's first paint.
void openLabView(benchmark::State &state, bool oneFile, int machines)
{
    const LabHistory filled(oneFile, machines);
    bench::PaintLog paints;
    for (auto _ : state) {
        paints.clear();
        const auto start = std::chrono::steady_clock::now();
        const history::History found = history::readPaths({filled.lab.path});
        progress::ProgressWindow view(found, QDate(2026, 12, 22), {});
        view.showMaximized();
        bench::flushPaints();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (paints.paints() == 0 || found.games.size() != machines * kLabGamesEach)
            state.SkipWithError("the view did not paint the lab's games");
    }
}

// The floor: the same number of rows of eight texts in a plain table in a
// maximised window, from the model's fill to the first paint.
void openPlainTable(benchmark::State &state, int rows)
{
    bench::PaintLog paints;
    for (auto _ : state) {
        paints.clear();
        const auto start = std::chrono::steady_clock::now();
        QStandardItemModel model(rows, 8);
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < 8; ++column)
                model.setItem(row, column, new QStandardItem(QString::number(row * 8 + column)));
        }
        QTableView table;
        table.setModel(&model);
        table.showMaximized();
        bench::flushPaints();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (paints.paints() == 0)
            state.SkipWithError("the table painted nothing");
    }
}

// What a screen reader generates when the focus arrives, as Orca 43 does
// for these controls (a11y_orca_ear_cycle hears exactly this): the name,
// the role, and the description unless the name holds it.
class ReaderAtFocus final : public QObject {
public:
    explicit ReaderAtFocus(std::initializer_list<std::pair<QWidget *, QString>> roles)
    {
        for (const auto &[widget, role] : roles) {
            m_roles[widget] = role;
            widget->installEventFilter(this);
        }
    }
    QStringList said;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(watched);
            const QString name = reader->text(QAccessible::Name);
            const QString description = reader->text(QAccessible::Description);
            QString utterance = name + u' ' + m_roles[watched];
            if (!description.isEmpty() && !name.contains(description, Qt::CaseInsensitive))
                utterance += u". "_s + description;
            said << utterance;
        }
        return false;
    }

private:
    QHash<QObject *, QString> m_roles;
};

// How long espeak-ng takes to say text: Italian at its default rate, the one
// Orca's default rate gives.
double spokenSeconds(const QString &text)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(u"said.wav"_s);
    if (QProcess::execute(u"espeak-ng"_s, {u"-v"_s, u"it"_s, u"-w"_s, wav, text}) != 0)
        qFatal("espeak-ng could not say %s", qPrintable(text));
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("espeak-ng wrote no sound");
    const QByteArray header = file.read(44); // the canonical RIFF header espeak-ng writes
    const auto word = [&](int at) { return qFromLittleEndian<quint32>(header.constData() + at); };
    return double(word(40)) / word(28); // data bytes over bytes a second
}

// One question cycle by ear: the digits (their echo aside), Enter and the
// verdict as cmdNext takes the focus, Enter and the next question as the
// box takes it.
// The time is the game's own; speech_s counts what a reader says meanwhile.
void earCycle(benchmark::State &state)
{
    Game game;
    ReaderAtFocus reader{{game.txtAnswer, u"testo"_s}, {game.cmdNext, u"pulsante"_s}};
    double speech = 0;
    int cycles = 0;
    for (auto _ : state) {
        reader.said.clear();
        const auto start = std::chrono::steady_clock::now();
        // One answer in four is wrong, and the wrong verdict is the longer.
        QTest::keyClicks(game.txtAnswer, cycles % 4 == 3 ? u"25"_s : u"24"_s);
        Game::pressEnter();
        game.askNextQuestion();
        bench::flushPaints();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        for (const QString &utterance : reader.said)
            speech += spokenSeconds(utterance);
        ++cycles;
    }
    state.counters["speech_s"] = speech / cycles;
}

// The game's own urgent speech, with when each text came.
class TimedSpeech final : public platform::UrgentSpeech {
public:
    bool say(const QString &text) override
    {
        said.push_back({std::chrono::steady_clock::now(), text});
        return true;
    }
    std::vector<std::pair<std::chrono::steady_clock::time_point, QString>> said;
};

// From the key that closes a box to the end of the question's speech: the
// game's time to pose or show the question, then what is said up to its end
// (the urgent speech starts at once, before what the reader says of the
// window). A new game: from the greeting box of its load; else the new-game
// box answered No, from the menu bar.
void earReturn(benchmark::State &state, bool newGame)
{
    Game game;
    TimedSpeech speech;
    game.window.setUrgentSpeech(&speech);
    std::chrono::steady_clock::time_point closed;
    game.dialogs.whileOpen = [&] { closed = std::chrono::steady_clock::now(); };
    double seconds = 0;
    int returns = 0;
    for (auto _ : state) {
        speech.said.clear();
        game.window.menuBar()->setFocus(Qt::MenuBarFocusReason);
        game.dialogs.answerMessage(newGame ? platform::kResultYes : platform::kResultNo);
        if (newGame) {
            game.dialogs.answerInput(u"6"_s);
            game.dialogs.answerInput(u"Anna"_s);
        }
        const auto start = std::chrono::steady_clock::now();
        game.window.nextMenuClick();
        const auto question = [&] {
            return std::find_if(speech.said.begin(), speech.said.end(),
                                [&](const auto &said) { return said.first >= closed && said.second.contains(u" per "_s); });
        };
        if (!QTest::qWaitFor([&] { return question() != speech.said.end(); }, 5000))
            qFatal("no question said after the box");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const auto asked = question();
        seconds += std::chrono::duration<double>(asked->first - closed).count();
        for (auto said = speech.said.begin(); said != speech.said.end(); ++said) {
            if (said->first >= closed && said <= asked)
                seconds += spokenSeconds(said->second);
        }
        ++returns;
    }
    state.counters["return_s"] = seconds / returns;
}

} // namespace

namespace bench {

int runMicro(int argc, char *argv[])
{
    const FullHdOffscreenScreen screen;
    QApplication app(argc, argv);
    formdesign::installFontSubstitutions();

    benchmark::RegisterBenchmark("answer/right", answer, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("answer/wrong", answer, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("answer/floor", keyIntoPlainBox)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("question/game", newQuestion)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("question/floor", repaintPlainWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("tick/game", tick)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("tick/floor", setPlainLabel)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("save/game", saveRecord)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("save/floor", writePlainly)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("end/history", endWithHistory)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("progress/view", openProgressView)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("progress/floor", openPlainTable, kKeptGames)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lab/view", openLabView, false, kLabMachines)->UseManualTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("lab/floor", openLabView, true, kLabMachines)->UseManualTime()->Unit(benchmark::kMicrosecond);
    // A family's or a school's history at its largest: 100,000 games in one file.
    benchmark::RegisterBenchmark("progress/100k", openLabView, true, kLargeHistory / kLabGamesEach)
        ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
    benchmark::RegisterBenchmark("progress/100k-floor", openPlainTable, kLargeHistory)
        ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);
    registerRefereeBenchmarks();
    registerFiguresBenchmarks();
    benchmark::RegisterBenchmark("ear/cycle", earCycle)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(8);
    benchmark::RegisterBenchmark("ear/start", earReturn, true)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(4);
    benchmark::RegisterBenchmark("ear/box", earReturn, false)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(4);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
