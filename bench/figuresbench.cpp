#include "figuresbench.h"

#include "figures/children.h"
#include "progress/childpage.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QDate kToday(2026, 12, 22);
constexpr int kQuestionsPerGame = 25;

// Games of `children` children, one every `minutes` minutes back from
// today, each of kQuestionsPerGame answers, one in six wrong and one in
// four slow. The typed texts are shared, as a history's read makes them
// few distinct strings.
QList<history::GameRecord> classGames(int games, int children, int minutes)
{
    std::array<QString, 10> rightText;
    std::array<QString, 10> wrongText;
    for (int factor = 0; factor < 10; ++factor) {
        rightText[size_t(factor)] = QString::number(6 * factor);
        wrongText[size_t(factor)] = QString::number(6 * factor + 1);
    }
    const QDateTime last(kToday, QTime(12, 0), QTimeZone(3600));
    QList<history::GameRecord> all;
    all.reserve(games);
    for (int g = 0; g < games; ++g) {
        history::GameRecord game;
        game.id = u"bench-%1"_s.arg(g);
        game.player = u"Bambino %1"_s.arg(g % children);
        game.startedAt = last.addSecs(-qint64(g) * minutes * 60);
        game.ending = history::Ending::TimeUp;
        game.questions.reserve(kQuestionsPerGame);
        for (int q = 0; q < kQuestionsPerGame; ++q) {
            const int factor = (g * 7 + q * 3) % 10;
            const bool right = (g + q) % 6 != 0;
            const qint64 ms = (g + q) % 4 == 0 ? 4200 : 1800;
            game.questions.append({factor, right ? rightText[size_t(factor)] : wrongText[size_t(factor)], right, ms});
            if (!right)
                game.wrongAnswers.append({factor, wrongText[size_t(factor)]});
            ++(right ? game.right : game.wrong);
        }
        game.total = game.right + game.wrong;
        all.append(game);
    }
    return all;
}

// The floor: one pass over every answer, counting the right ones per fact.
void plainPass(benchmark::State &state, const QList<history::GameRecord> &games)
{
    for (auto _ : state) {
        std::array<int, 10> right{};
        for (const history::GameRecord &game : games) {
            for (const history::AnsweredQuestion &q : game.questions)
                right[size_t(q.factor)] += q.right ? 1 : 0;
        }
        benchmark::DoNotOptimize(right);
    }
}

void classOf(benchmark::State &state, const QList<history::GameRecord> &games)
{
    for (auto _ : state) {
        const QList<figures::ChildFigures> children = figures::classFigures(games, kToday);
        benchmark::DoNotOptimize(children.size());
    }
}

// The games of a benchmark, made the first time one that uses them runs,
// so that a filter that leaves them out never pays for them.
class LazyGames {
public:
    LazyGames(int games, int children, int minutes) : m_games(games), m_children(children), m_minutes(minutes) {}
    const QList<history::GameRecord> &get()
    {
        if (!m_made)
            m_made = classGames(m_games, m_children, m_minutes);
        return *m_made;
    }

private:
    int m_games;
    int m_children;
    int m_minutes;
    std::optional<QList<history::GameRecord>> m_made;
};

void printClass(benchmark::State &state, const QList<history::GameRecord> &games)
{
    const QList<figures::ChildFigures> children = figures::classFigures(games, kToday);
    const QTemporaryDir dir;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (progress::writeProgressPdf(dir.filePath(u"classe.pdf"_s), children, kToday))
            state.SkipWithError("the pages were not written");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The floor: 25 A4 pages, each of a title and a paragraph, plainly.
void printPlainPages(benchmark::State &state)
{
    const QTemporaryDir dir;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPdfWriter writer(dir.filePath(u"piano.pdf"_s));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        QPainter painter(&writer);
        for (int page = 0; page < 25; ++page) {
            if (page > 0)
                writer.newPage();
            painter.drawText(QRectF(0, 0, 2000, 2000), Qt::TextWordWrap,
                             u"Pagina %1: una riga di testo come titolo e un paragrafo sotto."_s.arg(page));
        }
        painter.end();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

} // namespace

namespace bench {

void registerFiguresBenchmarks()
{
    // 100,000 games: 25 children, one game every five minutes, about a year;
    // and a class of 25 over six weeks, two games a child a school day.
    const auto large = std::make_shared<LazyGames>(100'000, 25, 5);
    const auto sixWeeks = std::make_shared<LazyGames>(25 * 2 * 30, 25, 42 * 24 * 60 / (25 * 2 * 30));
    benchmark::RegisterBenchmark("figures/100k", [large](benchmark::State &s) { classOf(s, large->get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("figures/100k-floor", [large](benchmark::State &s) { plainPass(s, large->get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("figures/class", [sixWeeks](benchmark::State &s) { classOf(s, sixWeeks->get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("figures/class-floor",
                                 [sixWeeks](benchmark::State &s) { plainPass(s, sixWeeks->get()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("figures/pdf", [sixWeeks](benchmark::State &s) { printClass(s, sixWeeks->get()); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("figures/pdf-floor", printPlainPages)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace bench
