#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ElementFixtures.h"
#include "platform/elements/CVmStdDataList.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

TEST(Functions, ValuesArePointMajorAndAddressedByBandAndColumn)
{
    CVmUnfixVecFunc f("TL", CVmSubsystemTable{"a", "b", "c"}, 2, nullptr, 99);
    EXPECT_EQ(f.GetDataCount(), 2);
    EXPECT_EQ(f.GetValueCount(), 3);
    f.DataValue(1, 2) = 5.0;
    f.GetDataPointer(0)[1] = 7.0;
    EXPECT_EQ(f.GetValues(), (std::vector<double>{0, 7, 0, 0, 0, 5}));
    EXPECT_EQ(f.GetIndex("b"), 1);
    EXPECT_EQ(f.GetIndex("B"), -1);
    f.DataValue(1, 0) = 1.5;
    EXPECT_DOUBLE_EQ(f.GetTotal(1), 6.5);
    f.SetDataIndexes({125.0, 160.0, 999.0});  // extra x values are ignored
    EXPECT_EQ(f.DataIndex(1), 160.0);
    f.Empty();
    EXPECT_EQ(f.GetTotal(1), 0.0);
    EXPECT_EQ(f.DataIndex(1), 160.0);  // the frequencies stay
    f.SetAllValues(308.0);
    EXPECT_EQ(f.DataValue(0, 0), 308.0);

    CVmMatFunc m("eta", CVmSubsystemTable{"r0", "r1"}, CVmSubsystemTable{"c0", "c1", "c2"}, 2, nullptr, 2);
    m.DataValue(1, 1, 2) = 9.0;
    EXPECT_EQ(m.GetDataPointer(1)[1 * 3 + 2], 9.0);
    EXPECT_EQ(m.GetColumnIndex("c2"), 2);
    EXPECT_EQ(m.GetRowIndex("c2"), -1);

    CVmClfFunc clf("", "Roof-F", "Cabin-", 4);
    EXPECT_EQ(clf.GetSubsystem(0), "Roof-F");
    EXPECT_EQ(clf.GetSubsystem(1), "Cabin-");
    EXPECT_EQ(clf.GetValueCount(), 2);
}

TEST(Functions, OutOfRangeAccessThrows)
{
    CVmFunc f("f", 3);
    CVmVecFunc v("v", CVmSubsystemTable{"a", "b"}, 3);
    CVmMatFunc m("m", CVmSubsystemTable{"a", "b"}, 3);
    CVmCavity2Func pair("p", "A", "B", CVmSubsystemTable{"x"}, 1);
    CVmData data("d", nullptr, 48, 1, 125, 500);
    CVmSubsystemTable table{"a"};
    CVmStringList strings{"s"};
    CVmStdDataList settings;
    CMElement element;

    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"scalar point -1", [&] { f.DataValue(-1); }},
        {"scalar point 3", [&] { f.DataValue(3); }},
        {"x value", [&] { f.DataIndex(3); }},
        {"vector column", [&] { v.DataValue(0, 2); }},
        {"vector point", [&] { v.DataValue(3, 0); }},
        {"data pointer", [&] { v.GetDataPointer(3); }},
        {"column name", [&] { v.GetSubsystem(2); }},
        {"matrix row", [&] { m.DataValue(0, 2, 0); }},
        {"matrix column", [&] { m.DataValue(0, 0, -1); }},
        {"matrix point", [&] { m.DataValue(3, 0, 0); }},
        {"cavity", [&] { pair.GetCavity(2); }},
        {"band", [&] { data.GetFrequency(4); }},
        {"table", [&] { table.At(1); }},
        {"table delete", [&] { table.Delete(1); }},
        {"string list", [&] { strings.At(1); }},
        {"settings", [&] { settings.GetAt(0); }},
        {"child", [&] { element.GetChild(0); }},
    };
    for (const auto& [what, access] : cases)
        EXPECT_THROW(access(), std::out_of_range) << what;
}

