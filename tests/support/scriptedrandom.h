#pragma once

#include "platform/randomsource.h"

#include <QList>

// Replays fixed draws, or a seeded generator when none are given; counts clock reseeds.
class ScriptedRandom : public platform::RandomSource
{
public:
    QList<float> draws;
    int reseeds = 0;
    int drawn = 0;
    std::uint32_t seed = 0;

    void reseedFromClock() override
    {
        ++reseeds;
        reseed(seed);
    }
    float next() override
    {
        ++drawn;
        return draws.isEmpty() ? RandomSource::next() : draws[(drawn - 1) % draws.size()];
    }
};
