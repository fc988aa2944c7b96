#include "engine/hbx/CHSEAModelData.h"

#include <stdexcept>

#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/elements/LineReader.h"
#include "servers/hbx/shared/GlobalClfApplication.h"

namespace {

constexpr const char* kModelName = "HSEA Model Data";

void ShowFileError(const std::string& text)
{
    model::Context().Services().ShowMessage(text.substr(0, CHSEAModelData::kMessageLimit));
}

bool IsInputSubsystem(const CTRELVAProject* project, const std::string& name)
{
    if (!project)
        return false;
    const TAG_SUBSYSTEM* subsystem = project->FindSubsystem(name, SUBSYSTEM_PLATE);
    if (!subsystem)
        subsystem = project->FindSubsystem(name, SUBSYSTEM_CAVITY);
    return subsystem && subsystem->inputFlag != 0;
}

}  // namespace

CHSEAModelData::CHSEAModelData() : CVmData(kModelName, nullptr, ET_HSEA_MODEL_DATA, COctaveManager::kDomainNone, 0, 0)
{
}

std::unique_ptr<CMElement> CHSEAModelData::Clone() const
{
    return std::unique_ptr<CMElement>(new CHSEAModelData(*this));
}

bool CHSEAModelData::Import(elements::LineReader& in)
{
    try {
        if (!CVmData::Import(in))
            return false;
        const CVmSubsystemTable table = GetSubsystemTable();
        const int bands = GetBandCount();
        // Made with no points: the storage grows as the values arrive.
        CVmMatFunc matrix("", table, 0);
        if (!matrix.ImportPoints(in, bands))
            return false;
        CVmVecFunc modalDensity("", table, bands);
        if (!modalDensity.Import(in))
            return false;
        CVmVecFunc damping("", table, bands);
        damping.Import(in);  // read past; the band model takes damping from the matrix
        auto clfs = std::make_unique<CGClfData>(this, GetDomainType(), GetFirstFrequency(), GetLastFrequency());
        if (!clfs->ReadText(in))
            return false;
        AddChild(std::move(clfs));
        BuildElements(matrix, modalDensity);
        return true;
    } catch (const elements::TextFormatError& e) {
        ShowFileError(e.what());
        return false;
    }
}

void CHSEAModelData::BuildElements(const CVmMatFunc& matrix, const CVmVecFunc& modalDensity)
{
    CVmSubsystemTable& table = GetSubsystemTable();
    for (int i = table.GetCount() - 1; i >= 0; --i)
        if (CGfxUtil::GetWaveType(table.At(i), 0) != CGfxUtil::kWaveBending)
            table.Delete(i);

    const int bands = GetBandCount();
    auto eta = std::make_unique<CVmMatFunc>("", table, bands, this, kEtaMatrixType);
    auto density = std::make_unique<CVmVecFunc>("", table, bands, this, kModalDensityType);
    eta->SetDataIndexes(GetFrequencies());
    density->SetDataIndexes(GetFrequencies());

    const int n = table.GetCount();
    std::vector<int> source(static_cast<std::size_t>(n));
    for (int a = 0; a < n; ++a) {
        source[static_cast<std::size_t>(a)] = matrix.GetRowIndex(table.At(a));
        if (source[static_cast<std::size_t>(a)] < 0 || modalDensity.GetIndex(table.At(a)) != source[static_cast<std::size_t>(a)])
            throw std::logic_error("HSEA model: the matrix and the modal densities do not share the table");
    }
    for (int band = 0; band < bands; ++band)
        for (int a = 0; a < n; ++a) {
            const int sa = source[static_cast<std::size_t>(a)];
            density->DataValue(band, a) = modalDensity.DataValue(band, sa);
            for (int b = 0; b < n; ++b)
                eta->DataValue(band, a, b) = matrix.DataValue(band, sa, source[static_cast<std::size_t>(b)]);
        }
    AddChild(std::move(eta));
    AddChild(std::move(density));
}

CGClfData* CHSEAModelData::GetGClfData() const
{
    return static_cast<CGClfData*>(FindOneChild(ET_GLOBAL_CLFS, false));
}

