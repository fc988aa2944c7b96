// The engine's hooks and the manual cases end to end on the sample vehicle:
// a reconfiguration of two numbered cases through the real hooks, the IL of a
// numbered case computed on demand, and the two manual kinds run through the
// modeller, each checked against the modeller's own solve of the pushed case.

#include <algorithm>
#include <cmath>
#include <vector>

#include "SedanCalcFixture.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/HbxModelServers.h"
#include "engine/project/ProjectServices.h"
#include "platform/elements/CVmVecFunc.h"
#include "resources/resource.h"
#include "engine/calc/CFormat.h"

namespace projecttest {
namespace {

class SedanCasesTest : public SedanCalcTest {
protected:
    void TearDown() override
    {
        hooks.reset();
        SedanCalcTest::TearDown();
    }

    // A trimmed parts group of its own plates (no other group holds one of
    // them) with a front cavity and a back cavity linked by a face: its TL and
    // IL changes reach both cavities and are pushed as one pair.
    struct PairedPart {
        int group = -1, front = -1, back = -1;
    };
    PairedPart FindPairedPart() const
    {
        for (int g = 0; g < project->GetPartCount(); ++g) {
            const TAG_PARTSGROUP& part = *project->GetPart(g);
            if (part.commonIndex != -1 || part.plates.empty()) continue;
            bool own = true;
            for (int h = 0; h < project->GetPartCount() && own; ++h)
                if (h != g)
                    for (int plate : project->GetPart(h)->plates)
                        own = own && std::find(part.plates.begin(), part.plates.end(), plate) == part.plates.end();
            if (!own) continue;
            // A trimmed part: Base has an insertion loss on both sides.
            std::vector<double> front, back;
            CTRELVACalc engine(project.get());
            engine.CalcListIl(front, base, 0, g);
            engine.CalcListIl(back, base, 1, g);
            const auto positive = [](const std::vector<double>& v) {
                return std::any_of(v.begin(), v.end(), [](double x) { return x > 0.5; });
            };
            if (!positive(front) || !positive(back)) continue;
            for (int c : part.frontCavities)
                for (int k : part.backCavities)
                    if (project->FindCavityFaceByCavities(c, k)) return {g, c, k};
        }
        return {};
    }

    static void AddToColumn(CVmUnfixVecFunc& f, int column, double dB)
    {
        for (int b = 0; b < f.GetDataCount(); ++b) f.DataValue(b, column) += dB;
    }

    // The part's IL towards the front and the back cavity, of the case and of
    // Base, and Base's IL over the part's front and over its back cavities.
    struct PartIls {
        std::vector<double> front, back, baseFront, baseBack, baseListFront, baseListBack;
        // The share of a TL change that reaches the IL: all of it, or none
        // where Base has no IL on either side.
        double Shared(int band, double change) const
        {
            const auto i = static_cast<std::size_t>(band);
            return baseListFront[i] + baseListBack[i] == 0.0 ? 0.0 : change;
        }
        double Change(int band) const
        {
            const auto i = static_cast<std::size_t>(band);
            return (front[i] - baseFront[i]) + (back[i] - baseBack[i]);
        }
    };
    PartIls ReadPartIls(CProcess& process, const PairedPart& p)
    {
        PartIls il;
        CTRELVACalc engine(project.get());
        engine.CalcPartIl(il.front, &process, p.group, p.front);
        engine.CalcPartIl(il.back, &process, p.group, p.back);
        engine.CalcPartIl(il.baseFront, base, p.group, p.front);
        engine.CalcPartIl(il.baseBack, base, p.group, p.back);
        engine.CalcListIl(il.baseListFront, base, 0, p.group);
        engine.CalcListIl(il.baseListBack, base, 1, p.group);
        return il;
    }

