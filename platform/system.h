#pragma once
// Facts of the running system that the game shows or builds paths on.

#include <QString>

namespace platform {

// The directory of the program's executable, without a trailing "/".
QString programDirectory();

// Today's date in the system's short date format.
QString currentDateText();

} // namespace platform
