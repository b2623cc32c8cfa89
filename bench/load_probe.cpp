// SPDX-License-Identifier: MIT
// load-probe FILE: loads a catalogue and prints its record count and the process's peak
// resident memory in KiB, for the memory figure of tools/bench.
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: load-probe FILE\n");
        return 2;
    }
    const quarnel::LoadResult loaded = quarnel::loadCatalogue(QString::fromLocal8Bit(argv[1]));
    if (!!loaded.failed()) {
        std::fprintf(stderr, "load-probe: %s\n", qPrintable(loaded.error()));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%lld %ld\n", static_cast<long long>(loaded.catalogue.size()), usage.ru_maxrss);
    return 0;
}
