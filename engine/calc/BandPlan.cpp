/*
 * Resolves, for one band, everything the optimiser reads: weight ratios, limit values, the move
 * candidates of each eligible part, the input plates, the table indices edits can reach, and the
 * terms of the weighted SPL error. TotalWeight sums the band's weight functions, and each
 * candidate's ratio is its own weight divided by that total. Limit functions are read per band and
 * per part or row index through At, with no-limit constants as fallbacks. WeightedSplError then
 * evaluates the collected cost terms without touching the project.
 */
#include "engine/calc/BandPlan.h"

#include <algorithm>
#include <stdexcept>

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace calc {
namespace {

// A weight value, 0 when the weight function or its column is missing.
template <class Read>
double Weight(Read read)
{
    // Any std::exception from the read counts as a zero weight, so a missing weight adds nothing
    // to TotalWeight and gives its candidate a ratio of 0.
    try {
        return read();
    } catch (const std::exception&) {
        return 0.0;
    }
}

// A null function, or a band or column outside the function's data, yields `missing`. A column of
// -1 also falls back, so a row name that GetIndex did not find gets the no-limit constant.
double At(const CVmUnfixVecFunc* f, int band, int column, double missing)
{
    if (!f || band < 0 || band >= f->GetDataCount() || column < 0 || column >= f->GetSubsystemCount())
        return missing;
    return f->DataValue(band, column);
}

bool Contains(const std::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Every leak is scanned once per plate of the part, so the leaks come grouped in the order of the
// part's plates.
std::vector<int> LeaksOfPart(const CTRELVAProject& project, const TAG_PARTSGROUP& part)
{
    std::vector<int> leaks;
    for (int plate : part.plates)
        for (int l = 0; l < project.GetLeakCount(); ++l)
            if (project.GetLeak(l)->plate == plate) leaks.push_back(l);
    return leaks;
}

// A nonzero matrix entry (row = the part's plate, column = another plate) links the plates. Each
// input-flagged plate is kept once, in order of first discovery. Rows outside the matrix and
// columns past the plate count are skipped.
std::vector<int> ConnectedInputPlates(const CTRELVAProject& project, const TAG_PARTSGROUP& part)
{
    std::vector<int> plates;
    const auto& matrix = project.m_PlateConnections;
    for (int p : part.plates) {
        if (p < 0 || p >= static_cast<int>(matrix.size())) continue;
        const auto& row = matrix[static_cast<std::size_t>(p)];
        for (int j = 0; j < static_cast<int>(row.size()) && j < project.GetPlateCount(); ++j)
            if (row[static_cast<std::size_t>(j)] != 0 && project.GetPlate(j)->inputFlag && !Contains(plates, j))
                plates.push_back(j);
    }
    return plates;
}

// Returns -1 for a negative index or a cavity the project does not return, which AddOnce then
// ignores.
int TableIndexOfCavity(const CTRELVAProject& project, int cavity)
{
    const TAG_SUBSYSTEM* c = cavity >= 0 ? project.GetCavity(cavity) : nullptr;
    return c ? c->hseaIndex : -1;
}

void AddOnce(std::vector<int>& list, int value)
{
    // Negative values are dropped, so the -1 markers of missing cavities never enter a column
    // list. First-seen order is kept.
    if (value >= 0 && !Contains(list, value)) list.push_back(value);
}

// The table indices of the cavities a leak's plate faces.
void AddLeakCavities(const CTRELVAProject& project, int leak, std::vector<int>& columns)
{
    // A leak of -1 (no mirror) adds nothing, and neither does a plate with no cavity face.
    if (leak < 0) return;
    if (const TAG_CAVITYFACE* face = project.FindCavityFace(project.GetLeak(leak)->plate)) {
        AddOnce(columns, TableIndexOfCavity(project, face->cavity));
        AddOnce(columns, TableIndexOfCavity(project, face->cavity2));
    }
}

// All input-flagged plates in index order; sources, couplings and touchable follow this order.
std::vector<int> InputPlates(const CTRELVAProject& project)
{
    std::vector<int> plates;
    for (int q = 0; q < project.GetPlateCount(); ++q)
        if (project.GetPlate(q)->inputFlag) plates.push_back(q);
    return plates;
}

// Part weights of every calcFlag part always count. Mode 0 or 1 adds the part-cavity weights of
// both lists and, with includeLeaks, the part-leak weights. Mode 0 or 2 adds panel weights,
// connected input-plate weights and every input plate's own weight. Example: mode 1 with two
// calcFlag parts weighing 2 and 3 and one cavity weighing 5 gives 10.
double TotalWeight(const CTRELVAProject& project, int band, int mode, bool includeLeaks)
{
    double total = 0.0;
    const int parts = project.GetPartCount();
    for (int g = 0; g < parts; ++g)
        if (project.GetPart(g)->calcFlag) total += Weight([&] { return project.GetPartsWeightValue(band, g); });
    if (mode == 0 || mode == 1) {
        for (int g = 0; g < parts; ++g) {
            const TAG_PARTSGROUP& part = *project.GetPart(g);
            if (!part.calcFlag) continue;
            for (const auto* list : {&part.frontCavities, &part.backCavities})
                for (int c : *list)
                    total += Weight([&] { return project.GetPartCavityWeightValue(band, g, c); });
        }
        if (includeLeaks)
            for (int g = 0; g < parts; ++g) {
                if (!project.GetPart(g)->calcFlag) continue;
                for (int l : LeaksOfPart(project, *project.GetPart(g)))
                    total += Weight([&] { return project.GetPartLeakWeightValue(band, g, l); });
            }
    }
    if (mode == 0 || mode == 2) {
        for (int g = 0; g < parts; ++g) {
            const TAG_PARTSGROUP& part = *project.GetPart(g);
            if (!part.calcFlag) continue;
            total += Weight([&] { return project.GetPanelWeightValue(band, g); });
            for (int q : ConnectedInputPlates(project, part))
                total += Weight([&] { return project.GetPartPlateWeightValue(band, g, q); });
        }
        for (int q : InputPlates(project)) total += Weight([&] { return project.GetPlateWeightValue(band, q); });
    }
    return total;
}

}  // namespace

BandPlan BuildBandPlan(CTRELVAProject& project, CProcess& process, CProcess& target, int band)
{
    BandPlan plan;
    plan.band = band;
    plan.frequency = project.GetFrequency(band);
    plan.adjustMode = project.GetAdjustMode();
    plan.includeLeaks = project.IsIncludeLeaks() != 0;
    plan.process = &process;
    plan.tl = process.FindTL();
    plan.alpha = process.FindAlpha();
    plan.leakWidth = process.FindLeakWidth();
    plan.idlf = process.FindPlateIDLF();
    plan.tdlf = process.FindPlateTDLF();
    // Without a Base process every base pointer of the plan, including baseAc and baseGclf below,
    // stays null.
    const CProcess* base = project.GetProcess(PROC_BASE);
    if (base) {
        plan.baseTl = base->FindTL();
        plan.baseAlpha = base->FindAlpha();
        plan.baseLeakWidth = base->FindLeakWidth();
        plan.baseIdlf = base->FindPlateIDLF();
        plan.baseTdlf = base->FindPlateTDLF();
    }

    const double w = TotalWeight(project, band, plan.adjustMode, plan.includeLeaks);
    plan.totalWeight = w;
    // A total of zero or less gives every ratio 0 instead of a division.
    auto ratio = [w](double value) { return w > 0.0 ? value / w : 0.0; };

    // Limits.
    CVmUnfixVecFunc* tlUpper = project.GetPartsTlLimits(1);
    CVmUnfixVecFunc* tlLower = project.GetPartsTlLimits(0);
    CVmUnfixVecFunc* stUpper = project.GetStTlLimits(1);
    CVmUnfixVecFunc* stLower = project.GetStTlLimits(0);
    CVmUnfixVecFunc* panelUpper = project.GetPanelDlfLimits(1);
    CVmUnfixVecFunc* panelLower = project.GetPanelDlfLimits(0);
    const CVmFunc* sipUpper = project.GetSipDlfLimits(1);
    const CVmFunc* sipLower = project.GetSipDlfLimits(0);
    // The SIP limits hold one value per band. A null function, or a band past its data, gives the
    // no-limit constant.
    plan.sipUpper = sipUpper && band < sipUpper->GetDataCount() ? sipUpper->DataValue(band) : model::kNoUpperLossFactor;
    plan.sipLower = sipLower && band < sipLower->GetDataCount() ? sipLower->DataValue(band) : model::kNoLowerLossFactor;

    // The plates of every part go into touchable before the eligibility check below, so parts
    // without a PartPlan still count. No deduplication is done here.
    for (int g = 0; g < project.GetPartCount(); ++g) {
        const TAG_PARTSGROUP& part = *project.GetPart(g);
        for (int p : part.plates)
            if (const TAG_SUBSYSTEM* plate = project.GetPlate(p)) plan.touchable.push_back(plate->hseaIndex);
        // Only parts with calcFlag set and commonIndex -1 get a PartPlan. pp.part keeps the
        // project index g, which is also the limit functions' column.
        if (!part.calcFlag || part.commonIndex != -1) continue;
        PartPlan pp;
        pp.part = g;
        pp.ratio = ratio(Weight([&] { return project.GetPartsWeightValue(band, g); }));
        pp.panelRatio = ratio(Weight([&] { return project.GetPanelWeightValue(band, g); }));
        pp.tlUpper = At(tlUpper, band, g, model::kNoUpperLevel);
        pp.tlLower = At(tlLower, band, g, model::kNoLowerLevel);
        pp.stUpper = At(stUpper, band, g, model::kNoUpperLevel);
        pp.stLower = At(stLower, band, g, model::kNoLowerLevel);
        pp.panelUpper = At(panelUpper, band, g, model::kNoUpperLossFactor);
        pp.panelLower = At(panelLower, band, g, model::kNoLowerLossFactor);
        // plateColumns holds the plates' table indices only. tlColumns also takes the one or two
        // cavities each plate faces, each index once.
        for (int p : part.plates)
            if (const TAG_SUBSYSTEM* plate = project.GetPlate(p)) {
                pp.plateAreaSum += plate->area;
                AddOnce(pp.plateColumns, plate->hseaIndex);
                AddOnce(pp.tlColumns, plate->hseaIndex);
                if (const TAG_CAVITYFACE* face = project.FindCavityFace(p)) {
                    AddOnce(pp.tlColumns, TableIndexOfCavity(project, face->cavity));
                    AddOnce(pp.tlColumns, TableIndexOfCavity(project, face->cavity2));
                }
            }
        // Candidates follow the front list, then the back list. A cavity the project does not
        // return is skipped, and a cavity listed twice gives two candidates.
        for (const auto* list : {&part.frontCavities, &part.backCavities}) {
            for (int c : *list) {
                const TAG_SUBSYSTEM* cavity = project.GetCavity(c);
                if (!cavity) continue;
                AcCandidate ac;
                ac.cavity = c;
                ac.column = cavity->hseaIndex;
                ac.ratio = ratio(Weight([&] { return project.GetPartCavityWeightValue(band, g, c); }));
                ac.ac = process.FindAC(cavity->name);
                ac.baseAc = base ? base->FindAC(cavity->name) : nullptr;
                ac.surface = cavity->area;
                const CVmUnfixVecFunc* limits = project.GetAcLimits(c);
                // rowArea, rowInPart and rowUpper are filled per row of the AC function and stay
                // parallel to its rows. A row name that is no plate gives area 0 and "not in
                // part". Without an AC function all three stay empty.
                if (ac.ac) {
                    for (int row = 0; row < ac.ac->GetSubsystemCount(); ++row) {
                        const std::string& name = ac.ac->GetSubsystem(row);
                        const int plate = project.FindSubsystemIndex(name, SUBSYSTEM_PLATE);
                        ac.rowArea.push_back(plate >= 0 ? project.GetPlate(plate)->area : 0.0);
                        ac.rowInPart.push_back(plate >= 0 && Contains(part.plates, plate) ? 1 : 0);
                        // With no limits function, or a name the limits lack, -1 makes At return
                        // kNoUpperAbsorption.
                        const int limitRow = limits ? limits->GetIndex(name) : -1;
                        ac.rowUpper.push_back(At(limits, band, limitRow, model::kNoUpperAbsorption));
                    }
                }
                pp.cavities.push_back(std::move(ac));
            }
        }
        // A leak's column is its own leak index. A mirror is recorded only when the symmetric leak
        // exists and has commonFlag set; its cavities then join the candidate's list.
        for (int l : LeaksOfPart(project, part)) {
            LeakCandidate lc;
            lc.leak = l;
            lc.ratio = ratio(Weight([&] { return project.GetPartLeakWeightValue(band, g, l); }));
            lc.column = l;
            const int m = FindSymmetricLeak(*project.GetLeak(l), &project);
            if (m >= 0 && project.GetLeak(m)->commonFlag) {
                lc.mirror = m;
                lc.mirrorColumn = m;
            }
            AddLeakCavities(project, l, lc.cavities);
            AddLeakCavities(project, lc.mirror, lc.cavities);
            pp.leaks.push_back(lc);
        }
        // Each input plate connected to the part becomes a structure-borne TL candidate, carrying
        // its GCLF function from the current process and from Base.
        for (int q : ConnectedInputPlates(project, part)) {
            StTlCandidate st;
            st.plate = q;
            st.column = project.GetPlate(q)->hseaIndex;
            st.ratio = ratio(Weight([&] { return project.GetPartPlateWeightValue(band, g, q); }));
            st.gclf = process.FindSipPlateGCLF(project.GetPlate(q)->name);
            st.baseGclf = base ? base->FindSipPlateGCLF(project.GetPlate(q)->name) : nullptr;
            pp.stPlates.push_back(st);
        }
        plan.parts.push_back(std::move(pp));
    }
    // One source, one coupling and one touchable entry per input plate, so sources[i] and
    // couplings[i] refer to the same plate.
    for (int q : InputPlates(project)) {
        plan.sources.push_back(
            {q, ratio(Weight([&] { return project.GetPlateWeightValue(band, q); })), project.GetPlate(q)->hseaIndex});
        const std::string& name = project.GetPlate(q)->name;
        plan.couplings.push_back({q, process.FindSipPlateGCLF(name), base ? base->FindSipPlateGCLF(name) : nullptr});
        plan.touchable.push_back(project.GetPlate(q)->hseaIndex);
    }
    for (int c = 0; c < project.GetCavityCount(); ++c) plan.touchable.push_back(project.GetCavity(c)->hseaIndex);

    // Target weights and the terms of the error.
    std::vector<int> targets;
    project.GetTargetCavities(targets);
    // Target weights are normalised to sum to one, e.g. 1 and 3 become 0.25 and 0.75. A zero sum
    // makes them all 0.
    double sum = 0.0;
    for (int c : targets) {
        plan.targetWeights.push_back(Weight([&] { return project.GetTargetCavityWeightValue(band, c); }));
        sum += plan.targetWeights.back();
    }
    for (double& tw : plan.targetWeights) tw = sum != 0.0 ? tw / sum : 0.0;

    const CIPConfigGroup* configs = project.GetIPConfigGroup();
    const CHBXProjectGroup* hbx = project.GetHbxProjectGroup();
    // Configurations whose band count ends before this band, or whose band weight is not positive
    // (NaN included, through the negation), add no terms. Project indices out of range, or
    // children that are not CHBXProject, are skipped.
    for (int k = 0; configs && k < configs->GetConfigCount(); ++k) {
        const CIPConfig* config = configs->GetConfig(k);
        if (!config || band >= config->GetBandCount() || !(config->GetBandWeight(band) > 0.0)) continue;
        const double wk = configs->GetNormalizedWeight(k);
        for (int j = 0; j < config->GetProjectCount(); ++j) {
            const int index = config->GetProjectIndex(j);
            if (!hbx || index < 0 || index >= hbx->GetChildCount()) continue;
            const auto* hbxProject = dynamic_cast<const CHBXProject*>(hbx->GetChild(index));
            if (!hbxProject) continue;
            const std::string seat = GetSeatLocationKeyName(*hbxProject);
            const double wj = config->GetNormalizedProjectWeight(j);
            // One term per target cavity, only when both the target's and the current process's
            // SPL functions exist and hold this band. targetWeights[m] lines up with targets[m].
            for (std::size_t m = 0; m < targets.size(); ++m) {
                const std::string& cavity = project.GetCavity(targets[m])->name;
                const CVmFunc* a = target.FindSPL(config->GetName(), seat, cavity);
                const CVmFunc* b = process.FindSPL(config->GetName(), seat, cavity);
                if (!a || !b || band >= a->GetDataCount() || band >= b->GetDataCount()) continue;
                plan.cost.push_back({a, b, plan.targetWeights[m], wj, wk});
            }
        }
    }
    return plan;
}

// Sums (B − A)^2 · w_m · w_j · w_k. Example: B = 62 and A = 60 with weights 0.5, 1 and 0.4 give 4
// · 0.2 = 0.8. No terms give 0.
double WeightedSplError(const BandPlan& plan)
{
    double sum = 0.0;
    for (const CostTerm& t : plan.cost) {
        const double d = t.current->DataValue(plan.band) - t.target->DataValue(plan.band);
        sum += d * d * t.cavityWeight * t.projectWeight * t.configWeight;
    }
    return sum;
}

}  // namespace calc