    int Execute(CProcess& process)
    {
        E2eServices calcServices(services);
        calc::HbxModelServers servers;
        CTRELVACalc engine(project.get());
        engine.SetServices(&calcServices);
        engine.SetModelServers(&servers);
        const int result = engine.Execute(&process);
        EXPECT_TRUE(calcServices.messages.empty()) << ::testing::PrintToString(calcServices.messages);
        return result;
    }

    std::unique_ptr<project::CalcHooks> hooks;
};

TEST_F(SedanCasesTest, TheEngineHooksReconfigureTwoNumberedCases)
{
    hooks = calc::InstallCalcHooks();
    ASSERT_EQ(project::GetCalcHooks(), hooks.get());
    CProcess* unchanged = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
    CProcess* raised = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
    unchanged->RemoveResult(unchanged->FindSPL("Engine", "Front Seat", kTarget));
    CVmUnfixVecFunc* tl = raised->FindTL();
    ASSERT_NE(tl, nullptr);
    for (int g = 0; g < tl->GetSubsystemCount(); ++g) AddToColumn(*tl, g, 6.0);

    CProjectManager manager;
    ASSERT_EQ(manager.UpdateAllProcesses(), 1) << ::testing::PrintToString(services.messages);
    EXPECT_EQ(project->GetCurrentProcessId(), static_cast<unsigned>(raised->GetNumber()));
    for (const auto& [ip, seat] : Splits()) {
        SCOPED_TRACE(ip + " " + seat);
        const CVmFunc* level = unchanged->FindSPL(ip, seat, kTarget);
        const CVmFunc* baseLevel = base->FindSPL(ip, seat, kTarget);
        ASSERT_TRUE(level && baseLevel);
        for (int b = 0; b < project->GetBandCount(); ++b)
            EXPECT_NEAR(level->DataValue(b), baseLevel->DataValue(b), 0.01) << "band " << b;
    }
    // The case updated last holds the model right after the base model.
    ExpectModellerSolvesTheCase(*raised, true);

    hooks.reset();
    EXPECT_EQ(project::GetCalcHooks(), nullptr);
}

TEST_F(SedanCasesTest, TheIlOfANumberedCaseIsComputedWhenAPartIlAsksForIt)
{
    hooks = calc::InstallCalcHooks();
    const PairedPart p = FindPairedPart();
    ASSERT_GE(p.group, 0) << "the sample has no trimmed part with a linked front and back cavity";
    CProcess* child = base->CreateChildProcess(ET_PROCESS_AUTO, 0);
    AddToColumn(*child->FindTL(), p.group, 4.0);
    CMElementList ils;
    child->FindResultsOfType(RT_IL, ils);
    for (CMElement* il : ils) child->RemoveResult(il);

    const PartIls il = ReadPartIls(*child, p);
    CMElementList made;
    EXPECT_EQ(child->FindResultsOfType(RT_IL, made), project->GetCavityCount());
    // The TL change is shared between the part's front and back cavities.
    for (int b = 0; b < project->GetBandCount(); ++b) {
        EXPECT_GT(il.front[static_cast<std::size_t>(b)], -307.0);
        EXPECT_NEAR(il.Change(b), il.Shared(b, 4.0), 1e-9) << "band " << b;
    }
}

TEST_F(SedanCasesTest, AManualTlCaseIsPushedSolvedAndSharesItsTlChangeAsIl)
{
    const PairedPart p = FindPairedPart();
    ASSERT_GE(p.group, 0);
    CProcess* child = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    AddToColumn(*child->FindTL(), p.group, 5.0);

    ASSERT_EQ(Execute(*child), 1) << ::testing::PrintToString(services.messages);
    const CVmUnfixVecFunc* tl = child->FindTL();
    const CVmUnfixVecFunc* baseTl = base->FindTL();
    const PartIls il = ReadPartIls(*child, p);
    for (int b = 0; b < project->GetBandCount(); ++b) {
        // The change the models reached (written back when it differs).
        const double reached = tl->DataValue(b, p.group) - baseTl->DataValue(b, p.group);
        EXPECT_GT(reached, 0.0) << "band " << b;
        EXPECT_NEAR(il.Change(b), il.Shared(b, reached), 1e-9) << "band " << b;
    }
    ExpectModellerSolvesTheCase(*child, true);
}

TEST_F(SedanCasesTest, AManualIlCaseIsPushedSolvedAndItsTlFollowsTheIlChange)
{
    const PairedPart p = FindPairedPart();
    ASSERT_GE(p.group, 0);
    CProcess* child = base->CreateChildProcess(ET_PROCESS_MANUAL_IL, -1);
    CVmUnfixVecFunc* front = child->FindIL(project->GetCavity(p.front)->name);
    ASSERT_NE(front, nullptr);
    for (int plate : project->GetPart(p.group)->plates) {
        const int row = front->GetIndex(project->GetPlate(plate)->name);
        if (row >= 0) AddToColumn(*front, row, 3.0);
    }

    ASSERT_EQ(Execute(*child), 1) << ::testing::PrintToString(services.messages);
    const CVmUnfixVecFunc* tl = child->FindTL();
    const CVmUnfixVecFunc* baseTl = base->FindTL();
    const PartIls il = ReadPartIls(*child, p);
    // The part's IL over its front and over its back cavities.
    std::vector<double> listFront, listBack, baseListFront, baseListBack;
    CTRELVACalc engine(project.get());
    engine.CalcListIl(listFront, child, 0, p.group);
    engine.CalcListIl(listBack, child, 1, p.group);
    engine.CalcListIl(baseListFront, base, 0, p.group);
    engine.CalcListIl(baseListBack, base, 1, p.group);
    for (int b = 0; b < project->GetBandCount(); ++b) {
        const auto i = static_cast<std::size_t>(b);
        // The IL reached by the models (written back where it differs from
        // the 3 dB asked) is a rise, and the part's TL follows the change.
        EXPECT_GT(il.front[i] - il.baseFront[i], 0.0) << "band " << b;
        EXPECT_LE(il.front[i] - il.baseFront[i], 3.0 + 1e-9) << "band " << b;
        EXPECT_NEAR(tl->DataValue(b, p.group) - baseTl->DataValue(b, p.group),
                    (listFront[i] - baseListFront[i]) + (listBack[i] - baseListBack[i]), 1e-9)
            << "band " << b;
    }
    ExpectModellerSolvesTheCase(*child, true);
}

TEST_F(SedanCasesTest, OnlyChangesThatMatterArePushedAndTheReachedOnesWrittenBack)
{
    CProcess* child = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    E2eServices calcServices(services);
    calc::HbxModelServers servers;
    CTRELVACalc engine(project.get());
    engine.SetServices(&calcServices);
    engine.processes[PROC_CURRENT] = child;
    servers.CreateManagers(engine);
    ASSERT_EQ(servers.CopyAndUpdate(engine, *child), 1);  // the case's copy, nothing to push yet

    const int band = 6, part = FindPairedPart().group, cavity = 0, plate = 0;
    ASSERT_GE(part, 0);
    CVmUnfixVecFunc* tl = child->FindTL();
    const double baseTl = base->FindTL()->DataValue(band, part);
    // Ratios are formed against a reference of 0.5, so that 0.99 and 1.01 are
    // met exactly.
    base->FindAlpha()->DataValue(band, cavity) = 0.5;
    base->FindPlateIDLF()->DataValue(band, plate) = 0.5;
    base->FindPlateTDLF()->DataValue(band, plate) = 0.75;
    // A structure-borne input plate's coupling to the first plate it reaches.
    CVmUnfixVecFunc *gclf = nullptr, *baseGclf = nullptr;
    int reached = -1;
    for (int q = 0; q < project->GetPlateCount() && !gclf; ++q) {
        if (!project->GetPlate(q)->inputFlag) continue;
        baseGclf = base->FindSipPlateGCLF(project->GetPlate(q)->name);
        for (int r = 0; baseGclf && r < project->GetPlateCount() && reached < 0; ++r)
            if (baseGclf->DataValue(band, r) > 0.0) reached = r;
        if (reached >= 0) gclf = child->FindSipPlateGCLF(project->GetPlate(q)->name);
    }
    ASSERT_NE(gclf, nullptr) << "the sample has no structure-borne input";
    baseGclf->DataValue(band, reached) = 0.5;
    gclf->DataValue(band, reached) = 0.5;
    struct Case {
        double value;  // dB for TL, a ratio otherwise
        int pushed;
    };
    for (const Case c : {Case{0.005, 0}, Case{0.01, 1}, Case{-0.01, 1}, Case{-0.005, 0}, Case{2.0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "TL change " << c.value);
        tl->DataValue(band, part) = baseTl + c.value;
        EXPECT_EQ(servers.UpdateModelTl(engine, band, *child, false), c.pushed);
        // A change the models reached as asked is not written back.
        EXPECT_EQ(tl->DataValue(band, part), baseTl + c.value);
        tl->DataValue(band, part) = baseTl;
    }
    for (const Case c : {Case{0.995, 0}, Case{0.99, 1}, Case{1.01, 1}, Case{1.005, 0}, Case{2.0, 1}}) {
        SCOPED_TRACE(::testing::Message() << "ratio " << c.value);
        child->FindAlpha()->DataValue(band, cavity) = 0.5 * c.value;
        EXPECT_EQ(servers.UpdateModelAlpha(engine, band, *child, *base), c.pushed);
        child->FindAlpha()->DataValue(band, cavity) = 0.5;
        child->FindPlateIDLF()->DataValue(band, plate) = 0.5 * c.value;
        child->FindPlateTDLF()->DataValue(band, plate) = 7.0;
        EXPECT_EQ(servers.UpdateModelDlf(engine, band, *child, *base), c.pushed);
        // A pushed damping change gives the case the reference's TDLF times the ratio.
        EXPECT_DOUBLE_EQ(child->FindPlateTDLF()->DataValue(band, plate), c.pushed ? 0.75 * c.value : 7.0);
        child->FindPlateIDLF()->DataValue(band, plate) = 0.5;
        gclf->DataValue(band, reached) = 0.5 * c.value;
        EXPECT_EQ(servers.UpdateModelStTl(engine, band, *child, *base), c.pushed);
        gclf->DataValue(band, reached) = 0.5;
    }
}

// The engine's strings of the values limited at the edge, in a form a test
// can read: each line "<kind> <Hz> <item> ...", the lines after the case's
// name.
class EdgeStrings : public E2eServices {
public:
    using E2eServices::E2eServices;
    std::string LanguageString(int id) override
    {
        switch (id) {
        case IDS_EDGE_NOTES: return "limited %s:\n%s";
        case IDS_EDGE_DAMPING: return "damping %s Hz %s asked %s used %s";
        case IDS_EDGE_ABSORPTION: return "absorption %s Hz %s asked %s used %s";
        case IDS_EDGE_TL: return "TL %s Hz %s asked %s capped %s";
        case IDS_EDGE_IL: return "IL %s Hz %s towards %s asked %s capped %s";
        case IDS_EDGE_LEAK_WIDTH: return "width %s Hz %s asked %s capped %s";
        case IDS_EDGE_WHAT_TO_DO: return "what to do";
        default: return E2eServices::LanguageString(id);
        }
    }
};

TEST_F(SedanCasesTest, AManualValueThatWouldCreateEnergyIsLimitedShownAndTold)
{
    // Manual values that would leave a subsystem giving out more power than
    // it takes in: a plate's damping cut to a twentieth, a source plate's to
    // none, a cavity's absorption to a hundredth, a part's TL 40 dB down.
    // The case is calculated with each damping or absorption as low as the
    // edge lets it go (and shows it, the TDLF following; the engine mount,
    // whose own loss is below 1 % of its total at Base, keeps Base's), the
    // TL with its couplings capped; the user is told which value, where; and
    // no delivered model has a subsystem that creates energy. Without the
    // edge the same case was calculated and delivered with such subsystems,
    // told nowhere.
    const int band = 1;  // 125 Hz
    const double frequency = project->GetFrequency(band);
    struct Row {
        const char* what;
        const char* item;  // the plate, cavity or parts group
        int kind;          // 0 damping (IDLF), 1 absorption (Alpha), 2 TL
        double change;     // a factor, or dB for the TL
        const char* line;  // the start of the message's line
        bool kept;         // the value stays Base's: nothing is pushed
    };
    const Row rows[] = {
        {"a plate's damping a twentieth", "Tunnel", 0, 0.05, "damping 125 Hz Tunnel asked", false},
        {"a source plate without damping", "Eng Mount_L", 0, 0.0, "damping 125 Hz Eng Mount_L asked 0 used", true},
        {"a cavity's absorption a hundredth", "Front Cabin-C", 1, 0.01, "absorption 125 Hz Front Cabin-C asked", false},
        {"a part's TL 40 dB down", "Front Carpet", 2, -40.0, "TL 125 Hz Front Carpet asked", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CProcess* child = base->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
        CVmUnfixVecFunc* values = row.kind == 0 ? child->FindPlateIDLF() : row.kind == 1 ? child->FindAlpha() : child->FindTL();
        const CVmUnfixVecFunc* baseValues =
            row.kind == 0 ? base->FindPlateIDLF() : row.kind == 1 ? base->FindAlpha() : base->FindTL();
        const int column = row.kind == 0   ? project->FindSubsystemIndex(row.item, SUBSYSTEM_PLATE)
                           : row.kind == 1 ? project->FindSubsystemIndex(row.item, SUBSYSTEM_CAVITY)
                                           : [&] {
                                                 for (int g = 0; g < project->GetPartCount(); ++g)
                                                     if (project->GetPart(g)->name == row.item) return g;
                                                 return -1;
                                             }();
        ASSERT_GE(column, 0) << row.item;
        const double atBase = baseValues->DataValue(band, column);
        const double asked = row.kind == 2 ? atBase + row.change : atBase * row.change;
        values->DataValue(band, column) = asked;

        EdgeStrings strings(services);
        calc::HbxModelServers servers;
        CTRELVACalc engine(project.get());
        engine.SetServices(&strings);
        engine.SetModelServers(&servers);
        ASSERT_EQ(engine.Execute(child), 1) << ::testing::PrintToString(strings.messages);
        child->SetCalculated(1);
        ASSERT_EQ(strings.messages.size(), 1u);
        const std::string& message = strings.messages[0];
        EXPECT_EQ(message.rfind("limited " + child->GetName() + ":\n" + row.line, 0), 0u) << message;
        EXPECT_NE(message.find("\nwhat to do"), std::string::npos) << message;
        EXPECT_NE(message.find(calc::CFormat("%g Hz", frequency)), std::string::npos) << message;
        const double shown = values->DataValue(band, column);
        if (row.kind == 2) {
            EXPECT_EQ(shown, asked);  // a TL keeps its value; its models hold less of it
        } else {
            EXPECT_GT(shown, asked);
            if (row.kept) {
                EXPECT_EQ(shown, atBase);
            } else {
                EXPECT_LT(shown, atBase);
            }
        }
        if (row.kind == 0) {
            EXPECT_DOUBLE_EQ(child->FindPlateTDLF()->DataValue(band, column),
                             base->FindPlateTDLF()->DataValue(band, column) * shown / atBase);
        }
        const EdgeCount edge = CountNonDissipating(*child);
        EXPECT_EQ(edge.nonDissipating, 0) << edge.bands << "; lowest " << edge.lowest << " at " << edge.where;
        ExpectModellerSolvesTheCase(*child, !row.kept);
    }
}

}  // namespace
}  // namespace projecttest
