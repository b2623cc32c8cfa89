// SPDX-License-Identifier: MIT
// floor-probe FILE: the least a load of FILE could take here, for tools/bench to set the
// reader's time against: every core reads its share of the file with pread into fresh
// memory and counts its line ends with memchr. Prints the milliseconds that took.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Maps anonymous memory as long as the file, splits the byte range into one part per hardware
// thread, and has each thread fill and then scan its own part. The threads share the descriptor
// and the mapping, and the inner scope joins them before the clock is read a second time. Bad
// usage exits with 2, a failed open, mapping or read with 1.
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor-probe FILE\n");
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // An empty file stops here too, as mmap refuses a length of zero.
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size <= 0) {
        std::perror("floor-probe");
        return 1;
    }
    const auto size = std::size_t(info.st_size);
    void* memory =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        std::perror("floor-probe");
        return 1;
    }
#ifdef MADV_HUGEPAGE
    ::madvise(memory, size, MADV_HUGEPAGE); // as the reader's blocks are
#endif
    auto* bytes = static_cast<char*>(memory);
    // hardware_concurrency may return 0 when the count is unknown; one part is then used.
    const unsigned parts = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::size_t> lines(parts, 0);
    std::vector<bool> failed(parts, false);
    {
        // Leaving this scope destroys the jthreads, which joins them, so the results are complete
        // below.
        std::vector<std::jthread> threads;
        for (unsigned p = 0; p < parts; ++p) {
            threads.emplace_back([&, p] {
                // Each part ends where the next begins: 10 bytes in 4 parts split at 0, 2, 5, 7
                // and 10.
                const std::size_t from = size * p / parts, to = size * (p + 1) / parts;
                for (std::size_t at = from; at < to;) {
                    // pread takes its own offset, so the threads do not move a shared file
                    // position. It may return less than asked, hence the loop.
                    const ssize_t got =
                        ::pread(fd, bytes + at, std::min<std::size_t>(to - at, 8 << 20), off_t(at));
                    if (got <= 0) {
                        failed[p] = true;
                        return;
                    }
                    at += std::size_t(got);
                }
                std::size_t n = 0;
                // memchr puts c on a line end, then the loop steps past it and counts it; the
                // break skips that count.
                for (const char* c = bytes + from; c < bytes + to; ++c, ++n) {
                    c = static_cast<const char*>(std::memchr(c, '\n', std::size_t(bytes + to - c)));
                    if (!c)
                        break;
                }
                lines[p] = n;
            });
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (std::find(failed.begin(), failed.end(), true) != failed.end()) {
        std::fprintf(stderr, "floor-probe: cannot read %s\n", argv[1]);
        return 1;
    }
    std::size_t total = 0;
    for (const std::size_t n : lines)
        total += n;
    std::printf("%.3f %zu\n", ms, total);
    ::munmap(memory, size);
    ::close(fd);
    return 0;
}
