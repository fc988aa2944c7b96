// The in-memory HSEA model read from an export text: the header rule, the
// reduction to bending and acoustic fields, the global CLF section with its
// groups, the group lookup and the application of global CLFs to a matrix.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HbxTestWorld.h"
#include "PeakMemory.h"
#include "engine/hbx/CGClfData.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHSEAModelData.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/elements/LineReader.h"

namespace {

using hbxtest::FakeServices;

// Subsystems of the hand-made export: a plate's bending and in-plane fields,
// a cavity, an input plate.
const std::vector<std::string> kTable = {"Pan-F", "Pan-E", "Cab-C-", "Mount-F"};
const double kFreqs[] = {500, 630};

double MatrixValue(int band, int r, int c) { return r == c ? 10.0 + r + band : -(0.1 * (r + 1) + 0.01 * c + 0.001 * band); }
double Density(int band, int i) { return 1.0 + i + 0.5 * band; }

struct Clf {
    std::string a, b;
    double ab[2], ba[2];
};

std::string ClfText(const Clf& clf)
{
    std::ostringstream out;
    out << "CLF\t" << clf.a << "\t" << clf.b << "\t2\n";
    for (int band = 0; band < 2; ++band)
        out << kFreqs[band] << "\t" << clf.ab[band] << "\t" << clf.ba[band] << "\n";
    return out.str();
}

// The model's four sections and the global CLF section as given.
std::string ModelText(const std::string& clfSection)
{
    std::ostringstream out;
    out.precision(17);
    out << "BANDS\t3\t500\t630\t2\nFREQ\t500\t630\nSUBSYSTEMS\t" << kTable.size() << "\n";
    for (const std::string& name : kTable)
        out << name << "\n";
    const int n = static_cast<int>(kTable.size());
    out << "MATRIX\t" << n << "\t" << n << "\t2\n";
    for (int band = 0; band < 2; ++band) {
        out << "POINT\t" << band << "\t" << kFreqs[band] << "\n";
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                out << MatrixValue(band, r, c) << (c + 1 < n ? "\t" : "\n");
    }
    for (int vector = 0; vector < 2; ++vector) {
        out << "VECTOR\t" << n << "\t2\n";
        for (int band = 0; band < 2; ++band) {
            out << kFreqs[band];
            for (int i = 0; i < n; ++i)
                out << "\t" << (vector == 0 ? Density(band, i) : 0.01);
            out << "\n";
        }
    }
    out << clfSection;
    return out.str();
}

const Clf kTop = {"Pan-F", "Mount-F", {0.001, 0.003}, {0.002, 0.0}};
const Clf kMountGroup = {"Mount-F", "Pan-F", {0.01, 0.02}, {0.0, 0.03}};
const Clf kCommon = {"Pan-F", "Cab-C-", {0.004, 0.005}, {0.006, 0.007}};
const Clf kMountAgain = {"Mount-F", "Cab-C-", {0.1, 0.2}, {0.3, 0.4}};
const Clf kLeft = {"Pan-F", "Cab-C-", {0.5, 0.5}, {0.5, 0.5}};
const Clf kElsewhere = {"Pan-F", "Nowhere-", {0.9, 0.9}, {0.9, 0.9}};

std::string FullClfSection()
{
    return "\"Global Data\"\n" + ClfText(kTop) + ClfText(kElsewhere) + "\"Mount-F\"\n" + ClfText(kMountGroup) +
           "\"Common Global CLFs\"\n" + ClfText(kCommon) + "\"Src_L\"\n" + ClfText(kLeft) + "\"Mount\"\n" +
           ClfText(kMountAgain) + "\n\"After the end\"\n" + ClfText(kLeft);
}

std::string Write(const hbxtest::ScratchDir& dir, const std::string& name, const std::string& text)
{
    const std::string path = (dir.Path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

class HseaModelData : public ::testing::Test {
protected:
    void SetUp() override
    {
        model::Context().Reset();
        model::Context().SetServices(&services);
    }
    void TearDown() override { model::Context().Reset(); }

    bool Read(const std::string& text, CHSEAModelData& data)
    {
        return CHBXManager::ReadHSEAExport(Write(dir, "export.txt", text), data);
    }

    FakeServices services;
    hbxtest::ScratchDir dir;
};

TEST_F(HseaModelData, ImportKeepsBendingAndAcousticFieldsWithTheirValues)
{
    CHSEAModelData data;
    ASSERT_TRUE(Read("#@HSEA\t1\n#model\n#project\n#bands\n" + ModelText(FullClfSection()), data));
    EXPECT_EQ(data.GetType(), ET_HSEA_MODEL_DATA);
    EXPECT_EQ(data.GetName(), "HSEA Model Data");
    EXPECT_EQ(data.GetSubsystemTable().Names(), (std::vector<std::string>{"Pan-F", "Cab-C-", "Mount-F"}));
    ASSERT_EQ(data.GetChildCount(), 3);
    EXPECT_EQ(data.GetChild(0), data.GetGClfData());
    const CVmMatFunc* eta = data.GetEtaMatrix(1);
    const CVmVecFunc* density = data.GetModalDensity(1);
    ASSERT_TRUE(eta && density);
    EXPECT_EQ(data.GetChild(1), eta);
    EXPECT_EQ(data.GetChild(2), density);
    // Reduced index -> index in the export's table.
    const int full[] = {0, 2, 3};
    for (int band = 0; band < 2; ++band) {
        EXPECT_EQ(eta->DataIndex(band), kFreqs[band]);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(density->DataValue(band, a), Density(band, full[a]));
            for (int b = 0; b < 3; ++b)
                EXPECT_EQ(eta->DataValue(band, a, b), MatrixValue(band, full[a], full[b])) << a << "," << b;
        }
    }
}

// A short header announcing the largest matrix the reader takes, and no
// values: refused at the end of the file without the announced gigabyte.
TEST_F(HseaModelData, AnnouncedMatrixWithoutValuesFailsSmall)
{
    std::ostringstream text;
    text << "#HSEA\nBANDS\t7\t1\t1024\t1024\nFREQ";
    for (int band = 1; band <= 1024; ++band)
        text << "\t" << band;
    text << "\nSUBSYSTEMS\t362\n";
    for (int i = 0; i < 362; ++i)
        text << "S" << i << "-F\n";
    text << "MATRIX\t362\t362\t1024\nPOINT\t0\t1\n";
    CHSEAModelData data;
    bool read = true;
    const double rise = trelvatest::PeakRiseMiB([&] { read = Read(text.str(), data); });
    EXPECT_FALSE(read);
    EXPECT_LT(rise, 100.0);
    ASSERT_FALSE(services.messages.empty());
    EXPECT_NE(services.messages.back().find("unexpected end of file"), std::string::npos) << services.messages.back();
}

TEST_F(HseaModelData, GlobalClfSectionHoldsTopLevelFunctionsAndGroupsUpToAnEmptyLine)
{
    CHSEAModelData data;
    ASSERT_TRUE(Read("#@\n#\n#\n#\n" + ModelText(FullClfSection()), data));
    const CGClfData* clfs = data.GetGClfData();
    ASSERT_NE(clfs, nullptr);
    EXPECT_EQ(clfs->GetName(), "Global Data");
    EXPECT_EQ(clfs->GetType(), ET_GLOBAL_CLFS);
    // Two top-level functions, then the groups "Mount" (met twice, wave sign
    // dropped), the common group and "Src_L"; nothing after the empty line.
    ASSERT_EQ(clfs->GetChildCount(), 5);
    const auto* top = dynamic_cast<const CVmClfFunc*>(clfs->GetChild(0));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->GetType(), 36);
    EXPECT_EQ(top->GetSubsystem(0), "Pan-F");
    EXPECT_EQ(top->DataValue(1, 0), 0.003);
    EXPECT_EQ(top->DataIndex(1), 630.0);
    const CGClfGroup* mount = clfs->FindGroup(std::string("Mount"), false);
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->GetType(), ET_CLF_GROUP);
    EXPECT_EQ(mount->GetChildCount(), 2);
    EXPECT_EQ(clfs->FindGroup(std::string("Mount-F"), false), mount);
    EXPECT_NE(clfs->FindCommonGroup(), nullptr);
    EXPECT_EQ(clfs->FindGroup(std::string("After the end"), false), nullptr);
    // The mirrored name is tried only when allowed.
    EXPECT_EQ(clfs->FindGroup(std::string("Src_R-F"), false), nullptr);
    ASSERT_NE(clfs->FindGroup(std::string("Src_R-F"), true), nullptr);
    EXPECT_EQ(clfs->FindGroup(std::string("Src_R-F"), true)->GetName(), "Src_L");
    EXPECT_EQ(clfs->FindGroup(nullptr, true), nullptr);
    // A CLF function (empty element name) is never taken for a group.
    EXPECT_EQ(clfs->FindGroup(std::string(""), false), nullptr);
}

