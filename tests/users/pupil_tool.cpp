// A pupil's side of the referee's service, for the tests with real users:
// games played through the client the installed game uses
// (referee::ServiceReferee), and the history as everyone may read it.
//
//   pupil_tool play SOCKET NAME RIGHT [WRONG]
//       prints "seen SCORE|HOLDER" (line breaks as \r and \n), answers RIGHT
//       questions right and then WRONG wrong, ends with Exit and prints
//       "ended RIGHTS WRONGS BEATEN saved|kept|busy END_MS SLOWEST_MS": the
//       end's time and the slowest call's, in milliseconds
//   pupil_tool flood SOCKET SECONDS GAMES
//       tiny games, one right answer and Exit each, as fast as the service
//       answers, until either bound; prints "flooded GAMES REFUSED"
//   pupil_tool games DIRECTORY
//       every game of the history files there, one a line:
//       "game ID ACCOUNT ENDING RIGHT WRONG STARTED_MS NAME"
//   pupil_tool fill DIRECTORY ACCOUNT COUNT
//       COUNT games of ACCOUNT written at once, as a flood long gone on
//       would have left them
//
// A refusal prints "refused TEXT" (exit 65), a file error "error TEXT" (70).

#include "history/historystore.h"
#include "platform/numbers.h"
#include "referee/servicereferee.h"

#include <QCoreApplication>
#include <QDateTime>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

void printLine(const QString &line)
{
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}

QString shown(QString text)
{
    return text.replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
}

QString savedWord(records::SaveResult saved)
{
    switch (saved) {
    case records::SaveResult::Saved:
        return u"saved"_s;
    case records::SaveResult::Kept:
        return u"kept"_s;
    case records::SaveResult::Busy:
        return u"busy"_s;
    case records::SaveResult::Away:
        return u"away"_s;
    }
    return {};
}

// Each call timed, the slowest kept: a service held up by another pupil shows here.
class Timed {
public:
    template <typename Call>
    auto operator()(Call &&call)
    {
        const Clock::time_point start = Clock::now();
        struct Note {
            Timed &timed;
            Clock::time_point start;
            ~Note() { timed.note(Clock::now() - start); }
        } note{*this, start};
        return call();
    }

    qint64 lastMs() const { return m_last; }
    qint64 slowestMs() const { return m_slowest; }

private:
    void note(Clock::duration took)
    {
        m_last = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        m_slowest = std::max(m_slowest, m_last);
    }

    qint64 m_last = 0;
    qint64 m_slowest = 0;
};

QString productOf(const quiz::Question &question)
{
    return QString::number(question.expectedProduct);
}

QString wrongFor(const quiz::Question &question)
{
    return QString::number(question.expectedProduct + 1);
}

int play(const QByteArray &socket, const QString &name, int right, int wrong)
{
    referee::ServiceReferee referee(socket);
    Timed timed;
    timed([&] { referee.connect(); });
    const records::StoredRecord record = timed([&] { return referee.begin(name); });
    printLine(u"seen "_s + shown(record.score) + u'|' + shown(record.holder));
    for (int i = 0; i < right + wrong; ++i) {
        const quiz::Question question = timed([&] { return referee.nextQuestion(); });
        timed([&] { return referee.answer(i < right ? productOf(question) : wrongFor(question)); });
    }
    const referee::Outcome outcome = timed([&] { return referee.end(history::Ending::Exit); });
    printLine(u"ended %1 %2 %3 %4 %5 %6"_s.arg(outcome.rightCount)
                  .arg(outcome.wrongCount)
                  .arg(outcome.recordBeaten ? 1 : 0)
                  .arg(savedWord(outcome.saved))
                  .arg(timed.lastMs())
                  .arg(timed.slowestMs()));
    return 0;
}

int flood(const QByteArray &socket, int seconds, int games)
{
    const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    int played = 0;
    int refused = 0;
    referee::ServiceReferee referee(socket);
    referee.connect();
    while (played + refused < games && Clock::now() < until) {
        try {
            referee.begin(u"Flood"_s);
            referee.answer(productOf(referee.nextQuestion()));
            referee.end(history::Ending::Exit);
            ++played;
        } catch (const referee::Refused &) {
            // A bound of the service on this account: the flood goes on.
            ++refused;
        }
    }
    printLine(u"flooded %1 %2"_s.arg(played).arg(refused));
    return 0;
}

int withDirectory(const char *path, const std::function<int(int)> &work)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        printLine(u"error cannot open "_s + QString::fromLocal8Bit(path));
        return 70;
    }
    const int status = work(fd);
    ::close(fd);
    return status;
}

int listGames(const char *path)
{
    return withDirectory(path, [path](int fd) {
        const history::History history = history::readDirectory(fd, QString::fromLocal8Bit(path));
        for (const history::GameRecord &game : history.games)
            printLine(u"game %1 %2 %3 %4 %5 %6 %7"_s.arg(game.id)
                          .arg(game.account)
                          .arg(history::endingKey(game.ending))
                          .arg(game.right)
                          .arg(game.wrong)
                          .arg(game.startedAt.toMSecsSinceEpoch())
                          .arg(shown(game.player)));
        for (const QString &problem : history.problems)
            printLine(u"problem "_s + shown(problem));
        return history.problems.isEmpty() ? 0 : 70;
    });
}

int fill(const char *path, qint64 account, int count)
{
    QList<history::GameRecord> games;
    games.reserve(count);
    const QDateTime started = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < count; ++i) {
        history::GameRecord game;
        game.id = history::newGameId();
        game.startedAt = started.addMSecs(i);
        game.player = u"Flood"_s;
        game.right = game.total = 1;
        game.questions = {{4, u"24"_s, true, 700}};
        game.account = account;
        games.append(game);
    }
    return withDirectory(path, [&games](int fd) {
        if (const std::optional<QString> failure = history::appendGames(fd, games)) {
            printLine(u"error "_s + *failure);
            return 70;
        }
        return 0;
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    try {
        if (command == "play" && (argc == 5 || argc == 6))
            return play(argv[2], QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt(),
                        argc == 6 ? QByteArray(argv[5]).toInt() : 0);
        if (command == "flood" && argc == 5)
            return flood(argv[2], QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
        if (command == "games" && argc == 3)
            return listGames(argv[2]);
        if (command == "fill" && argc == 5)
            return fill(argv[2], QByteArray(argv[3]).toLongLong(), QByteArray(argv[4]).toInt());
    } catch (const referee::Refused &refused) {
        printLine(u"refused "_s + refused.text());
        return 65;
    } catch (const platform::RuntimeError &error) {
        printLine(u"error "_s + error.subject() + u": "_s + error.reason());
        return 70;
    }
    std::fputs("usage: pupil_tool play|flood|games|fill ...\n", stderr);
    return 64;
}
