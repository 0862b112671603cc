#pragma once
// The program's two commands beside the game:
//
//   quorvella --progressi [DIR|FILE ...]                 the progress view
//   quorvella --esporta-progressi FILE.csv [DIR|FILE ...] the games as CSV
//
// Without a directory, where the history lives, as the program's wiring
// decides it (wiring/recordplace.h). Several are merged, each game counted
// once however often its file is given.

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

// The games of the command's paths, or of defaultPaths when it gives none.
// Exit status: 0 written, 1 the file could not be written, 2 a wrong command
// line, 3 written without some history that could not be read (said on stderr).
int runExport(const Command &command, const QStringList &defaultPaths);

// Shows the view and runs it, on the games read as runExport reads them;
// needs the application set up.
int runView(const Command &command, const QStringList &defaultPaths);

// The usage, for a wrong command line; status 2.
int printUsage();

} // namespace progress
