#include "refereebench.h"

#include "history/historywriter.h"
#include "platform/randomsource.h"
#include "records/recordfiles.h"
#include "records/recordstore.h"
#include "referee/localreferee.h"
#include "referee/servicereferee.h"
#include "service/pacedhistory.h"
#include "servicerun.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// A record of 0, so that the next right answer beats it.
void resetRecord(const QString &dir)
{
    for (const char16_t *name : {records::kScoreFileName, records::kNameFileName}) {
        QFile file(dir + u'/' + QString::fromUtf16(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(name == records::kScoreFileName ? "0\r\n" : "Anna\r\n") < 0)
            qFatal("the record could not be reset");
    }
}

// A referee on a record directory of its own: the service's, started as
// systemd starts it, or the same desk in this process.
struct Table {
    explicit Table(bool throughService)
    {
        if (throughService) {
            run.start();
            auto service = std::make_unique<referee::ServiceReferee>(run.socketPath());
            service->connect();
            referee = std::move(service);
        } else {
            referee = std::make_unique<referee::LocalReferee>(store, history, random, clock);
        }
    }
    QString dir() const { return run.recordDir(); }

    ServiceRun run;
    records::FixedRecordDirectory directory{run.recordDir() + u'/'};
    records::FileRecordStore store{directory};
    history::DirectoryHistoryWriter history{[this] { return QFile::encodeName(run.recordDir()); }};
    platform::SystemRandomSource random;
    referee::SteadyClock clock;
    std::unique_ptr<referee::Referee> referee;
};

double secondsOf(const std::function<void()> &step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void answerRight(referee::Referee &referee)
{
    referee.answer(QString::number(referee.nextQuestion().expectedProduct));
}

// The end of a game that beat the record: the save, then the history write.
// Through the service, each end comes as a player's does, after the quiet
// period of the history's writes (service/pacedhistory.h): an end within it
// waits for the period's write.
void endGame(benchmark::State &state, bool throughService)
{
    Table table(throughService);
    for (auto _ : state) {
        resetRecord(table.dir());
        table.referee->begin(u"Anna"_s);
        answerRight(*table.referee);
        if (throughService)
            std::this_thread::sleep_for(service::kHistoryQuiet);
        state.SetIterationTime(secondsOf([&] {
            if (table.referee->end(history::Ending::Exit).saved != records::SaveResult::Saved)
                state.SkipWithError("the record was not stored");
        }));
    }
}

// A question posed and answered.
void roundTrip(benchmark::State &state, bool throughService)
{
    Table table(throughService);
    int answered = 0;
    for (auto _ : state) {
        // Well within the counters' limit and the game's five minutes.
        if (answered++ % 5000 == 0)
            table.referee->begin(u"Anna"_s);
        answerRight(*table.referee);
    }
}

// From the connection to the first question, the service already running;
// in the game's process, from the begin.
void firstQuestion(benchmark::State &state, bool throughService)
{
    Table table(throughService);
    for (auto _ : state) {
        state.SetIterationTime(secondsOf([&] {
            if (throughService) {
                referee::ServiceReferee referee(table.run.socketPath());
                referee.connect();
                referee.begin(u"Anna"_s);
                referee.nextQuestion();
            } else {
                table.referee->begin(u"Anna"_s);
                table.referee->nextQuestion();
            }
        }));
    }
}

} // namespace

namespace bench {

void registerRefereeBenchmarks()
{
    for (const bool service : {true, false}) {
        const char *where = service ? "service" : "local";
        // Twenty ends a repetition: those through the service each wait out a quiet period first.
        benchmark::RegisterBenchmark((u"referee-end/"_s + QLatin1StringView(where)).toStdString().c_str(), endGame, service)
            ->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
        benchmark::RegisterBenchmark((u"referee-question/"_s + QLatin1StringView(where)).toStdString().c_str(), roundTrip,
                                     service)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((u"referee-first/"_s + QLatin1StringView(where)).toStdString().c_str(),
                                     firstQuestion, service)
            ->UseManualTime()->Unit(benchmark::kMicrosecond);
    }
}

} // namespace bench
