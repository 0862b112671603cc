// The service's history writer under a stream of ends: a game after a quiet
// period is written at once, those within it wait and are written together
// when it is over, each once and in their order, and nothing waits past the
// writer's end.

#include "service/pacedhistory.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

class SetClock final : public referee::MonotonicClock {
public:
    referee::Instant now() const override { return at; }
    referee::Instant at{};
};

// Each write as the keys of its games.
class WritesLog final : public history::HistoryWriter {
public:
    void keep(const history::GameRecord &game) noexcept override { keepAll({game}); }
    void keepAll(const QList<history::GameRecord> &games) noexcept override
    {
        QStringList keys;
        for (const history::GameRecord &game : games)
            keys.append(game.id);
        writes.append(keys.join(u' '));
    }
    QStringList writes;
};

history::GameRecord game(const QString &key)
{
    history::GameRecord g;
    g.id = key;
    return g;
}

} // namespace

class TestPacedHistory : public QObject {
    Q_OBJECT

private slots:
    void endsWithinTheQuietPeriodAreWrittenTogetherAfterIt();
};

void TestPacedHistory::endsWithinTheQuietPeriodAreWrittenTogetherAfterIt()
{
    SetClock clock;
    WritesLog log;
    const referee::Instant start = clock.at;
    {
        service::PacedHistoryWriter paced(log, clock, 250ms);
        paced.keep(game(u"a"_s));
        QCOMPARE(log.writes, QStringList{u"a"_s});
        QVERIFY(!paced.hasWaiting());
        QCOMPARE(paced.due(), std::nullopt);

        clock.at = start + 100ms;
        paced.keep(game(u"b"_s));
        clock.at = start + 249ms;
        paced.keep(game(u"c"_s));
        QCOMPARE(log.writes, QStringList{u"a"_s});
        QVERIFY(paced.hasWaiting());
        QCOMPARE(paced.due(), std::optional(start + 250ms));

        clock.at = start + 250ms;
        paced.flush();
        QCOMPARE(log.writes, (QStringList{u"a"_s, u"b c"_s}));
        QVERIFY(!paced.hasWaiting());
        // A flush with nothing waiting writes nothing.
        paced.flush();
        QCOMPARE(log.writes.size(), 2);

        // The quiet period counts from the last write.
        clock.at = start + 400ms;
        paced.keep(game(u"d"_s));
        QCOMPARE(log.writes.size(), 2);
        clock.at = start + 500ms;
        paced.keepAll({game(u"e"_s), game(u"f"_s)});
        QCOMPARE(log.writes, (QStringList{u"a"_s, u"b c"_s, u"d e f"_s}));

        clock.at = start + 600ms;
        paced.keep(game(u"g"_s));
    }
    // What still waited is written at the writer's end.
    QCOMPARE(log.writes, (QStringList{u"a"_s, u"b c"_s, u"d e f"_s, u"g"_s}));
}

QTEST_GUILESS_MAIN(TestPacedHistory)
#include "tst_pacedhistory.moc"