TEST(Functions, WorkersMayWriteDifferentPointsAtOnce)
{
    // Band workers each own a point of the shared result functions.
    CVmVecFunc spl("SPL", CVmSubsystemTable{"a", "b", "c", "d"}, 16);
    std::vector<std::thread> workers;
    for (int band = 0; band < 16; ++band) {
        workers.emplace_back([&spl, band] {
            for (int round = 0; round < 1000; ++round) {
                for (int c = 0; c < 4; ++c)
                    spl.DataValue(band, c) = band * 10.0 + c + (round == 999 ? 0.0 : 0.5);
            }
        });
    }
    for (auto& w : workers)
        w.join();
    for (int band = 0; band < 16; ++band)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(spl.DataValue(band, c), band * 10.0 + c);
}

TEST(CVmData, BandsComeFromTheDomainAndFunctionsFromTheChildren)
{
    CVmData data("HSEA Model Data", nullptr, 48, 3, 100, 1000);
    EXPECT_EQ(data.GetBandCount(), 11);
    EXPECT_EQ(data.GetFrequency(10), 1000.0);
    EXPECT_EQ(data.GetEtaMatrix(0), nullptr);
    data.AddChild(std::make_unique<CVmMatFunc>("other", CVmSubsystemTable{"a"}, 11, nullptr, 7));
    auto* eta = data.AddChild(std::make_unique<CVmMatFunc>("", CVmSubsystemTable{"a"}, 11, nullptr, 2));
    auto* n = data.AddChild(std::make_unique<CVmVecFunc>("", CVmSubsystemTable{"a"}, 11, nullptr, 4));
    EXPECT_EQ(data.GetEtaMatrix(0), eta);
    EXPECT_EQ(data.GetModalDensity(0), n);
    EXPECT_EQ(data.GetModalDensity(1), n);
}

TEST(Tables, SubsystemTableAndStringList)
{
    CVmSubsystemTable t;
    EXPECT_EQ(t.Add("Roof-F"), 0);
    EXPECT_EQ(t.Add("Cabin-"), 1);
    t.Append(t);
    EXPECT_EQ(t.GetCount(), 4);
    EXPECT_EQ(t.GetIndex("Cabin-"), 1);  // the first of equal names
    t.Delete(0);
    EXPECT_EQ(t.At(0), "Cabin-");
    EXPECT_EQ(t.GetIndex("Nothing"), -1);

    CVmStringList s{"a.pwr", "b.pwr"};
    s.SetCount(3);
    EXPECT_EQ(s[1], "b.pwr");
    EXPECT_EQ(s[2], "");
    s.SetCount(1);
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s[0], "a.pwr");
    EXPECT_THROW(s.SetCount(-1), std::invalid_argument);
}

TEST(StdDataList, LooksUpItemsByIdInListOrder)
{
    CVmStdDataList list;
    list.Add(std::make_unique<CVmStdUIntData>(257, 10u));
    list.Add(std::make_unique<CVmStdIntData>(263, 4));
    list.Add(std::make_unique<CVmStdStringData>(258, "Cabin"));
    list.Add(std::make_unique<CVmStdIntData>(263, 1));

    EXPECT_EQ(list.GetDataAs<CVmStdUIntData>(257)->GetValue(), 10u);
    EXPECT_EQ(list.GetDataAs<CVmStdIntData>(257), nullptr);  // another kind
    EXPECT_EQ(list.GetDataAs<CVmStdIntData>(263, 1)->GetValue(), 1);
    EXPECT_EQ(list.GetData(263, 2), nullptr);
    EXPECT_EQ(list.GetData(999), nullptr);
    std::vector<CVmStdData*> targets;
    EXPECT_EQ(list.GetDataList(263, targets), 2);
    EXPECT_EQ(static_cast<CVmStdIntData*>(targets[0])->GetValue(), 4);

    CVmStdDataList copy = list;  // deep
    copy.GetDataAs<CVmStdStringData>(258)->SetValue("Trunk");
    EXPECT_EQ(list.GetDataAs<CVmStdStringData>(258)->GetValue(), "Cabin");

    EXPECT_EQ(list.DeleteData(263), 2);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_TRUE(list.Delete(list.GetData(257)));
    EXPECT_FALSE(list.Delete(copy.GetData(257)));
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 4);
}

}  // namespace
