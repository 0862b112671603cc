/*
 * Reads the command line into a Command, and prints the help or the complaint about a wrong one.
 * parseCommand() neither prints nor exits: whatever it finds wrong comes back as kind Usage with a
 * problem, which printUsage() writes out. Both parseCommand() and printHelp() build the same
 * Parser, so the options accepted are the options described. printHelp() creates an application of
 * its own, so it has to run while no other exists.
 */
#include "progress/progresscommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace progress {

namespace {

// The parser of the program's options, in the words its help prints.
struct Parser {
    QCommandLineParser parser;
    QCommandLineOption help{{u"h"_s, u"help"_s}, u"Mostra queste opzioni ed esce."_s};
    QCommandLineOption view{u"progressi"_s, u"Mostra i progressi dei giocatori."_s};
    // The value name at the end is what makes the option take a word after it.
    QCommandLineOption exportCsv{u"esporta-progressi"_s, u"Scrive le partite in <file.csv>, per un foglio di calcolo."_s,
                                 u"file.csv"_s};
    QCommandLineOption print{u"stampa-progressi"_s,
                             u"Scrive in <file.pdf> una pagina A4 per bambino: grafico, tabelline, cosa esercitare "
                             "questa settimana."_s,
                             u"file.pdf"_s};

    Parser()
    {
        parser.setApplicationDescription(
            u"Quorvella: la tabellina del 6 contro un orologio di cinque minuti. Senza opzioni, il gioco."_s);
        // The help lists the options in this order.
        parser.addOptions({help, view, exportCsv, print});
        parser.addPositionalArgument(u"cartella"_s,
                                     u"Le cartelle (o i file storia-*.sqlite) da leggere; senza, quelle di questa "
                                     "macchina."_s,
                                     u"[cartella ...]"_s);
    }
};

} // namespace

Command parseCommand(const QStringList &args)
{
    // With no options and no folders no branch below sets the kind, so Command's own default
    // stands.
    Command command;
    Parser parsing;
    QCommandLineParser &parser = parsing.parser;
    // The parser skips the first word as the program's name, so one is put in front; args must
    // hold only what follows it.
    if (!parser.parse(QStringList{u"quorvella"_s} + args)) {
        command.kind = Command::Kind::Usage;
        // Unknown names come first, written with the dashes they need: "x" as -x, "foo" as --foo.
        // The last word can be read after that, because an empty list does not fail to parse.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            command.problem = u"opzione sconosciuta: %1"_s.arg(unknown.front().size() == 1 ? u'-' + unknown.front()
                                                                                          : u"--"_s + unknown.front());
        else if (args.back() == u"--esporta-progressi" || args.back() == u"--stampa-progressi")
            command.problem = u"manca il file dopo %1"_s.arg(args.back());
        else
            command.problem = parser.errorText();
        return command;
    }
    // Help wins over the checks below, even beside two commands at once, but not over a line that
    // failed to parse.
    if (parser.isSet(parsing.help)) {
        command.kind = Command::Kind::Help;
        return command;
    }
    const int chosen = int(parser.isSet(parsing.view)) + int(parser.isSet(parsing.exportCsv)) + int(parser.isSet(parsing.print));
    command.paths = parser.positionalArguments();
    if (chosen > 1) {
        command.kind = Command::Kind::Usage;
        command.problem = u"un comando alla volta: --progressi, --esporta-progressi o --stampa-progressi"_s;
    } else if (parser.isSet(parsing.view)) {
        command.kind = Command::Kind::View;
    } else if (parser.isSet(parsing.exportCsv)) {
        command.kind = Command::Kind::Export;
        command.outputFile = parser.value(parsing.exportCsv);
    } else if (parser.isSet(parsing.print)) {
        command.kind = Command::Kind::Print;
        command.outputFile = parser.value(parsing.print);
    } else if (!command.paths.isEmpty()) {
        // Folders alone are refused rather than ignored, since the game does not read them.
        command.kind = Command::Kind::Usage;
        command.problem = u"le cartelle vanno dopo --progressi, --esporta-progressi o --stampa-progressi"_s;
    }
    // The parser takes the word after the option as its file, even another
    // option ("--esporta-progressi --progressi"): no file is written under
    // an option's name.
    if ((command.kind == Command::Kind::Export || command.kind == Command::Kind::Print)
        && (command.outputFile.isEmpty() || command.outputFile.startsWith(u'-'))) {
        // The problem is worded before the kind becomes Usage, because the kind still tells which
        // option lacked its file.
        command.problem = u"manca il file dopo %1"_s.arg(command.kind == Command::Kind::Export ? u"--esporta-progressi"_s
                                                                                              : u"--stampa-progressi"_s);
        command.kind = Command::Kind::Usage;
    }
    return command;
}

int printHelp()
{
    // The parser's help names the program by the application's arguments,
    // which exist only once an application does.
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it. The array is there because argv wants writable characters.
    char name[] = "quorvella";
    char *argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    // The parser's own words ("Uso:", "Opzioni:") in Italian where Qt's
    // translations are installed.
    QTranslator qtWords;
    // If the load fails, the help still prints, with Qt's own words untranslated. The translator
    // has to be installed before helpText() is called, as that is when those words are looked up.
    if (qtWords.load(QLocale(QLocale::Italian, QLocale::Italy), u"qtbase"_s, u"_"_s,
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtWords);
    Parser parsing;
    std::fputs(parsing.parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
}

int printUsage(const Command &command)
{
    // Goes to stderr, so nothing mixes with the standard output; the 2 returned tells a script
    // this was not the help, which returns 0.
    std::fprintf(stderr, "quorvella: %s\nPer le opzioni: quorvella --help\n", command.problem.toLocal8Bit().constData());
    return 2;
}

} // namespace progress
