// Seeded generators of adversarial input text: numbers at and around the
// rounding midpoints of floats, incomplete numbers, special values, fields
// and lines of every kind, line ends of every kind, random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// The exact decimal expansion of a finite float, e.g. "0.1000000014901161193847656250".
std::string ExactDecimal(float value);
// The exact decimal expansion of the point halfway between a positive finite
// float and the next float up.
std::string ExactMidpointAbove(float value);

class InputGenerator {
public:
    explicit InputGenerator(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t Below(std::uint64_t n) { return rng_() % n; }
    bool OneIn(std::uint64_t n) { return Below(n) == 0; }
    float AnyFloat();              // any bit pattern
    float FloatNearMagnitude(int lowExponent, int highExponent);

    std::string RealField();       // text for a latitude or longitude field
    std::string IntegerField();    // text for the z field
    std::string ShortMix(std::size_t maxLength);  // characters numbers are made of, plus any bytes
    std::string RandomBytes(std::size_t length);

    std::string Line();            // one line's bytes, line end excluded
    std::string LineEnd();
    // Lines until about `bytes` bytes; `adversarial` mixes in every kind of
    // line, otherwise mostly ordinary records.
    std::string Document(std::size_t bytes, bool adversarial);

private:
    std::string Digits(std::size_t count);
    std::string TypicalReal();
    std::string MidpointReal();
    std::string LongReal();
    std::string HexReal();
    std::string Separator();
    std::string RecordLine();

    std::mt19937_64 rng_;
};
