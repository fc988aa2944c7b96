#include "platform/bands/COctaveManager.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/archive/Archive.h"

namespace {

// Nominal mid-band frequencies of ISO 266 / IEC 61260-1 (preferred numbers,
// R10 series for the third octaves).
const std::vector<double> kThirdOctave = {
    10,   12.5, 16,   20,   25,   31.5, 40,   50,   63,    80,    100,   125,
    160,  200,  250,  315,  400,  500,  630,  800,  1000,  1250,  1600,  2000,
    2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
const std::vector<double> kOctave = {16, 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
const std::vector<double> kNone;

// A band frequency given as the exact base-2 or base-10 centre (1258.9 for
// 1250, 31.62 for 31.5) still names its nominal band: the largest such
// difference is about 2.6 %, the distance to the next third-octave band 26 %.
constexpr double kTolerance = 0.05;

bool AtLeast(double nominal, double f) { return nominal * (1.0 + kTolerance) >= f; }
bool AtMost(double nominal, double f) { return nominal <= f * (1.0 + kTolerance); }

}  // namespace

COctaveManager::COctaveManager() = default;

COctaveManager::COctaveManager(int domainType, double firstFreq, double lastFreq)
    : domain_(domainType), first_(firstFreq), last_(lastFreq)
{
    Build();
}

const std::vector<double>& COctaveManager::NominalFrequencies(int domainType)
{
    switch (domainType) {
    case kDomainOctave:
        return kOctave;
    case kDomainThirdOctave:
        return kThirdOctave;
    default:
        return kNone;
    }
}

void COctaveManager::Build()
{
    freqs_.clear();
    if (!std::isfinite(first_) || !std::isfinite(last_) || first_ > last_ || last_ <= 0.0)
        return;
    for (double f : NominalFrequencies(domain_)) {
        if (AtLeast(f, first_) && AtMost(f, last_))
            freqs_.push_back(f);
    }
}

double COctaveManager::GetFreq(int band) const
{
    if (band < 0 || band >= GetFreqCount())
        throw std::out_of_range("COctaveManager::GetFreq: band " + std::to_string(band) + " of " +
                                std::to_string(GetFreqCount()));
    return freqs_[static_cast<std::size_t>(band)];
}

int COctaveManager::FindBand(double f) const
{
    for (std::size_t i = 0; i < freqs_.size(); ++i) {
        if (AtLeast(freqs_[i], f) && AtMost(freqs_[i], f))
            return static_cast<int>(i);
    }
    return -1;
}

void COctaveManager::Serialize(archive::Archive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(domain_) << first_ << last_;
        return;
    }
    domain_ = ar.ReadInt32();
    first_ = ar.ReadDouble();
    last_ = ar.ReadDouble();
    Build();
}
