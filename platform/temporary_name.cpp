/*
 * Builds a temporary file's path in the given folder, with six characters drawn from a number that
 * a call counter keeps changing.
 */
#include "temporary_name.h"

#include <atomic>

std::string TemporaryPath(const std::string& folder, const char* name, std::size_t nameLength,
                          std::uint64_t random) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string path;
    path.reserve(folder.size() + nameLength + kTemporaryNameExtra);
    path += folder;
    path += '.';
    path.append(name, nameLength);
    path += '.';
    // Lowest base-62 digit first: 63 gives "BBAAAA".
    for (int i = 0; i < 6; ++i) {
        path += kAlphabet[random % 62];
        random /= 62;
    }
    path += ".tmp";
    return path;
}

std::uint64_t NextRandom(std::uint64_t seed) {
    // Advances on each call from whichever thread, so a retry with an unchanged seed gets a
    // different number.
    static std::atomic<std::uint64_t> counter{0};
    // splitmix64's finaliser over the seed and a Weyl sequence.
    std::uint64_t z = seed + (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
