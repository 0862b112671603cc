#include "progress/progressmodule.h"
#include "progress/progressrun.h"

// The module's one entry, found by its name.
extern "C" Q_DECL_EXPORT int quorvella_run_progress(const progress::Command &command,
                                                    const QStringList &defaultPaths)
{
    return progress::runProgressCommand(command, defaultPaths);
}
