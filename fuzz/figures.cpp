// The figures and the export of games as a file of unknown origin may hold
// them: any counts, times, factors, dates and names. Every game with an
// answer is counted once, no accuracy leaves 0 to 100 %, each fact's state
// agrees with its tries, and the CSV keeps one game a line.

#include "check.h"
#include "figures/children.h"
#include "progress/csvexport.h"

#include <QTimeZone>

#include <cstdint>
#include <cstring>

namespace {

// Reads the input a few bytes at a time; past its end, zeros.
class Bytes {
public:
    Bytes(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    template <typename T>
    T next()
    {
        T value{};
        const std::size_t n = std::min(sizeof value, m_size - std::min(m_at, m_size));
        std::memcpy(&value, m_data + std::min(m_at, m_size), n);
        m_at += sizeof value;
        return value;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

const QDate kToday(2026, 12, 22);

history::GameRecord gameFrom(Bytes &bytes, int index)
{
    static constexpr const char16_t *kNames[] = {u"Anna", u"anna ", u"ANNA", u"Zo\u00EB", u"Zoe\u0308", u"", u"=1+1",
                                                 u"\r\nB\0runo"};
    history::GameRecord game;
    game.id = QString::number(index);
    game.player = QString::fromUtf16(kNames[bytes.next<std::uint8_t>() % std::size(kNames)]);
    // Days from long before 2020 to long after today, at any minute.
    game.startedAt = QDateTime(kToday.addDays(bytes.next<std::int16_t>()), QTime(0, 0).addSecs(bytes.next<std::uint16_t>()),
                               QTimeZone(3600));
    game.right = bytes.next<std::int32_t>();
    game.wrong = bytes.next<std::int32_t>();
    game.total = bytes.next<std::int32_t>();
    const auto flags = bytes.next<std::uint8_t>();
    game.ending = history::Ending(flags % 4);
    game.clockDoubtful = (flags & 0x10) != 0;
    const int asked = bytes.next<std::uint8_t>() % 40;
    for (int q = 0; q < asked && !bytes.done(); ++q) {
        const int factor = bytes.next<std::int8_t>() % 12;
        const qint64 ms = bytes.next<std::int64_t>();
        const bool right = (flags & 0x20) ? (q % 2 == 0) : ms % 3 != 0;
        if ((flags & 0x40) == 0)
            game.questions.append({factor, QString::number(ms % 100), right, ms});
        if (!right)
            game.wrongAnswers.append({factor, QString::number(ms % 100)});
    }
    return game;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Bytes bytes(data, size);
    QList<history::GameRecord> games;
    while (!bytes.done() && games.size() < 200)
        games.append(gameFrom(bytes, int(games.size())));

    const QList<figures::ChildFigures> children = figures::classFigures(games, kToday);
    qsizetype counted = 0;
    for (const figures::ChildFigures &child : children) {
        counted += child.games.size();
        FUZZ_CHECK(child.fullGames + child.shortGames == child.games.size());
        for (const figures::GamePoint &point : child.games) {
            FUZZ_CHECK(point.kind != figures::GameKind::NotAGame);
            FUZZ_CHECK(!point.accuracy || (*point.accuracy >= 0 && *point.accuracy <= 100));
        }
        FUZZ_CHECK(!child.recentAccuracy || (*child.recentAccuracy >= 0 && *child.recentAccuracy <= 100));
        for (const figures::FactFigure &fact : child.grid.facts) {
            FUZZ_CHECK((fact.state == figures::FactState::NotAsked) == (fact.tries == 0));
            FUZZ_CHECK(fact.state != figures::FactState::Fluent || fact.recentFast == figures::kFluentTries);
            FUZZ_CHECK(fact.right + fact.wrong == fact.tries);
        }
        FUZZ_CHECK(!figures::childText(child).isEmpty());
        FUZZ_CHECK(!figures::practiseText(child).isEmpty());
    }
    const auto isGame = [](const history::GameRecord &g) { return figures::kindOf(g) != figures::GameKind::NotAGame; };
    FUZZ_CHECK(counted == std::count_if(games.cbegin(), games.cend(), isGame));

    const QByteArray csv = progress::csvOf(games);
    FUZZ_CHECK(csv.count("\r\n") == games.size() + 1);
    FUZZ_CHECK(csv.count('\n') == games.size() + 1);
    return 0;
}
