#include <gtest/gtest.h>

#include "engine/clients/CVmCOM_Data.h"
#include "engine/clients/CVmCOM_FuncElement.h"
#include "engine/clients/CopyDataFromIDispatch.h"
#include "platform/automation/DispatchObject.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

using namespace automation;

namespace {

// A function object as the SEA modeller serves it: `columns` named columns
// (or a rows x columns matrix) over three bands.
class FakeFunction : public DispatchObject {
public:
    FakeFunction(std::vector<std::string> rows, std::vector<std::string> columns)
        : rows_(std::move(rows)), columns_(std::move(columns)) {
        const std::size_t width = (rows_.empty() ? 1 : rows_.size()) * columns_.size();
        for (std::size_t i = 0; i < xs_.size() * width; ++i) values_.push_back(0.5 * static_cast<double>(i));
        Table()
            .Property("DataCount", 1, {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<int>(xs_.size())); })
            .Property("DataIndexes", 2, {}, VT_VARIANT, [this](const Args&) { return Variant::Array(xs_); })
            .Property("ColumnCount", 3, {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<int>(columns_.size())); })
            .Property("ColumnName", 4, {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(columns_.at(static_cast<std::size_t>(a[0].i4()))); })
            .Property("RowCount", 5, {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<int>(rows_.size())); })
            .Property("RowName", 6, {VT_I4}, VT_BSTR, [this](const Args& a) { return Variant::String(rows_.at(static_cast<std::size_t>(a[0].i4()))); })
            .Property("Values", 7, {}, VT_VARIANT,
                      [this](const Args&) {
                          const auto w = static_cast<std::uint32_t>(columns_.size());
                          DoubleArray a{{{0, w}, {0, static_cast<std::uint32_t>(xs_.size())}}, values_};
                          if (damaged) a.values.pop_back();
                          return Variant::Array(std::move(a));
                      })
            .Property("BandValues", 8, {VT_I4}, VT_VARIANT,
                      [this](const Args& a) {
                          const auto r = static_cast<std::uint32_t>(rows_.size());
                          const auto c = static_cast<std::uint32_t>(columns_.size());
                          const auto begin = values_.begin() + a[0].i4() * static_cast<long>(r * c);
                          DoubleArray m{{{0, c}, {0, r}}, {begin, begin + r * c}};
                          if (damaged) m.values.pop_back();
                          return Variant::Array(std::move(m));
                      })
            .Method("SetValue", 9, {VT_I4, VT_I4, VT_R8}, VT_BOOL,
                    [this](const Args& a) {
                        written.push_back({a[0].i4(), a[1].i4(), a[2].r8()});
                        return Variant::Bool(true);
                    })
            .Property("Value", 10, {VT_I4, VT_I4}, VT_R8, [this](const Args& a) {
                return Variant::R8(values_.at(static_cast<std::size_t>(a[0].i4()) * columns_.size() +
                                              static_cast<std::size_t>(a[1].i4())));
            });
    }
    struct Write {
        int band, column;
        double value;
    };
    std::vector<Write> written;
    std::vector<double> xs_{100, 125, 160};
    // Arrays handed over in this process with fewer values than their bounds.
    bool damaged = false;

private:
    std::vector<std::string> rows_, columns_;
    std::vector<double> values_;
};

CDispatch Hold(const DispatchRef& object) { return CDispatch(DispatchRef(object).Detach(), true); }

TEST(Readers, VectorFunctionIsCopiedWithNamesAxisAndValues) {
    const DispatchRef object = MakeDispatch<FakeFunction>(std::vector<std::string>{}, std::vector<std::string>{"dash", "floor"});
    CVmVecFunc f;
    ASSERT_TRUE(CopyDataFromIDispatch(f, Hold(object)));
    EXPECT_EQ(f.GetDataCount(), 3);
    EXPECT_EQ(f.GetSubsystem(1), "floor");
    EXPECT_EQ(f.DataIndex(2), 160);
    EXPECT_EQ(f.DataValue(1, 0), 1.0);  // band 1, column 0: the third value
    EXPECT_EQ(f.DataValue(2, 1), 2.5);
}

TEST(Readers, MatrixFunctionIsReadBandByBandRowMajor) {
    const DispatchRef object = MakeDispatch<FakeFunction>(std::vector<std::string>{"a-", "b-"},
                                                          std::vector<std::string>{"a-", "b-", "p-F"});
    CVmMatFunc m;
    ASSERT_TRUE(CopyDataFromIDispatch(m, Hold(object)));
    EXPECT_EQ(m.GetRowCount(), 2);
    EXPECT_EQ(m.GetColumnIndex("p-F"), 2);
    EXPECT_EQ(m.DataValue(1, 1, 2), 0.5 * (6 + 3 + 2));
}

TEST(Readers, ScalarFunctionNeedsExactlyOneColumn) {
    CVmFunc f("spl", 0);
    EXPECT_TRUE(CopyDataFromIDispatch(f, Hold(MakeDispatch<FakeFunction>(std::vector<std::string>{}, std::vector<std::string>{"spl"}))));
    EXPECT_EQ(f.DataValue(2), 1.0);
    CVmFunc untouched("spl", 0);
    EXPECT_FALSE(CopyDataFromIDispatch(untouched, Hold(MakeDispatch<FakeFunction>(std::vector<std::string>{}, std::vector<std::string>{"a", "b"}))));
    EXPECT_EQ(untouched.GetDataCount(), 0);
    EXPECT_FALSE(CopyDataFromIDispatch(untouched, CDispatch()));
}

TEST(Readers, ArraysShorterThanTheirBoundsAreNotRead) {
    const DispatchRef vector = MakeDispatch<FakeFunction>(std::vector<std::string>{}, std::vector<std::string>{"a", "b"});
    static_cast<FakeFunction*>(vector.get())->damaged = true;
    CVmVecFunc f;
    EXPECT_FALSE(CopyDataFromIDispatch(f, Hold(vector)));
    EXPECT_EQ(f.GetDataCount(), 0) << "left as it was";
    const DispatchRef matrix = MakeDispatch<FakeFunction>(std::vector<std::string>{"a-"}, std::vector<std::string>{"a-", "b-"});
    static_cast<FakeFunction*>(matrix.get())->damaged = true;
    CVmMatFunc m;
    EXPECT_FALSE(CopyDataFromIDispatch(m, Hold(matrix)));
    EXPECT_EQ(m.GetDataCount(), 0);
}

TEST(Readers, WritesAndSingleValuesGoToTheServer) {
    const DispatchRef object = MakeDispatch<FakeFunction>(std::vector<std::string>{}, std::vector<std::string>{"x", "y"});
    CVmCOM_ClfFunc clf;
    clf.SetDispatch(Hold(object));
    EXPECT_EQ(clf.GetValue(1, 1), 1.5);
    EXPECT_TRUE(clf.SetValue(2, 0, 0.125));
    const auto& written = static_cast<FakeFunction*>(object.get())->written;
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].band, 2);
    EXPECT_EQ(written[0].value, 0.125);
    std::vector<double> band;
    EXPECT_FALSE(clf.GetBandValues(0, band)) << "a two-dimensional answer is not a band of a vector";
}

TEST(Readers, EmptyHolderRaisesNullDispatch) {
    CVmCOM_Data data;
    try {
        (void)data.GetFreqCount();
        ADD_FAILURE();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 2);
        EXPECT_EQ(e.description, "VM_COM:Null Dispatch");
    }
    CVmCOM_MElement element;
    EXPECT_FALSE(element.GetChild(0, nullptr)) << "no holder: false before anything is sent";
}

}  // namespace
