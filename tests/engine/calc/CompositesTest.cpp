// Composite values and band averages: energy averages of TL, the clipping of
// band ranges, the structure-borne TL and the area weighting, Mod(dB) and its
// spectra, SPL energy sums, part AC and IL, the TL maximum and the leak TL.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/SyntheticModel.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/SlitTransmission.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

// Fixture for every composite test: each test gets a new synthetic world from seed 5, so edits to
// plates, areas or results never leak into the next test. The engine and process are taken from
// the world, so the world is declared first and is destroyed last.
class Composites : public ::testing::Test {
protected:
    void SetUp() override
    {
        calc::SyntheticSpec spec;
        spec.seed = 5;
        // The world must exist before the engine, which is given a pointer to its project.
        world = std::make_unique<calc::SyntheticModel>(spec);
        engine = std::make_unique<CTRELVACalc>(&world->Project());
        process = &world->Process();
    }
    std::unique_ptr<calc::SyntheticModel> world;
    std::unique_ptr<CTRELVACalc> engine;
    CProcess* process = nullptr;
};

}  // namespace

// The TL values are dB and are averaged as energies, not as dB.
TEST_F(Composites, BandAverageTlIsAnEnergyAverageOverTheClippedRange)
{
    CVmUnfixVecFunc* tl = process->FindTL();
    tl->DataValue(3, 0) = 10.0;
    tl->DataValue(4, 0) = 20.0;
    std::vector<double> out;
    // A one-band range gives that band's TL unchanged.
    engine->GetBandAverageTl(out, process, 4, 4);
    EXPECT_DOUBLE_EQ(out[0], 20.0);
    engine->GetBandAverageTl(out, process, 3, 4);
    // 10 dB and 20 dB become 0.1 and 0.01; their mean is 0.055, and -10·log10(0.055) ≈ 12.596 dB,
    // hence the 12.6 check below.
    EXPECT_NEAR(out[0], -10.0 * std::log10((0.1 + 0.01) / 2.0), 1e-12);
    EXPECT_NEAR(out[0], 12.6, 0.05);
    // A range past the last band is cut to the bands there are; an empty
    // range gives 0 instead of a division by zero.
    const int last = world->Project().GetBandCount() - 1;
    tl->DataValue(last, 0) = 30.0;
    // The range last..last+5 is cut to the single band last, so the result is exactly that band's
    // 30 dB.
    engine->GetBandAverageTl(out, process, last, last + 5);
    EXPECT_DOUBLE_EQ(out[0], 30.0);
    // lo 5 above hi 2 is an empty range.
    engine->GetBandAverageTl(out, process, 5, 2);
    EXPECT_EQ(out[0], 0.0);
    const double values[] = {1.0, -2.0, 3.0};
    // AverageBands is a plain arithmetic mean over the clipped range: -4..10 over three values
    // becomes 0..2, giving (1 − 2 + 3)/3 = 4/3, with negatives kept.
    EXPECT_DOUBLE_EQ(CTRELVACalc::AverageBands(values, 3, -4, 10), 4.0 / 3.0);
    EXPECT_EQ(CTRELVACalc::AverageBands(values, 3, 2, 1), 0.0);
    // A zero count gives 0 whatever the range.
    EXPECT_EQ(CTRELVACalc::AverageBands(values, 0, 0, 0), 0.0);
    std::vector<double> ac, il;
    // The empty range 7..3 makes every absorption average 0.
    engine->GetBandAverageAc(ac, process, 7, 3);
    for (double v : ac) EXPECT_EQ(v, 0.0);
}