TEST_F(HseaModelData, HeaderVariantsAndDamagedFiles)
{
    const std::string body = ModelText("\"G\"\n" + ClfText(kTop));
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"four header lines after #@", "#@x\n#a\n#b\n#c\n" + body, true},
        {"one header line after another #", "# HSEA export\n" + body, true},
        {"CRLF line ends", "#@\r\n#\r\n#\r\n#\r\n", true},
        {"empty first line", "\n" + body, false},
        {"first line without #", "HSEA\n" + body, false},
        {"long header cut short", "#@\n#\n", false},
        {"empty file", "", false},
        {"global CLF name of two quotes", "#\n" + ModelText("\"\"\n" + ClfText(kTop)), true},
        {"global CLF section missing", "#\n" + ModelText(""), false},
        {"empty line instead of the global CLF name", "#\n" + ModelText("\n" + ClfText(kTop)), false},
        {"bad number in the matrix", "#\n" + [&] {
             std::string t = body;
             t.replace(t.find("POINT\t0\t500\n") + 12, 2, "x!");
             return t;
         }(), false},
        {"file cut inside the matrix", "#\n" + body.substr(0, body.find("VECTOR") - 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        if (std::string(c.name) == "CRLF line ends") {
            std::string crlf;
            for (char ch : body) {
                if (ch == '\n')
                    crlf += '\r';
                crlf += ch;
            }
            text += crlf;
        }
        CHSEAModelData data;
        services.messages.clear();
        EXPECT_EQ(Read(text, data), c.ok);
        if (c.ok) {
            EXPECT_EQ(data.GetSubsystemTable().GetCount(), 3);
            ASSERT_NE(data.GetGClfData(), nullptr);
            EXPECT_EQ(data.GetGClfData()->GetChildCount(), 1);
        } else {
            EXPECT_EQ(data.GetChildCount(), 0);
        }
        for (const std::string& m : services.messages)
            EXPECT_LE(m.size(), 256u);
    }
    // A damaged section tells the user where.
    CHSEAModelData data;
    services.messages.clear();
    std::string bad = "#\n" + body;
    bad.replace(bad.find("POINT\t0\t500\n") + 12, 2, "x!");
    EXPECT_FALSE(Read(bad, data));
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].rfind("line ", 0), 0u) << services.messages[0];
    EXPECT_FALSE(CHBXManager::ReadHSEAExport((dir.Path() / "missing.txt").string(), data));
}

