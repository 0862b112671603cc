#pragma once
// Facts of the running system that the game shows or builds paths on.

#include <QString>

#include <chrono>

namespace platform {

// The directory of the program's executable, without a trailing "/".
QString programDirectory();

// Today's date in the system's short date format.
QString currentDateText();

// Waits that long while the program's windows go on painting; what the
// player types or clicks meanwhile waits too. Without an application it
// only sleeps, and so it does on any thread but the main one.
void pauseKeepingWindowsPainted(std::chrono::milliseconds duration);

} // namespace platform