TEST_F(Composites, StructureBorneTlFallsByThreeDecibelsWhenTheCouplingsDouble)
{
    CTRELVAProject& project = world->Project();
    // The last plate with inputFlag set is taken as the source.
    int input = -1, group = -1;
    for (int q = 0; q < project.GetPlateCount(); ++q)
        if (project.GetPlate(q)->inputFlag) input = q;
    // The first part whose first plate is connected to the source is the one whose structure-borne
    // TL is measured.
    for (int g = 0; g < project.GetPartCount() && group < 0; ++g)
        if (project.m_PlateConnections[static_cast<std::size_t>(project.GetPart(g)->plates[0])][static_cast<std::size_t>(input)])
            group = g;
    ASSERT_GE(group, 0);
    const int band = 5;
    const double before = engine->CalcStTlAt(process, band, group, input);
    // A non-zero TL is needed, or the 3 dB difference below would test nothing.
    ASSERT_NE(before, 0.0);
    CVmUnfixVecFunc* gclf = process->FindSipPlateGCLF(project.GetPlate(input)->name);
    // Doubling the source's global CLF into every plate of the part doubles the energy passed on,
    // so the TL falls by 10·log10(2) ≈ 3.01 dB.
    for (int plate : project.GetPart(group)->plates) gclf->DataValue(band, plate) *= 2.0;
    EXPECT_NEAR(before - engine->CalcStTlAt(process, band, group, input), 10.0 * std::log10(2.0), 1e-9);
    // No coupling function for a plate that is no source, and plates of area
    // 0, give 0.
    EXPECT_EQ(engine->CalcStTlAt(process, band, group, 0), 0.0);
    // With all areas 0 the weighting has nothing to weigh, and the result is 0.
    for (int plate : project.GetPart(group)->plates) project.GetPlate(plate)->area = 0.0;
    EXPECT_EQ(engine->CalcStTlAt(process, band, group, input), 0.0);
}

TEST_F(Composites, PanelDampingAverageIsWeightedByPlateArea)
{
    CTRELVAProject& project = world->Project();
    CVmUnfixVecFunc* idlf = process->FindPlateIDLF();
    const TAG_PARTSGROUP& group = *project.GetPart(0);
    ASSERT_EQ(group.plates.size(), 2u);
    const int a = group.plates[0], b = group.plates[1];
    // Areas 1 and 3 make the weights 1/4 and 3/4.
    project.GetPlate(a)->area = 1.0;
    project.GetPlate(b)->area = 3.0;
    for (int i = 0; i < idlf->GetDataCount(); ++i) {
        idlf->DataValue(i, a) = 0.01;
        idlf->DataValue(i, b) = 0.03;
    }
    std::vector<double> out;
    // Every band holds the same damping, so the band average over 0..2 equals the area average
    // (0.01·1 + 0.03·3)/4 = 0.025.
    engine->GetBandAveragePanelDlf(out, {0}, process, 0, 2);
    EXPECT_NEAR(out[0], (0.01 * 1.0 + 0.03 * 3.0) / 4.0, 1e-15);
    // The SIP damping gives one unweighted entry per listed plate, in list order.
    engine->GetBandAverageSipDlf(out, {a, b}, process, 1, 1);
    EXPECT_DOUBLE_EQ(out[0], 0.01);
    EXPECT_DOUBLE_EQ(out[1], 0.03);
}

TEST_F(Composites, PartTlLimitsFollowFromIlLimitsOnlyWhereBothListsAreBounded)
{
    CTRELVAProject& project = world->Project();
    CProcess* base = project.GetProcess(PROC_BASE);
    const int bands = project.GetBandCount();
    const TAG_PARTSGROUP& group = *project.GetPart(0);
    const int front = group.frontCavities[0], back = group.backCavities[0];
    // Base gets an IL of 20 dB on the part's first front and first back cavity.
    for (int c : {front, back}) {
        CVmSubsystemTable rows;
        project.GetCavityFacePlates(c, rows);
        CVmUnfixVecFunc* il = base->FindOrCreateIL(project.GetCavity(c)->name, rows, bands);
        il->SetAllValues(20.0);
    }
    project.GetIlLimits(front, 1)->SetAllValues(25.0);
    // With only the front cavity's limit set, the call returns 0 and the part's TL limit stays at
    // 308.0.
    EXPECT_EQ(engine->CalcTlLimitsFromIl(1), 0);
    EXPECT_EQ(project.GetPartsTlLimits(1)->DataValue(3, 0), 308.0);
    project.GetIlLimits(back, 1)->SetAllValues(30.0);
    engine->CalcTlLimitsFromIl(1);
    // With both limits set, the TL limit is Base's TL plus the two margins: 25 − 20 = 5 dB on the
    // front and 30 − 20 = 10 dB on the back. The second call's return is not checked.
    EXPECT_NEAR(project.GetPartsTlLimits(1)->DataValue(3, 0), base->FindTL()->DataValue(3, 0) + 5.0 + 10.0, 1e-9);
}

