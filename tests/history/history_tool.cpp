// Runs history operations in a process of their own, for the tests that kill
// or fail a write, hold a lock, or read what a played game left.
//
//   history_tool add DIR ID      adds the game ID (Niccolò, 5 right, 3 wrong,
//                                Exit, a new record, each answer's time);
//                                prints "ready" before
//                                the write, then "kept" or "error"
//   history_tool fill DIR COUNT  adds COUNT games of four players, one transaction
//   history_tool flood DIR COUNT the same games, one write each, as fast as it goes
//   history_tool players DIR JSON adds a game for each name of a JSON array
//   history_tool tag             prints this machine's tag, which begins each id
//   history_tool show PATH...    prints the merged history as JSON
//   history_tool lock FILE       holds the writers' turn of the history
//                                FILE, prints "locked", until stdin closes

#include "fakes.h"
#include "history/historystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>


#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void printLine(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

int openDirectory(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        std::perror(path);
    return fd;
}

history::GameRecord sampleGame(const QString &id)
{
    history::GameRecord game;
    game.id = id;
    game.startedAt = QDateTime(QDate(2026, 12, 22), QTime(16, 5, 0), QTimeZone(3600));
    game.player = u"Niccolò"_s;
    game.right = 5;
    game.wrong = 3;
    game.total = 8;
    game.ending = history::Ending::Exit;
    game.newRecord = true;
    game.wrongAnswers = {{7, u"41"_s}, {8, u"46"_s}, {3, u""_s}};
    game.questions = {{7, u"42"_s, true, 2450}, {7, u"41"_s, false, 3100}, {8, u"46"_s, false, 4000},
                      {3, u""_s, false, 9000}, {1, u"6"_s, true, 800},      {2, u"12"_s, true, 1000},
                      {4, u"24"_s, true, 1200}, {7, u"42"_s, true, 1900}};
    return game;
}

QJsonObject toJson(const history::History &found)
{
    QJsonArray games;
    for (const history::GameRecord &game : found.games) {
        QJsonArray wrong;
        for (const history::WrongAnswer &answer : game.wrongAnswers)
            wrong.append(QJsonArray{answer.factor, answer.typed});
        games.append(QJsonObject{
            {u"id"_s, game.id},
            {u"started"_s, game.startedAt.toString(Qt::ISODate)},
            {u"player"_s, game.player},
            {u"right"_s, game.right},
            {u"wrong"_s, game.wrong},
            {u"total"_s, game.total},
            {u"ending"_s, history::endingKey(game.ending)},
            {u"newRecord"_s, game.newRecord},
            {u"wrongAnswers"_s, wrong},
        });
    }
    return {{u"games"_s, games}, {u"problems"_s, QJsonArray::fromStringList(found.problems)}};
}

int printJson(const history::History &found)
{
    std::fputs(QJsonDocument(toJson(found)).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}

// Holds the writers' turn of a history file, as another game writing it would.
int holdTurn(const QString &historyPath)
{
    const QFileInfo history(historyPath);
    const QByteArray lock =
        QFile::encodeName(history.dir().filePath(history::writersTurnFileName(history.fileName())));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::perror("lock");
        return 1;
    }
    printLine("locked");
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    if (command == u"add" && args.size() == 3) {
        const int dir = openDirectory(argv[2]);
        if (dir < 0)
            return 1;
        const history::GameRecord game = sampleGame(args[2]);
        printLine("ready");
        if (const auto failure = history::appendGame(dir, game)) {
            std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
            printLine("error");
            return 1;
        }
        printLine("kept");
        return 0;
    }
    if (command == u"fill" && args.size() == 3) {
        const int dir = openDirectory(argv[2]);
        if (dir < 0)
            return 1;
        const auto failure = history::appendGames(dir, sampleGames(args[2].toInt()));
        if (failure)
            std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
        return failure ? 1 : 0;
    }
    if (command == u"players" && args.size() == 3) {
        const int dir = openDirectory(argv[2]);
        if (dir < 0)
            return 1;
        QList<history::GameRecord> games;
        for (const QJsonValue &name : QJsonDocument::fromJson(args[2].toUtf8()).array()) {
            games.append(sampleGame(history::machineTag() + u"-%1"_s.arg(games.size(), 32, 10, QChar(u'0'))));
            games.back().player = name.toString();
        }
        const auto failure = history::appendGames(dir, games);
        if (failure)
            std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
        return failure ? 1 : 0;
    }
    if (command == u"flood" && args.size() == 3) {
        // One game a write, as fast as the writer goes, until stdin closes
        // or COUNT games are kept.
        const int dir = openDirectory(argv[2]);
        if (dir < 0)
            return 1;
        QList<history::GameRecord> games = sampleGames(args[2].toInt());
        for (history::GameRecord &game : games)
            game.id = history::machineTag() + u"-f"_s + game.id.right(31);
        printLine("flooding");
        for (const history::GameRecord &game : std::as_const(games)) {
            if (const auto failure = history::appendGame(dir, game)) {
                std::fprintf(stderr, "%s\n", failure->toLocal8Bit().constData());
                return 1;
            }
        }
        return 0;
    }
    if (command == u"tag") {
        printLine(history::machineTag().toLatin1().constData());
        return 0;
    }
    if (command == u"show")
        return printJson(history::readPaths(args.mid(1)));
    if (command == u"lock" && args.size() == 2)
        return holdTurn(args[1]);
    std::fputs("usage: history_tool add DIR ID | fill DIR COUNT | flood DIR COUNT | players DIR JSON | tag | show PATH..."
               " | lock FILE\n",
               stderr);
    return 64;
}