void CHSEAModelData::ApplyGlobalClfs(CVmMatFunc& eta, const std::string& groupName, int band, int matrixBand,
                                     const CTRELVAProject* project) const
{
    if (eta.GetRowCount() != eta.GetColumnCount())
        throw std::invalid_argument("ApplyGlobalClfs: the matrix is not square");
    ApplyGlobalClfs(eta.GetDataPointer(matrixBand), eta.GetRowCount(), groupName, band, project);
}

void CHSEAModelData::ApplyGlobalClfs(double* eta, int size, const std::string& groupName, int band,
                                     const CTRELVAProject* project) const
{
    const CGClfData* clfs = GetGClfData();
    if (!clfs)
        return;
    ApplyClfGroup(eta, size, groupName, clfs, band, true, project);
    if (const CGClfGroup* group = clfs->FindGroup(groupName, true))
        ApplyClfGroup(eta, size, groupName, group, band, false, project);
    if (const CGClfGroup* common = clfs->FindCommonGroup())
        ApplyClfGroup(eta, size, groupName, common, band, false, project);
}

void CHSEAModelData::GetGlobalClfColumnSums(int band, std::vector<double>& sums) const
{
    sums.clear();
    const CGClfData* clfs = GetGClfData();
    const CVmVecFunc* density = GetModalDensity(1);
    const CVmSubsystemTable& table = GetSubsystemTable();
    if (!clfs || !density || band < 0 || band >= density->GetDataCount() ||
        density->GetSubsystemCount() != table.GetCount())
        return;
    sums.assign(static_cast<std::size_t>(table.GetCount()), 0.0);
    for (const CMElement* child : clfs->Find<CVmClfFunc>()) {
        const auto* clf = static_cast<const CVmClfFunc*>(child);
        if (clf->GetSubsystemCount() < 2 || band >= clf->GetDataCount())
            continue;
        const int a = table.GetIndex(clf->GetSubsystem(0));
        const int b = table.GetIndex(clf->GetSubsystem(1));
        if (a < 0 || b < 0)
            continue;
        double etaAB = clf->DataValue(band, 0), etaBA = clf->DataValue(band, 1);
        if (etaAB == 0.0 && etaBA != 0.0)
            etaAB = hbx::shared::kOneWayFloor;
        else if (etaBA == 0.0 && etaAB != 0.0)
            etaBA = hbx::shared::kOneWayFloor;
        sums[static_cast<std::size_t>(a)] -= etaAB * density->DataValue(band, a);
        sums[static_cast<std::size_t>(b)] -= etaBA * density->DataValue(band, b);
    }
}

void CHSEAModelData::ApplyClfGroup(double* eta, int size, const std::string& groupName, const CMElement* group,
                                   int band, bool checkInputs, const CTRELVAProject* project) const
{
    const CVmVecFunc* density = GetModalDensity(1);
    const CVmSubsystemTable& table = GetSubsystemTable();
    if (!density || !group)
        return;
    if (size != table.GetCount() || density->GetSubsystemCount() != size)
        throw std::invalid_argument("ApplyGlobalClfs: the matrix does not fit the model's subsystems");
    if (band < 0 || band >= density->GetDataCount())
        throw std::out_of_range("ApplyGlobalClfs: no band " + std::to_string(band));
    if (!project)
        project = model::MainProject();

    std::vector<hbx::shared::ClfValue> values;
    for (const CMElement* child : group->Find<CVmClfFunc>()) {
        const auto* clf = static_cast<const CVmClfFunc*>(child);
        if (clf->GetParent() != group || clf->GetSubsystemCount() < 2 || band >= clf->GetDataCount())
            continue;
        values.push_back({clf->GetSubsystem(0), clf->GetSubsystem(1), clf->DataValue(band, 0), clf->DataValue(band, 1)});
    }
    hbx::shared::MatrixContext ctx;
    ctx.size = static_cast<std::size_t>(size);
    ctx.modalDensity = density->GetDataPointer(band);
    ctx.indexOf = [&table](const std::string& name) { return table.GetIndex(name); };
    ctx.removeWaveSign = [](const std::string& name) {
        std::string plain = name;
        CGfxUtil::RemoveWaveSign(plain);
        return plain;
    };
    ctx.isInputSubsystem = [project](const std::string& name) { return IsInputSubsystem(project, name); };
    hbx::shared::applyClfGroup(eta, ctx, values, groupName, checkInputs);
}