TEST_F(Composites, ListAbsorptionClampsValuesToTheUnitRange)
{
    CTRELVAProject& project = world->Project();
    const TAG_PARTSGROUP& group = *project.GetPart(0);
    CVmUnfixVecFunc* ac = process->FindAC(project.GetCavity(group.frontCavities[0])->name);
    ASSERT_NE(ac, nullptr);
    // Odd rows get 1.5 and even rows −0.2; both lie outside [0, 1].
    for (int row = 0; row < ac->GetSubsystemCount(); ++row) ac->DataValue(2, row) = row % 2 ? 1.5 : -0.2;
    std::vector<double> out;
    engine->CalcAcOfLists(out, process, 0, 0);
    EXPECT_GE(out[2], 0.0);
    EXPECT_LE(out[2], 1.0);
    double area = 0.0, sum = 0.0;
    for (int plate : group.plates) {
        const int row = ac->GetIndex(project.GetPlate(plate)->name);
        area += project.GetPlate(plate)->area;
        sum += project.GetPlate(plate)->area * (row % 2 ? 1.0 : 0.0);
    }
    // The expected value clamps 1.5 to 1 and −0.2 to 0, then weights each plate by its area.
    EXPECT_NEAR(out[2], sum / area, 1e-12);
}

namespace {

// The SPL composites on levels set by hand: two configurations (weights 1 and
// 1.5, so normalised 0.4 and 0.6) over one HBX project, band weights 1 in
// bands 0 to 2; the case lies 2 dB (IP0) and 4 dB (IP1) above Base, except
// band 1 of IP1, where its level is missing.
class SplComposites : public Composites {
protected:
    void SetUp() override
    {
        Composites::SetUp();
        CTRELVAProject& project = world->Project();
        std::vector<int> targets;
        project.GetTargetCavities(targets);
        cavity = project.GetCavity(targets[0])->name;
        hbx = project.GetHbxProjectGroup()->GetProject(0);
        seat = GetSeatLocationKeyName(*hbx);
        // Two input-power files make the two configurations IP0 and IP1 whose levels are set
        // below.
        hbx->SetInputPowerFiles({"IP0.txt", "IP1.txt"});
        base = project.GetProcess(PROC_BASE);
        const double levels[2][2] = {{60.0, 70.0}, {62.0, 74.0}};
        for (int k = 0; k < 2; ++k) {
            const std::string ip = k ? "IP1" : "IP0";
            // Base gets 60 dB for IP0 and 70 dB for IP1, and the case gets 62 and 74 dB, which are
            // the 2 dB and 4 dB rises.
            base->FindSPL(ip, seat, cavity)->SetAllValues(levels[0][k]);
            process->FindSPL(ip, seat, cavity)->SetAllValues(levels[1][k]);
        }
        // −307 dB marks the level as missing. Only band 1 of IP1 in the case carries it.
        process->FindSPL("IP1", seat, cavity)->DataValue(1) = -307.0;
    }
    std::string cavity, seat;
    CHBXProject* hbx = nullptr;
    CProcess* base = nullptr;
};

}  // namespace

