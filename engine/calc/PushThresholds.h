#pragma once
// When a change of a case matters enough to be pushed into the SEA models:
// a dB difference of at least 0.01 in magnitude, or a ratio at most 0.99 or
// at least 1.01. The push-back sends only such changes, and the band model
// makes the models as the push-back makes them, so both read the rule from
// here.

#include <atomic>
#include <cmath>

namespace calc {

namespace detail {
inline std::atomic<bool> pushThresholdsOn{true};
}

// The rule switched off sends every change that is not nil, on both sides
// alike. Only the tests and the measurements switch it, to compare the
// optimiser's results with and without it; the program never does.
inline void SetPushThresholds(bool on) { detail::pushThresholdsOn.store(on, std::memory_order_relaxed); }

inline bool DbMatters(double d)
{
    return detail::pushThresholdsOn.load(std::memory_order_relaxed) ? std::fabs(d) >= 0.01 : d != 0.0;
}
inline bool RatioMatters(double r)
{
    return detail::pushThresholdsOn.load(std::memory_order_relaxed) ? r <= 0.99 || r >= 1.01 : r != 1.0;
}

}  // namespace calc
