#pragma once
// The figures measured inside one process with Google Benchmark, each beside
// its floor: the answer, the new question, the tick and the record save.

namespace bench {

// Runs them; argv takes Google Benchmark's options.
int runMicro(int argc, char *argv[]);

} // namespace bench