TEST_F(SplComposites, ModIsTheWeightedLevelChangeOverPresentLevels)
{
    struct Case {
        int lo, hi;
        double mod;
    };
    // IP0: 2 dB in every weighted band; IP1: 4 dB but 0 where the level is missing.
    const Case cases[] = {{0, 20, 0.4 * 2.0 + 0.6 * 8.0 / 3.0},
                          {1, 1, 0.4 * 2.0},
                          {2, 2, 0.4 * 2.0 + 0.6 * 4.0},
                          {-3, 1, 0.4 * 2.0 + 0.6 * 2.0},
                          {5, 8, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi);
        EXPECT_NEAR(engine->CalcMod(cavity, base, process, c.lo, c.hi), c.mod, 1e-12);
        // The test expects the Base and parent forms to match the explicit Base here, so the
        // case's parent resolves to the same levels as Base.
        EXPECT_NEAR(engine->CalcModFromBase(cavity, process, c.lo, c.hi), c.mod, 1e-12);
        EXPECT_NEAR(engine->CalcModFromParent(cavity, process, c.lo, c.hi), c.mod, 1e-12);
        // A case compared with itself, or Base compared with Base, shows no change.
        EXPECT_EQ(engine->CalcMod(cavity, process, process, c.lo, c.hi), 0.0);
        EXPECT_EQ(engine->CalcModFromBase(cavity, base, c.lo, c.hi), 0.0);
    }
}

TEST_F(SplComposites, ModSpectraWeighTheirConfigurationsAndProjects)
{
    // Data names tie the two configuration indices to the IP0 and IP1 names that the spectrum
    // calls use.
    hbx->SetInputPowerDataName(0, "IP0");
    hbx->SetInputPowerDataName(1, "IP1");
    const std::vector<double> frequencies = base->FindSPL("IP0", seat, cavity)->GetDataIndexes();
    struct Case {
        const char* what;
        std::function<void(std::vector<double>&, std::vector<double>&)> run;
        double band0, band1;
    };
    const Case cases[] = {
        {"all", [&](auto& s, auto& f) { engine->GetModSpectrum(cavity, base, process, s, f); }, 3.2, 0.8},
        {"IP1", [&](auto& s, auto& f) { engine->GetModSpectrumOfConfig("IP1", cavity, base, process, s, f); }, 4.0,
         0.0},
        {"project", [&](auto& s, auto& f) { engine->GetModSpectrumOfProjects(cavity, hbx, base, process, s, f); },
         3.2, 0.8},
        {"IP0 at the seat",
         [&](auto& s, auto& f) { engine->GetModSpectrumOfProject("IP0", seat, cavity, base, process, s, f); }, 2.0,
         2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> spectrum, freq;
        c.run(spectrum, freq);
        ASSERT_EQ(spectrum.size(), frequencies.size());
        EXPECT_EQ(freq, frequencies);
        EXPECT_NEAR(spectrum[0], c.band0, 1e-12);
        EXPECT_NEAR(spectrum[1], c.band1, 1e-12);
        // Band 2 has IP1's level again, so it repeats band 0.
        EXPECT_NEAR(spectrum[2], c.band0, 1e-12);
    }
}

TEST_F(SplComposites, SplEnergySumsFollowTheAveragingMatrix)
{
    CTRELVAProject& project = world->Project();
    std::vector<double> out;
    engine->SumTotalSplEnergy(cavity, out, base);
    // Without an averaging matrix every sum is 0.
    for (double v : out) EXPECT_EQ(v, 0.0) << "no averaging matrix yet";
    project.InitAveragingMatrix(1);  // the project has both input powers: 1.0 each, total 2
    CVmUnfixVecFunc* parts = base->FindOrCreatePartsSPL("IP0", seat, cavity, project.m_PartsGroups, project.GetBandCount());
    parts->SetAllValues(-307.0);
    // Only parts column 1 holds a level (50 dB). Every other column stays at the missing marker.
    for (int b = 0; b < project.GetBandCount(); ++b) parts->DataValue(b, 1) = 50.0;
    engine->SumTotalSplEnergy(cavity, out, base);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(project.GetBandCount()));
    // 60 dB and 70 dB become 10^6 and 10^7; with the total weight 2, the sum is (10^6 + 10^7)/2.
    EXPECT_NEAR(out[0], (1e6 + 1e7) / 2.0, 1e-3);
    engine->SumTotalSplEnergy(cavity, out, process);
    // In band 1 the case has only IP0's 62 dB, which is 10^6.2 energy, divided by the total 2.
    EXPECT_NEAR(out[1], std::pow(10.0, 6.2) / 2.0, 1e-3);  // IP1's level is missing there
    engine->SumPartSplEnergy(cavity, out, base, 1);
    // Part 1's 50 dB is 10^5, halved by the same total.
    EXPECT_NEAR(out[0], 1e5 / 2.0, 1e-6);  // IP1 has no parts SPL
    engine->SumPartSplEnergy(cavity, out, base, 0);
    // Part 0's column holds −307 dB, an energy of about 10^-30.7, so the sum is near zero.
    EXPECT_LT(out[0], 1e-20);
}

