#pragma once
// How the referee's service makes itself as small as its work: its own
// system user with no supplementary group and no capability, no new
// privileges for anything it might start, files created 0644 (the progress
// view reads the history directly), and no signal of a write it would
// rather see fail (SIGPIPE, SIGXFSZ).

#include <QByteArray>

namespace service {

// Call first in main. Returns what could not be done, empty when all was.
// Root is refused unless allowRoot (a test's own throwaway machine).
QByteArray secureStart(bool allowRoot);

} // namespace service
