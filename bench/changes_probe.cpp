// SPDX-License-Identifier: MIT
// changes-probe OLD NEW: reads two versions of a catalogue, then prints the milliseconds each
// read took, the milliseconds the changes took to work out (and to keep the removed
// records), the changes found (added, changed, removed), and the resident memory in MiB
// after the old version is let go with the removed records kept; and the comparison's time
// once again (COMPARE_AGAIN), a second sample: for tools/bench and the figures in
// docs/performance.md.
#include "catalogue/catalogue.h"
#include "catalogue/largeallocator.h"
#include "catalogue/reader.h"
#include "engine/changes.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

long residentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: changes-probe OLD NEW\n");
        return 2;
    }
    quarnel::returnLargeBlocksWhenFreed(); // as the program does
    auto t = std::chrono::steady_clock::now();
    auto before =
        std::make_shared<quarnel::LoadResult>(quarnel::loadCatalogue(QByteArray(argv[1])));
    const double readOld = msSince(t);
    t = std::chrono::steady_clock::now();
    const quarnel::LoadResult after = quarnel::loadCatalogue(QByteArray(argv[2]));
    const double readNew = msSince(t);
    if (before->failed() || after.failed()) {
        std::fprintf(stderr, "changes-probe: a version cannot be read\n");
        return 1;
    }
    t = std::chrono::steady_clock::now();
    const std::optional<quarnel::Changes> changes =
        quarnel::findChanges(before->catalogue, after.catalogue);
    const double compared = msSince(t);
    t = std::chrono::steady_clock::now();
    std::shared_ptr<const quarnel::Catalogue> removed;
    if (quarnel::keepsRemoved(before->catalogue, changes->removed, after.catalogue))
        removed = quarnel::recordsOf(before->catalogue, changes->removed);
    const double kept = msSince(t);
    t = std::chrono::steady_clock::now();
    (void)quarnel::findChanges(before->catalogue, after.catalogue);
    const double comparedAgain = msSince(t);
    before.reset();
    std::printf("READ_OLD %.0f\nREAD_NEW %.0f\nCOMPARE %.0f\nKEEP_REMOVED %.1f\n", readOld, readNew,
                compared, kept);
    std::printf("CHANGES %zu %zu %zu\nRESIDENT_MIB %ld\nFILE_MIB %zu\n", changes->added.size(),
                changes->changed.size(), changes->removed.size(), residentMiB(),
                after.catalogue.byteSize() >> 20);
    std::printf("COMPARE_AGAIN %.0f\n", comparedAgain);
    return 0;
}
