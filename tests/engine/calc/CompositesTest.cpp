// Composite values and band averages: energy averages of TL, the clipping of
// band ranges, the structure-borne TL and the area weighting.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/SyntheticModel.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

class Composites : public ::testing::Test {
protected:
    void SetUp() override
    {
        calc::SyntheticSpec spec;
        spec.seed = 5;
        world = std::make_unique<calc::SyntheticModel>(spec);
        engine = std::make_unique<CTRELVACalc>(&world->Project());
        process = &world->Process();
    }
    std::unique_ptr<calc::SyntheticModel> world;
    std::unique_ptr<CTRELVACalc> engine;
    CProcess* process = nullptr;
};

}  // namespace

TEST_F(Composites, BandAverageTlIsAnEnergyAverageOverTheClippedRange)
{
    CVmUnfixVecFunc* tl = process->FindTL();
    tl->DataValue(3, 0) = 10.0;
    tl->DataValue(4, 0) = 20.0;
    std::vector<double> out;
    engine->GetBandAverageTl(out, process, 4, 4);
    EXPECT_DOUBLE_EQ(out[0], 20.0);
    engine->GetBandAverageTl(out, process, 3, 4);
    EXPECT_NEAR(out[0], -10.0 * std::log10((0.1 + 0.01) / 2.0), 1e-12);
    EXPECT_NEAR(out[0], 12.6, 0.05);
    // A range past the last band is cut to the bands there are; an empty
    // range gives 0 instead of a division by zero.
    const int last = world->Project().GetBandCount() - 1;
    tl->DataValue(last, 0) = 30.0;
    engine->GetBandAverageTl(out, process, last, last + 5);
    EXPECT_DOUBLE_EQ(out[0], 30.0);
    engine->GetBandAverageTl(out, process, 5, 2);
    EXPECT_EQ(out[0], 0.0);
    const double values[] = {1.0, -2.0, 3.0};
    EXPECT_DOUBLE_EQ(CTRELVACalc::AverageBands(values, 3, -4, 10), 4.0 / 3.0);
    EXPECT_EQ(CTRELVACalc::AverageBands(values, 3, 2, 1), 0.0);
    EXPECT_EQ(CTRELVACalc::AverageBands(values, 0, 0, 0), 0.0);
    std::vector<double> ac, il;
    engine->GetBandAverageAc(ac, process, 7, 3);
    for (double v : ac) EXPECT_EQ(v, 0.0);
}

TEST_F(Composites, StructureBorneTlFallsByThreeDecibelsWhenTheCouplingsDouble)
{
    CTRELVAProject& project = world->Project();
    int input = -1, group = -1;
    for (int q = 0; q < project.GetPlateCount(); ++q)
        if (project.GetPlate(q)->inputFlag) input = q;
    for (int g = 0; g < project.GetPartCount() && group < 0; ++g)
        if (project.m_PlateConnections[static_cast<std::size_t>(project.GetPart(g)->plates[0])][static_cast<std::size_t>(input)])
            group = g;
    ASSERT_GE(group, 0);
    const int band = 5;
    const double before = engine->CalcStTlAt(process, band, group, input);
    ASSERT_NE(before, 0.0);
    CVmUnfixVecFunc* gclf = process->FindSipPlateGCLF(project.GetPlate(input)->name);
    for (int plate : project.GetPart(group)->plates) gclf->DataValue(band, plate) *= 2.0;
    EXPECT_NEAR(before - engine->CalcStTlAt(process, band, group, input), 10.0 * std::log10(2.0), 1e-9);
    // No coupling function for a plate that is no source, and plates of area
    // 0, give 0.
    EXPECT_EQ(engine->CalcStTlAt(process, band, group, 0), 0.0);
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
    project.GetPlate(a)->area = 1.0;
    project.GetPlate(b)->area = 3.0;
    for (int i = 0; i < idlf->GetDataCount(); ++i) {
        idlf->DataValue(i, a) = 0.01;
        idlf->DataValue(i, b) = 0.03;
    }
    std::vector<double> out;
    engine->GetBandAveragePanelDlf(out, {0}, process, 0, 2);
    EXPECT_NEAR(out[0], (0.01 * 1.0 + 0.03 * 3.0) / 4.0, 1e-15);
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
    for (int c : {front, back}) {
        CVmSubsystemTable rows;
        project.GetCavityFacePlates(c, rows);
        CVmUnfixVecFunc* il = base->FindOrCreateIL(project.GetCavity(c)->name, rows, bands);
        il->SetAllValues(20.0);
    }
    project.GetIlLimits(front, 1)->SetAllValues(25.0);
    EXPECT_EQ(engine->CalcTlLimitsFromIl(1), 0);
    EXPECT_EQ(project.GetPartsTlLimits(1)->DataValue(3, 0), 308.0);
    project.GetIlLimits(back, 1)->SetAllValues(30.0);
    engine->CalcTlLimitsFromIl(1);
    EXPECT_NEAR(project.GetPartsTlLimits(1)->DataValue(3, 0), base->FindTL()->DataValue(3, 0) + 5.0 + 10.0, 1e-9);
}

TEST_F(Composites, ListAbsorptionClampsValuesToTheUnitRange)
{
    CTRELVAProject& project = world->Project();
    const TAG_PARTSGROUP& group = *project.GetPart(0);
    CVmUnfixVecFunc* ac = process->FindAC(project.GetCavity(group.frontCavities[0])->name);
    ASSERT_NE(ac, nullptr);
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
    EXPECT_NEAR(out[2], sum / area, 1e-12);
}
