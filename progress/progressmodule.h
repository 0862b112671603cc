#pragma once
// The progress view, the export and the pages are a module of their own
// (libquorvella-progress.so, beside the program), opened only when the
// command line asks for one of them: a game never loads Qt Charts, Qt Print
// Support or their OpenGL libraries.
//
// The calling sequence: parse the command line (progress/progresscommand.h);
// for a view, an export or pages, make the application the command needs,
// open the module, resolve kRunProgress, and call it with the command and
// where the history lives by default. It returns the program's exit status,
// as runProgressCommand in progress/progressrun.h.

#include "progress/progresscommand.h"

#include <QStringList>

namespace progress {

inline constexpr char16_t kProgressModuleName[] = u"libquorvella-progress.so";
inline constexpr char kRunProgress[] = "quorvella_run_progress";
using RunProgress = int (*)(const Command &command, const QStringList &defaultPaths);

} // namespace progress
