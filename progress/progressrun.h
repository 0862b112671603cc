#pragma once
// The view, the export and the pages of a parsed command line
// (progress/progresscommand.h), on the history it names.

#include "progress/progresscommand.h"

#include <QStringList>

namespace progress {

// The games of the command's paths, or of defaultPaths when it gives none,
// as CSV or as the PDF of a page per child. Exit status: 0 written, 1 the
// file could not be written, 3 written without some history that could not
// be read (said on stderr). The PDF needs a GUI application (fonts), on any
// platform, offscreen included.
int runExport(const Command &command, const QStringList &defaultPaths);
int runPrint(const Command &command, const QStringList &defaultPaths);

// Shows the view and runs it, on the games read as runExport reads them;
// needs the application set up.
int runView(const Command &command, const QStringList &defaultPaths);

// The one of the three that the command asks for; any other command is a
// wrong command line here (status 2).
int runProgressCommand(const Command &command, const QStringList &defaultPaths);

} // namespace progress
