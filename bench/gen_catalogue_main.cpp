// SPDX-License-Identifier: MIT
// gen-catalogue N [SEED]: writes a made-up catalogue of N records to standard output.
#include "generator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Turns the arguments into a count and a seed, builds the whole catalogue in memory, then writes
// it in one call. Bad arguments exit with 2, a failed write with 1.
int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: gen-catalogue N [SEED]\n");
        return 2;
    }
    char* end = nullptr;
    const long long count = std::strtoll(argv[1], &end, 10);
    // strtoll stops at the first character it cannot use, so "12x" leaves end at the x.
    if (*end != '\0' || count < 0) {
        std::fprintf(stderr, "gen-catalogue: N must be a whole number >= 0\n");
        return 2;
    }
    unsigned long long seed = 1;
    if (argc == 3) {
        seed = std::strtoull(argv[2], &end, 10);
        if (*end != '\0') {
            std::fprintf(stderr, "gen-catalogue: SEED must be a whole number\n");
            return 2;
        }
    }
    const QByteArray bytes = quarnel::generateCatalogue(count, seed);
    // fwrite may only fill the buffer; flushing here lets a late write error still set the exit
    // status.
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) !=
            std::size_t(bytes.size()) ||
        std::fflush(stdout) != 0) {
        std::perror("gen-catalogue");
        return 1;
    }
    return 0;
}
