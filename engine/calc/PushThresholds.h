#pragma once
// When a change of a case matters enough to be pushed into the SEA models:
// a dB difference of at least 0.01 in magnitude, or a ratio at most 0.99 or
// at least 1.01. The push-back sends only such changes, and the band model
// starts from the models as the push-back left them, so both read the rule
// from here.

#include <cmath>

namespace calc {

inline bool DbMatters(double d) { return std::fabs(d) >= 0.01; }
inline bool RatioMatters(double r) { return r <= 0.99 || r >= 1.01; }

}  // namespace calc
