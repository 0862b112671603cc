#pragma once
// The program's two commands beside the game:
//
//   quorvella --progressi [DIR|FILE ...]                 the progress view
//   quorvella --esporta-progressi FILE.csv [DIR|FILE ...] the games as CSV
//
// Without a directory, this machine's record directory. Several are merged,
// each game counted once however often its file is given.

#include <QString>
#include <QStringList>

namespace progress {

struct Command {
    enum class Kind { Game, View, Export, Usage } kind = Kind::Game;
    QString csvFile;
    QStringList paths;
};

// args without the program's name; anything else than the two commands is the game.
Command parseCommand(const QStringList &args);

// Exit status: 0 written, 1 the file could not be written, 2 a wrong command
// line, 3 written without some history that could not be read (said on stderr).
int runExport(const Command &command);

// Shows the view and runs it; needs the application set up.
int runView(const Command &command);

// The usage, for a wrong command line; status 2.
int printUsage();

} // namespace progress
