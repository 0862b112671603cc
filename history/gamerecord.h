#pragma once
// One finished game as the history keeps it. A value: the game fills it in,
// the store writes and reads it, the progress view shows it.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace history {

// How a game ended. The history keeps a new game from the menu and a closed
// window only when at least one answer was given.
enum class Ending { TimeUp, Exit, NewGame, WindowClosed };

// The stored key of an ending ("time-up", "exit", "new-game", "window-closed"),
// and back; an unknown key gives nothing.
QString endingKey(Ending ending);
std::optional<Ending> endingFromKey(const QString &key);

// A wrong answer: the question 6 x factor, and what was typed ("6 × 7: 41").
struct WrongAnswer {
    int factor = 0;
    QString typed;
    friend bool operator==(const WrongAnswer &, const WrongAnswer &) = default;
};

// One answered question as the referee saw it: 6 x factor, the text typed,
// its verdict, and the milliseconds from the question posed to its answer.
// Histories written before the referee kept no such log: their games have
// none, and their wrong answers alone.
struct AnsweredQuestion {
    int factor = 0;
    QString typed;
    bool right = false;
    qint64 answerMs = 0;
    friend bool operator==(const AnsweredQuestion &, const AnsweredQuestion &) = default;
};

// The account of a game that no referee watched for an account (a history of
// the previous version).
inline constexpr qint64 kUnknownAccount = -1;

struct GameRecord {
    // Unique across machines: the machine's tag, a dash and 32 random hex
    // digits. The same game read from two copies of a file is one game.
    QString id;
    QDateTime startedAt; // local time, with its offset from UTC
    QString player;      // the name as typed, empty included
    int right = 0;
    int wrong = 0;
    int total = 0;
    Ending ending = Ending::Exit;
    bool newRecord = false;
    QList<WrongAnswer> wrongAnswers;
    // Every answered question in order, wrong ones included (see above).
    QList<AnsweredQuestion> questions;
    // The user id of the account that played it: the bound of games kept is
    // per account, so that no account evicts another's.
    qint64 account = kUnknownAccount;
    // Set by the reader: the time the machine gave the game is before 2020,
    // or more than a day after the time its file server gave the file, so
    // the machine's clock is not to be trusted for the week it names.
    bool clockDoubtful = false;
    // The host name of the machine that kept the game, as its writer stored
    // it; empty in files written before machines' names were kept.
    QString machineName;
    friend bool operator==(const GameRecord &, const GameRecord &) = default;
};

// A start as the store keeps it, read exactly as
// QDateTime::fromString(text, Qt::ISODateWithMs) reads it: the form the
// store writes ("2026-12-22T16:05:00.000+01:00", or "Z" for UTC) at a few
// times the speed, anything else by Qt itself.
QDateTime startFromStored(QStringView text);

// This machine's tag: 16 hex digits of a SHA-256 of /etc/machine-id (of the
// host name where there is none), so that the id itself never leaves a file.
QString machineTag();

// A new game id on this machine.
QString newGameId();

} // namespace history
