#pragma once
// The figures of the progress: what each child knows over a large history
// and over a class's six weeks, and the pages of a class printed, each
// beside a plain pass over the same data.

namespace bench {

// Registers them with Google Benchmark.
void registerFiguresBenchmarks();

} // namespace bench
