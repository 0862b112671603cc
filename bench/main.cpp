// The benchmarks. Without arguments: prints the whole table, running the
// other programs and modes as it needs them. "micro [Google Benchmark
// options]": the in-process figures alone. "content-check": whether the
// content floor still shows what the game's window shows.

#include "contentcheck.h"
#include "micro.h"
#include "report.h"

#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "micro") == 0)
        return bench::runMicro(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "content-check") == 0)
        return bench::runContentCheck(argc - 1, argv + 1);
    return bench::runReport(argc, argv);
}
