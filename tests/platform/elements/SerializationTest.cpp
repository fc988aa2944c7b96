#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ElementFixtures.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmStdDataList.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class ElementArchive : public ::testing::Test {
protected:
    void SetUp() override { RegisterElementClasses(); }

    static Bytes Write(const CMElement& root)
    {
        archive::Archive out;
        out.WriteObject(&root);
        return out.TakeBuffer();
    }
    static std::unique_ptr<CMElement> Read(const Bytes& bytes)
    {
        archive::Archive in(bytes);
        auto element = in.ReadObjectAs<CMElement>();
        EXPECT_EQ(in.BytesLeft(), 0u);
        return element;
    }
};

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

TEST_F(ElementArchive, EveryClassRoundTripsBitExact)
{
    const auto tree = fixtures::MakeTree();
    const Bytes bytes = Write(*tree);
    const auto read = Read(bytes);
    ASSERT_TRUE(read);

    const auto a = tree->Find<CMElement>();
    const auto b = read->Find<CMElement>();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(std::string(a[i]->ClassName()) + " " + a[i]->GetName());
        EXPECT_EQ(b[i]->ClassName(), a[i]->ClassName());
        EXPECT_EQ(b[i]->GetName(), a[i]->GetName());
        EXPECT_EQ(b[i]->GetType(), a[i]->GetType());
        EXPECT_EQ(b[i]->GetChildCount(), a[i]->GetChildCount());
        if (b[i] != read.get()) {
            EXPECT_EQ(b[i]->GetParent()->GetName(), a[i]->GetParent()->GetName());
        }
        if (auto* fa = dynamic_cast<CVmFuncElement*>(a[i])) {
            auto* fb = dynamic_cast<CVmFuncElement*>(b[i]);
            EXPECT_TRUE(SameBits(fa->GetValues(), fb->GetValues()));
            EXPECT_TRUE(SameBits(fa->GetDataIndexes(), fb->GetDataIndexes()));
        }
        if (auto* va = dynamic_cast<CVmVecFunc*>(a[i])) {
            EXPECT_EQ(dynamic_cast<CVmVecFunc*>(b[i])->GetSubsystemTable(), va->GetSubsystemTable());
        }
    }
    auto* pair = static_cast<CVmCavity2Func*>(read->FindOneChild("pair"));
    EXPECT_EQ(pair->GetCavity(0), "Cabin");
    EXPECT_EQ(pair->GetCavity(1), "Trunk");
    auto* data = static_cast<CVmData*>(read->FindOneChild("HSEA"));
    EXPECT_EQ(data->GetDomainType(), 3);
    EXPECT_EQ(data->GetFrequencies(), (std::vector<double>{100, 125, 160}));
    EXPECT_EQ(data->GetSubsystemTable().At(0), "Roof-F");
    EXPECT_EQ(data->GetEtaMatrix(0)->GetColumnTable().At(1), "Cabin-");

    // writing what was read gives the same bytes
    EXPECT_EQ(Write(*read), bytes);
}

TEST_F(ElementArchive, ScalarFunctionBytesAreFixed)
{
    // The project file holds these bytes: a change of form needs a new
    // version byte, not a silent edit.
    CVmFunc f("f", 1, nullptr, 98);
    f.DataIndex(0) = 125.0;
    f.DataValue(0) = 1.5;
    const Bytes expected = {
        0xff, 0xff, 0x01, 0x00, 0x07, 0x00, 'C', 'V', 'm', 'F', 'u', 'n', 'c',  // new class, schema 1
        0x01,                                                                    // CVmFunc version
        0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,                    // function: version, 1 point, 1 value
        0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x5f, 0x40,                          // x = 125.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf8, 0x3f,                          // value = 1.5
        0x01, 0x62, 0x00, 0x00, 0x00, 0x01, 'f', 0x00, 0x00, 0x00, 0x00,        // element: version, type 98, "f", no children
    };
    EXPECT_EQ(Write(f), expected);
}

TEST_F(ElementArchive, ReshapedFunctionsReadBackAsWritten)
{
    // A CLF function refilled from other data with three columns, an empty
    // function and an element with no name must all read back.
    CMElement root("", nullptr, -1);
    auto* clf = root.AddChild(std::make_unique<CVmClfFunc>("clf", "a", "b", 2));
    clf->Reset(CVmSubsystemTable{"x", "y", "z"}, 1);
    clf->DataValue(0, 2) = 0.5;
    root.AddChild(std::make_unique<CVmVecFunc>("empty", CVmSubsystemTable{}, 0));
    root.AddChild(std::make_unique<CVmMatFunc>("none", CVmSubsystemTable{"a"}, CVmSubsystemTable{}, 3));
    const Bytes bytes = Write(root);
    const auto read = Read(bytes);
    ASSERT_EQ(read->GetChildCount(), 3);
    auto* clf2 = dynamic_cast<CVmClfFunc*>(read->GetChild(0));
    ASSERT_TRUE(clf2);
    EXPECT_EQ(clf2->GetSubsystemCount(), 3);
    EXPECT_EQ(clf2->DataValue(0, 2), 0.5);
    EXPECT_EQ(static_cast<CVmMatFunc*>(read->GetChild(2))->GetDataCount(), 3);
    EXPECT_EQ(Write(*read), bytes);
}

