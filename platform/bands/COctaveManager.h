#pragma once
// The project's frequency bands: the nominal centre frequencies of one band
// domain between a first and a last band, both included.

#include <vector>

namespace archive {
class Archive;
}

class COctaveManager {
public:
    // Domain codes written into project files and HSEA exports.
    static constexpr int kDomainNone = -1;
    static constexpr int kDomainOctave = 1;       // 1/1 octave bands
    static constexpr int kDomainThirdOctave = 3;  // 1/3 octave bands

    // No bands: domain -1, frequencies 0.
    COctaveManager();
    // The nominal bands of the domain whose centre frequency lies between
    // first and last (both included). An unknown domain, non-finite
    // frequencies or first > last give no band.
    COctaveManager(int domainType, double firstFreq, double lastFreq);

    int GetFreqCount() const { return static_cast<int>(freqs_.size()); }
    // Centre frequency of a band in Hz, band 0 being the first;
    // std::out_of_range outside 0..GetFreqCount()-1.
    double GetFreq(int band) const;
    const std::vector<double>& GetFrequencies() const { return freqs_; }

    int GetDomainType() const { return domain_; }
    // The two frequencies as given to the constructor.
    double GetFirstFreq() const { return first_; }
    double GetLastFreq() const { return last_; }

    // Index of the band whose centre frequency is f (within the tolerance
    // used for the band range), or -1.
    int FindBand(double f) const;

    // The nominal centre frequencies of a domain (empty for an unknown one).
    static const std::vector<double>& NominalFrequencies(int domainType);

    // Writes or reads the three values: domain (int32), first and last
    // frequency (doubles). Reading rebuilds the bands from them.
    void Serialize(archive::Archive& ar);

private:
    void Build();

    int domain_ = kDomainNone;
    double first_ = 0.0;
    double last_ = 0.0;
    std::vector<double> freqs_;
};
