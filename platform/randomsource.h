#pragma once
// The game's source of random numbers. The window is handed one; tests hand it
// a scripted sequence.

#include <cstdint>
#include <random>

namespace platform {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform single-precision value in [0, 1).
    virtual float next() = 0;
    // A new seed from the system clock.
    virtual void reseed() = 0;
};

class SystemRandomSource final : public RandomSource {
public:
    float next() override;
    // Seeds from a high-resolution clock, so two questions posed within the
    // same second still differ.
    void reseed() override;

private:
    // A fixed start state until the first reseed, so a run without one repeats.
    std::mt19937 m_engine{5489u};
};

} // namespace platform