TEST_F(HseaModelData, GlobalClfsEnterTheMatrixByGroupWithTheInputCheckAtTopLevel)
{
    CHSEAModelData data;
    ASSERT_TRUE(Read("#\n" + ModelText(FullClfSection()), data));
    CTRELVAProject project(0);
    TAG_SUBSYSTEM mount;
    mount.name = "Mount";
    mount.inputFlag = 1;
    project.AddSubsystem(SUBSYSTEM_PLATE, mount);
    TAG_SUBSYSTEM pan;
    pan.name = "Pan";
    project.AddSubsystem(SUBSYSTEM_PLATE, pan);

    // Reduced table: 0 Pan-F, 1 Cab-C-, 2 Mount-F; densities of the export's
    // entries 0, 2 and 3.
    const int band = 1;
    auto n = [&](int reduced) { return Density(band, reduced == 0 ? 0 : reduced + 1); };
    auto apply = [&](const std::string& group) {
        auto eta = std::make_unique<CVmMatFunc>("", data.GetSubsystemTable(), 1);
        data.ApplyGlobalClfs(*eta, group, band, 0, &project);
        return eta;
    };

    // Group "Other": the top level only (the input Mount-F sends nothing
    // there: its direction becomes the 1e-20 floor) and the common group.
    const auto other = apply("Other");
    EXPECT_DOUBLE_EQ(other->DataValue(0, 2, 0), -kTop.ab[band] * n(0));
    EXPECT_DOUBLE_EQ(other->DataValue(0, 0, 2), -1e-20 * n(2));
    EXPECT_DOUBLE_EQ(other->DataValue(0, 1, 0), -kCommon.ab[band] * n(0));
    EXPECT_DOUBLE_EQ(other->DataValue(0, 0, 1), -kCommon.ba[band] * n(1));
    EXPECT_DOUBLE_EQ(other->DataValue(0, 2, 1), 0.0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(other->DataValue(0, i, i), 0.0);

    // Group "Mount-F" (wave sign dropped for the lookup): the input's own
    // group lets its direction through, and the group's functions add up.
    const auto mountGroup = apply("Mount");
    EXPECT_DOUBLE_EQ(mountGroup->DataValue(0, 0, 2), -(kTop.ba[band] == 0 ? 1e-20 : kTop.ba[band]) * n(2) -
                                                          kMountGroup.ab[band] * n(2));
    EXPECT_DOUBLE_EQ(mountGroup->DataValue(0, 1, 2), -kMountAgain.ab[band] * n(2));
    EXPECT_DOUBLE_EQ(mountGroup->DataValue(0, 2, 1), -kMountAgain.ba[band] * n(1));

    // A matrix of another size is refused.
    CVmSubsystemTable small{"Pan-F"};
    CVmMatFunc wrong("", small, 1);
    EXPECT_THROW(data.ApplyGlobalClfs(wrong, "Other", band, 0, &project), std::invalid_argument);
}

}  // namespace
