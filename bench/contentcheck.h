#pragma once
// Whether the content floor still shows what the game's window shows.

namespace bench {

// Builds the game's window at its first question (6 x 7, for "Anna", no
// record) and the content floor's, and compares every control's name,
// class, place, caption, font, colours, pictures and state, the menu bar and
// the title; prints each difference. 0 when they agree, 1 otherwise.
int runContentCheck(int argc, char *argv[]);

} // namespace bench
