#include "platform/elements/CVmData.h"

#include <stdexcept>
#include <unordered_set>

#include "platform/bands/COctaveManager.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/elements/ElementIo.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/TextSections.h"

namespace {
constexpr std::uint8_t kVersion = 1;
}

CVmData::CVmData(std::string name, CMElement* parent, int type, int domainType, double firstFreq, double lastFreq)
    : CMElement(std::move(name), parent, type),
      domain_(domainType),
      first_(firstFreq),
      last_(lastFreq),
      freqs_(COctaveManager(domainType, firstFreq, lastFreq).GetFrequencies())
{
}

std::unique_ptr<CMElement> CVmData::Clone() const { return std::unique_ptr<CMElement>(new CVmData(*this)); }

double CVmData::GetFrequency(int band) const
{
    if (band < 0 || band >= GetBandCount())
        throw std::out_of_range("CVmData::GetFrequency: band " + std::to_string(band) + " of " +
                                std::to_string(GetBandCount()));
    return freqs_[static_cast<std::size_t>(band)];
}

namespace {
template <class T>
T* FirstChildOfType(const CMElement& parent, int type)
{
    for (int i = 0; i < parent.GetChildCount(); ++i) {
        auto* child = dynamic_cast<T*>(parent.GetChild(i));
        if (child && child->GetType() == type)
            return child;
    }
    return nullptr;
}
}  // namespace

CVmMatFunc* CVmData::GetEtaMatrix(int) const { return FirstChildOfType<CVmMatFunc>(*this, kEtaMatrixType); }

CVmVecFunc* CVmData::GetModalDensity(int) const { return FirstChildOfType<CVmVecFunc>(*this, kModalDensityType); }

bool CVmData::Import(elements::LineReader& in)
{
    using namespace elements;
    std::string line;
    std::vector<std::string_view> fields = text::OpenSection(in, line, hsea::kBands);
    if (fields.empty())
        return false;
    text::ExpectFields(in, fields, 5, "BANDS line");
    const int domain = text::IntField(in, fields, 1, -1, 1000, "band domain");
    const double first = text::NumberField(in, fields[2], "first band frequency");
    const double last = text::NumberField(in, fields[3], "last band frequency");
    const int count = text::IntField(in, fields, 4, 0, hsea::kMaxBands, "band count");
    const COctaveManager bands(domain, first, last);
    if (!COctaveManager::NominalFrequencies(domain).empty() && bands.GetFreqCount() != count)
        in.Fail("band count " + std::to_string(count) + " does not match the band definition (" +
                std::to_string(bands.GetFreqCount()) + " bands)");

    text::NextLine(in, line, "FREQ line");
    fields = SplitTabs(line);
    if (fields.front() != hsea::kFrequencies)
        in.Fail("FREQ line expected");
    text::ExpectFields(in, fields, static_cast<std::size_t>(count) + 1, "FREQ line");
    std::vector<double> freqs;
    for (int i = 0; i < count; ++i) {
        const double f = text::NumberField(in, fields[static_cast<std::size_t>(i) + 1], "FREQ line");
        if (f <= 0.0 || (!freqs.empty() && f <= freqs.back()))
            in.Fail("band frequencies must be positive and rising");
        freqs.push_back(f);
    }

    text::NextLine(in, line, "SUBSYSTEMS line");
    fields = SplitTabs(line);
    if (fields.front() != hsea::kSubsystems)
        in.Fail("SUBSYSTEMS line expected");
    text::ExpectFields(in, fields, 2, "SUBSYSTEMS line");
    const int n = text::IntField(in, fields, 1, 0, hsea::kMaxSubsystems, "subsystem count");
    // The readers after this one allocate the n x n matrix of every band.
    if (static_cast<long long>(n) * n * count > hsea::kMaxMatrixValues)
        in.Fail("a model of " + std::to_string(n) + " subsystems at " + std::to_string(count) +
                " bands is larger than this program reads");
    CVmSubsystemTable table;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < n; ++i) {
        text::NextLine(in, line, "subsystem name");
        if (line.empty())
            in.Fail("empty subsystem name");
        if (line.find('\t') != std::string::npos)
            in.Fail("subsystem name with a tab");
        if (!seen.insert(line).second)
            in.Fail("subsystem \"" + line + "\" named twice");
        table.Add(line);
    }

    domain_ = domain;
    first_ = first;
    last_ = last;
    freqs_ = std::move(freqs);
    table_ = std::move(table);
    return true;
}

void CVmData::Serialize(archive::Archive& ar)
{
    using namespace elements::io;
    if (ar.IsStoring()) {
        WriteVersion(ar, kVersion);
        ar << static_cast<std::int32_t>(domain_) << first_ << last_ << static_cast<std::int32_t>(freqs_.size());
        for (double f : freqs_)
            ar << f;
    } else {
        ReadVersion(ar, kClassName, kVersion);
        domain_ = ar.ReadInt32();
        first_ = ar.ReadDouble();
        last_ = ar.ReadDouble();
        const int count = ReadCount(ar, sizeof(double));
        freqs_.assign(static_cast<std::size_t>(count), 0.0);
        for (double& f : freqs_)
            f = ar.ReadDouble();
    }
    table_.Serialize(ar);
    CMElement::Serialize(ar);
}