TEST_F(Composites, PartAbsorptionAndInsertionLossAreAreaWeightedAndAMissingIlIsMarked)
{
    CTRELVAProject& project = world->Project();
    const TAG_PARTSGROUP& group = *project.GetPart(0);
    const int a = group.plates[0], b = group.plates[1], front = group.frontCavities[0];
    project.GetPlate(a)->area = 1.0;
    project.GetPlate(b)->area = 3.0;
    const int bands = project.GetBandCount();
    CVmSubsystemTable rows;
    project.GetCavityFacePlates(front, rows);
    CVmUnfixVecFunc* ac = process->FindAC(project.GetCavity(front)->name);
    CVmUnfixVecFunc* il = process->FindOrCreateIL(project.GetCavity(front)->name, rows, bands);
    const int ra = ac->GetIndex(project.GetPlate(a)->name), rb = ac->GetIndex(project.GetPlate(b)->name);
    ASSERT_GE(ra, 0);
    ASSERT_GE(rb, 0);
    for (int i = 0; i < bands; ++i) {
        ac->DataValue(i, ra) = 0.2;
        ac->DataValue(i, rb) = 0.6;
        il->DataValue(i, il->GetIndex(project.GetPlate(a)->name)) = 20.0;
        il->DataValue(i, il->GetIndex(project.GetPlate(b)->name)) = 30.0;
    }
    std::vector<double> out;
    engine->CalcPartAc(out, process, 0, front);
    // (0.2·1 + 0.6·3)/4 = 0.5 in every band.
    EXPECT_NEAR(out[1], (0.2 * 1.0 + 0.6 * 3.0) / 4.0, 1e-15);
    // IL is averaged as transmitted energy: 20 dB and 30 dB become 0.01 and 0.001, weighted by
    // area 1 and 3.
    const double partIl = -10.0 * std::log10((1.0 * 0.01 + 3.0 * 0.001) / 4.0);  // 24.88 dB
    engine->CalcPartIl(out, process, 0, front);
    EXPECT_NEAR(out[1], partIl, 1e-12);

    // A cavity whose IL has no row of the part's plates, and a cavity without
    // IL in a case whose IL cannot be computed here (no engine hooks): missing.
    int other = -1;
    // The search looks for a cavity with facing plates that include neither of the part's plates,
    // and gives it an IL.
    for (int c = 0; c < project.GetCavityCount() && other < 0; ++c) {
        CVmSubsystemTable facing;
        project.GetCavityFacePlates(c, facing);
        if (facing.GetCount() > 0 && facing.GetIndex(project.GetPlate(a)->name) < 0 &&
            facing.GetIndex(project.GetPlate(b)->name) < 0) {
            process->FindOrCreateIL(project.GetCavity(c)->name, facing, bands)->SetAllValues(15.0);
            other = c;
        }
    }
    ASSERT_GE(other, 0);
    for (int c : {other, group.backCavities[0]}) {
        engine->CalcPartIl(out, process, 0, c);
        // Every band of such a cavity comes back as −307.
        for (double v : out) EXPECT_EQ(v, -307.0) << "cavity " << c;
    }
    // No parts-group record, and plates facing the cavity without area: missing too.
    engine->CalcPartIl(out, process, project.GetPartCount(), front);
    for (double v : out) EXPECT_EQ(v, -307.0) << "no group";
    std::vector<double> areas;
    // std::exchange saves each area and sets it to 0. The areas are put back below because the
    // band averages that follow need them.
    for (int p : group.plates) areas.push_back(std::exchange(project.GetPlate(p)->area, 0.0));
    engine->CalcPartIl(out, process, 0, front);
    for (double v : out) EXPECT_EQ(v, -307.0) << "no area";
    for (std::size_t k = 0; k < group.plates.size(); ++k) project.GetPlate(group.plates[k])->area = areas[k];
    std::vector<double> averages;
    engine->GetBandAverageIl(averages, process, 0, 2);
    // GetBandAverageIl gives one value per front and back cavity of every part, with part 0's
    // cavities first.
    ASSERT_EQ(averages.size(), group.frontCavities.size() + group.backCavities.size() +
                                   [&] {
                                       std::size_t n = 0;
                                       for (int g = 1; g < project.GetPartCount(); ++g)
                                           n += project.GetPart(g)->frontCavities.size() +
                                                project.GetPart(g)->backCavities.size();
                                       return n;
                                   }());
    EXPECT_NEAR(averages[0], partIl, 1e-12);
    // The first back cavity comes right after the front cavities. It has no IL in this case, so it
    // is marked missing.
    EXPECT_EQ(averages[group.frontCavities.size()], -307.0);  // the first back cavity has no IL
}

