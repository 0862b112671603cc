#pragma once
// The referee's figures: a game's end, a question's round trip and the
// first question, through the referee's service against the same desk in
// the game's own process.

namespace bench {

// Registers them with Google Benchmark.
void registerRefereeBenchmarks();

} // namespace bench
