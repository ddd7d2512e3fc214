// The floor for any converter that reads the input and writes an output
// of a given size through ordinary read() and write() calls: it does that
// and nothing else. Unlike cp, which may copy inside the kernel, the bytes
// cross into the process and back out, as ours must.
//
//   read_write_floor INPUT OUTPUT RATIO    (RATIO: output bytes per input byte)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: read_write_floor INPUT OUTPUT RATIO\n");
        return 2;
    }
    const double ratio = std::atof(argv[3]);
    const int in = open(argv[1], O_RDONLY);
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("read_write_floor");
        return 1;
    }
    constexpr std::size_t kBlock = std::size_t{2} << 20;
    // The output of a block is `ratio` times its size: the block itself,
    // then as much of it again as the ratio asks, from a buffer of its own.
    std::vector<char> block(kBlock), extra(static_cast<std::size_t>(kBlock * (ratio > 1 ? ratio : 1)) + 1, 'x');
    double owed = 0.0;
    for (;;) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got < 0) return 1;
        if (got == 0) break;
        owed += static_cast<double>(got) * ratio;
        const std::size_t now = static_cast<std::size_t>(owed);
        owed -= static_cast<double>(now);
        const std::size_t fromBlock = now < static_cast<std::size_t>(got) ? now : static_cast<std::size_t>(got);
        if (write(out, block.data(), fromBlock) != static_cast<ssize_t>(fromBlock)) return 1;
        const std::size_t rest = now - fromBlock;
        if (rest > 0 && write(out, extra.data(), rest) != static_cast<ssize_t>(rest)) return 1;
    }
    return close(out) == 0 ? 0 : 1;
}
