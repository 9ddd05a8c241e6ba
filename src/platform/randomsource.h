#pragma once

#include <cstdint>
#include <random>

namespace platform {

// Uniform draws in [0, 1). Virtual so that a test can script the draws.
class RandomSource
{
public:
    virtual ~RandomSource() = default;

    virtual void reseedFromClock();
    virtual void reseed(std::uint32_t seed);
    // Never returns 1.0: 24 random bits scaled by 2^-24 are exact in a float.
    virtual float next();

private:
    std::mt19937 engine_; // reseeded from the clock at every Start
};

} // namespace platform