TEST_F(Composites, MaxTlAndLeakTlOverBandRanges)
{
    CTRELVAProject& project = world->Project();
    CProcess* base = project.GetProcess(PROC_BASE);
    base->FindTL()->SetAllValues(20.0);
    process->FindTL()->SetAllValues(20.0);
    process->FindTL()->DataValue(1, 2) = 50.0;
    base->FindTL()->DataValue(2, 0) = 40.0;
    // GetMaxTl reads the case from processes[PROC_CURRENT], so the slot must be set first.
    engine->processes[PROC_CURRENT] = process;
    struct Case {
        int lo, hi;
        double max;
    };
    // The maximum spans both Base and the case: 50 dB comes from the case in band 1, and 40 dB
    // from Base in band 2. 3..40 is clipped to 20 dB, and the empty range 4..3 gives 0.
    for (const Case& c : {Case{0, 1, 50.0}, Case{2, 2, 40.0}, Case{3, 40, 20.0}, Case{4, 3, 0.0}})
        EXPECT_EQ(engine->GetMaxTl(c.lo, c.hi), c.max) << c.lo << ".." << c.hi;

    // Leak TL: the transmitted energy of the slit averaged over the bands.
    CVmUnfixVecFunc* width = process->FindLeakWidth();
    const TAG_LEAK& leak = *project.GetLeak(0);
    width->DataValue(0, 0) = 0.002;
    width->DataValue(1, 0) = 0.004;
    // The expected transmission uses the angular frequency 2π·f of the band and that band's slit
    // width.
    const auto tau = [&](int band) {
        return CalcSlitTransmission(6.28318530717959 * project.GetFrequency(band), 1.0, leak.depth,
                                    width->DataValue(band, 0), leak.flowResistance);
    };
    std::vector<double> out;
    engine->CalcLeakTl(out, {0}, process, 0, 0);
    EXPECT_NEAR(out[0], -10.0 * std::log10(tau(0)), 1e-12);
    engine->CalcLeakTl(out, {0}, process, 0, 1);
    // The leak TL averages the two transmissions as energies before converting to dB.
    EXPECT_NEAR(out[0], -10.0 * std::log10((tau(0) + tau(1)) / 2.0), 1e-12);
    // Without a column for the leak, or without widths at all, its TL is missing (not 0 dB).
    width->SetSubsystem(0, "gone");
    engine->CalcLeakTl(out, {0}, process, 0, 1);
    EXPECT_EQ(out[0], -307.0);
    // With the width function removed, the result is a single missing value.
    process->RemoveResult(width);
    engine->CalcLeakTl(out, {0}, process, 0, 1);
    EXPECT_EQ(out, std::vector<double>{-307.0});
}
