#include "platform/randomsource.h"

#include <chrono>

namespace platform {

float SystemRandomSource::next()
{
    // 24 random bits fill a float's mantissa exactly, so the result never rounds up to 1.
    return float(m_engine() >> 8) * (1.0f / 16777216.0f);
}

void SystemRandomSource::reseed()
{
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    const auto ticks = static_cast<std::uint64_t>(now);
    std::seed_seq seed{std::uint32_t(ticks), std::uint32_t(ticks >> 32)};
    m_engine.seed(seed);
}

} // namespace platform