TEST_F(ElementArchive, TablesListsAndSettingsRoundTrip)
{
    CVmSubsystemTable table{"Roof-F", "", std::string(300, 'x')};
    CVmStringList strings{"C:\\models\\car.pwr", "データ"};
    CVmStdDataList settings;
    settings.Add(std::make_unique<CVmStdUIntData>(257, 4000000000u));
    settings.Add(std::make_unique<CVmStdIntData>(263, -1));
    settings.Add(std::make_unique<CVmStdStringData>(258, "Cabin"));

    archive::Archive out;
    table.Serialize(out);
    strings.Serialize(out);
    settings.Serialize(out);
    const Bytes bytes = out.TakeBuffer();

    archive::Archive in(bytes);
    CVmSubsystemTable table2{"stale"};
    CVmStringList strings2;
    CVmStdDataList settings2;
    table2.Serialize(in);
    strings2.Serialize(in);
    settings2.Serialize(in);
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_EQ(table2, table);
    EXPECT_EQ(strings2, strings);
    ASSERT_EQ(settings2.GetCount(), 3);
    EXPECT_EQ(settings2.GetDataAs<CVmStdUIntData>(257)->GetValue(), 4000000000u);
    EXPECT_EQ(settings2.GetDataAs<CVmStdIntData>(263)->GetValue(), -1);
    EXPECT_EQ(settings2.GetDataAs<CVmStdStringData>(258)->GetValue(), "Cabin");
}

// Every damaged form must end in the archive's error: never a crash, a hang
// or an allocation the input cannot back (the sanitizer run checks the last).
void ExpectCleanFailureOrSuccess(const Bytes& bytes, const std::string& what)
{
    try {
        archive::Archive in(bytes);
        (void)in.ReadObjectAs<CMElement>();
    } catch (const archive::ArchiveError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": " << e.what();
    }
}

TEST_F(ElementArchive, TruncatedInputFailsCleanlyAtEveryLength)
{
    const Bytes bytes = Write(*fixtures::MakeTree());
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        archive::Archive in(cut);
        EXPECT_THROW((void)in.ReadObjectAs<CMElement>(), archive::ArchiveError) << "cut at " << n;
    }
}

TEST_F(ElementArchive, PatchedCountsFailCleanly)
{
    const Bytes bytes = Write(*fixtures::MakeTree());
    const std::uint8_t patches[][4] = {{0xff, 0xff, 0xff, 0x7f}, {0xff, 0xff, 0xff, 0xff}, {0x00, 0x00, 0x10, 0x00}};
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        for (const auto& patch : patches) {
            Bytes damaged = bytes;
            std::memcpy(damaged.data() + at, patch, 4);
            ExpectCleanFailureOrSuccess(damaged, "patch at " + std::to_string(at));
        }
    }
}

TEST_F(ElementArchive, DataOfANewerVersionIsRefused)
{
    CVmFunc f("f", 2);
    Bytes bytes = Write(f);
    // the object's data start with CVmFunc's version byte, after the class tag
    // (FFFF, schema, name length, name)
    const std::size_t versionAt = 2 + 2 + 2 + std::strlen(CVmFunc::kClassName);
    ASSERT_EQ(bytes[versionAt], 1);
    bytes[versionAt] = 2;
    archive::Archive in(bytes);
    try {
        (void)in.ReadObjectAs<CMElement>();
        FAIL() << "a newer version was read";
    } catch (const archive::ArchiveError& e) {
        EXPECT_EQ(e.Kind(), archive::ErrorKind::BadData);
        EXPECT_NE(std::string(e.what()).find("written by a newer version"), std::string::npos) << e.what();
        EXPECT_EQ(e.Offset(), versionAt);
    }
}

TEST_F(ElementArchive, ValuesPerPointMustFitTheTable)
{
    // A vector function whose stored width disagrees with its table would
    // index past its values: refused.
    CVmVecFunc v("v", CVmSubsystemTable{"a", "b"}, 1);
    Bytes bytes = Write(v);
    const std::size_t tableCountAt = 2 + 2 + 2 + std::strlen(CVmVecFunc::kClassName) + 1 + 1;
    ASSERT_EQ(bytes[tableCountAt], 2);
    bytes[tableCountAt] = 1;
    Bytes shorter = bytes;
    // drop the second name ("b": length byte and one character)
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(tableCountAt + 4 + 2),
                  shorter.begin() + static_cast<std::ptrdiff_t>(tableCountAt + 4 + 4));
    archive::Archive in(shorter);
    EXPECT_THROW((void)in.ReadObjectAs<CMElement>(), archive::ArchiveError);
}

}  // namespace
