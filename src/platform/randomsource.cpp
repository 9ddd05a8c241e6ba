/*
 * Gives uniform float draws in [0, 1) from a Mersenne Twister that can be seeded from the clock or
 * from a fixed number.
 */
#include "randomsource.h"

#include <chrono>

namespace platform {

void RandomSource::reseedFromClock()
{
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // Both halves of the 64-bit tick count feed the seed, so clocks that differ only in their high
    // bits still give different games.
    std::seed_seq seq{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
    engine_.seed(seq);
}

void RandomSource::reseed(std::uint32_t seed)
{
    engine_.seed(seed);
}

float RandomSource::next()
{
    // std::generate_canonical<float> may round up to exactly 1.0; this cannot.
    constexpr float Scale = 1.0f / 16777216.0f; // 2^-24
    // The top 24 of 32 bits: at most 16777215 × 2^-24, just under 1.
    return static_cast<float>(engine_() >> 8) * Scale;
}

} // namespace platform
