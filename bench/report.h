#pragma once
// The table of docs/performance.md: every figure as a median over repeated
// runs, beside its floor measured in the same run, and its goal.

namespace bench {

// Options: --quick (fewer rounds, no idle minute), for trying the benchmarks out.
int runReport(int argc, char *argv[]);

} // namespace bench
