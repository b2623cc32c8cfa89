// SPDX-License-Identifier: MIT
// load-probe FILE: loads a catalogue and prints its record count, the process's peak
// resident memory in KiB and the milliseconds the load took, for tools/bench.
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load-probe FILE\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(QByteArray(argv[1]));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (!!loaded.failed()) {
        std::fprintf(stderr, "load-probe: %s\n", qPrintable(loaded.error()));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld %.3f\n", static_cast<long long>(loaded.catalogue.size()), usage.ru_maxrss,
                ms);
    return 0;
}
