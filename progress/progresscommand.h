#pragma once
// The program's command line. Beside the game, three commands on the
// history:
//
//   quorvella --progressi [DIR|FILE ...]                  the progress view
//   quorvella --esporta-progressi FILE.csv [DIR|FILE ...] the games as CSV
//   quorvella --stampa-progressi FILE.pdf [DIR|FILE ...]  a page per child
//   quorvella --help                                      the options
//
// Without a directory, where the history lives, as the program's wiring
// decides it (wiring/recordplace.h). Several are merged, each game counted
// once however often its file is given. Anything else (an unknown option,
// two commands, paths with no command) is a wrong command line, said as such.
// The commands themselves are in progress/progressrun.h.

#include <QString>
#include <QStringList>

namespace progress {

struct Command {
    enum class Kind { Game, View, Export, Print, Help, Usage } kind = Kind::Game;
    QString outputFile; // the CSV or the PDF
    QStringList paths;
    QString problem; // what is wrong with a wrong command line
};

// args without the program's name.
Command parseCommand(const QStringList &args);

// The options on stdout; status 0.
int printHelp();
// What is wrong, and where to look, on stderr; status 2.
int printUsage(const Command &command);

} // namespace progress
