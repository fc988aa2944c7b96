#pragma once
// The SEA data of one model: its band definition and band frequencies, its
// subsystem table, and (as children) its loss-factor matrix and modal
// densities. Import reads the model's own section of the HSEA text.

#include <vector>

#include "platform/elements/CMElement.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace elements {
class LineReader;
}
class CVmMatFunc;
class CVmVecFunc;

class CVmData : public CMElement {
public:
    static constexpr const char* kClassName = "CVmData";
    // Element types of the children GetEtaMatrix and GetModalDensity find.
    static constexpr int kEtaMatrixType = 2;
    static constexpr int kModalDensityType = 4;

    CVmData() = default;
    // The band frequencies are the nominal bands of the domain between the
    // two frequencies (COctaveManager); the subsystem table is empty.
    CVmData(std::string name, CMElement* parent, int type, int domainType, double firstFreq, double lastFreq);

    int GetDomainType() const { return domain_; }
    double GetFirstFrequency() const { return first_; }
    double GetLastFrequency() const { return last_; }
    int GetBandCount() const { return static_cast<int>(freqs_.size()); }
    // std::out_of_range outside the bands.
    double GetFrequency(int band) const;
    const std::vector<double>& GetFrequencies() const { return freqs_; }

    CVmSubsystemTable& GetSubsystemTable() { return table_; }
    const CVmSubsystemTable& GetSubsystemTable() const { return table_; }

    // The first child matrix of element type kEtaMatrixType / the first child
    // vector function of type kModalDensityType, or null. The argument is
    // reserved (callers pass 0 or 1); it does not change the result.
    CVmMatFunc* GetEtaMatrix(int reserved = 0) const;
    CVmVecFunc* GetModalDensity(int reserved = 0) const;

    // Reads the model section of the HSEA text (docs/hsea-text.md): the
    // BANDS line, the FREQ line and the SUBSYSTEMS table, replacing the band
    // definition, frequencies and table. False when the section does not
    // start there (line pushed back); elements::TextFormatError (with the
    // line number) on damaged content. Nothing changes unless all is read.
    virtual bool Import(elements::LineReader& in);

    std::string_view ClassName() const override { return kClassName; }
    // Own form: version byte, domain, first and last frequency, band count
    // and frequencies, the subsystem table; then the element part.
    void Serialize(archive::Archive& ar) override;

protected:
    CVmData(const CVmData&) = default;
    std::unique_ptr<CMElement> Clone() const override;

private:
    int domain_ = -1;
    double first_ = 0.0;
    double last_ = 0.0;
    std::vector<double> freqs_;
    CVmSubsystemTable table_;
};
