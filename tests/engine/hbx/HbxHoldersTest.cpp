// The typed holders of the modeller's objects on a scripted object: an empty
// holder, collections that are missing or empty, arrays of the wrong shape,
// and the exact arguments sent.

#include <gtest/gtest.h>

#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CVmCOM_TrimDB.h"
#include "platform/automation/DispatchObject.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

using namespace automation;

class Collection : public DispatchObject {
public:
    explicit Collection(std::vector<std::string> items) : items_(std::move(items))
    {
        Table()
            .Property("Count", 1, {}, VT_I4, [this](const Args&) { return Variant::I4(static_cast<int>(items_.size())); })
            .Property("Item", 2, {VT_I4}, VT_BSTR,
                      [this](const Args& a) { return Variant::String(items_.at(static_cast<std::size_t>(a[0].i4()))); });
    }

private:
    std::vector<std::string> items_;
};

// One object answering the members the holders send, scripted per test.
class Scripted : public DispatchObject {
public:
    Scripted()
    {
        Table()
            .Method("GetTDlfArray", 1, {VT_BSTR}, VT_VARIANT, [this](const Args&) { return array; })
            .Property("PartsGroupPlateList", 2, {VT_I4}, VT_DISPATCH,
                      [this](const Args& a) {
                          return Variant::Dispatch(a[0].i4() == 0 ? DispatchRef() : MakeDispatch<Collection>(plates));
                      })
            .Property("Subsystems", 3, {}, VT_DISPATCH,
                      [this](const Args&) {
                          return Variant::Dispatch(subsystems.empty() ? DispatchRef() : MakeDispatch<Collection>(subsystems));
                      })
            .Method("GetSubsystemType", 4, {VT_BSTR}, VT_I4,
                    [this](const Args& a) {
                        typeAsked.push_back(a[0].str());
                        return Variant::I4(a[0].str().back() == '-' ? 2 : 1);
                    })
            .Method("GetClfData", 5, {VT_BSTR, VT_BSTR, VT_BSTR}, VT_DISPATCH,
                    [this](const Args& a) {
                        clfArgs = a.size() - (a.size() == 3 && a[2].IsMissing() ? 1 : 0);
                        return Variant::Dispatch(DispatchRef());
                    },
                    1);
    }
    Variant array;
    std::vector<std::string> plates, subsystems, typeAsked;
    std::size_t clfArgs = 0;
};

template <class Holder>
Holder Attach(const DispatchRef& object)
{
    Holder holder;
    holder.SetDispatch(CDispatch(DispatchRef(object.get()).Detach(), true));
    return holder;
}

TEST(HbxHolders, AnEmptyHolderRaisesNullDispatch)
{
    CHBXModelProjectEx model;
    try {
        model.GetPlateArea("x");
        FAIL();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 2);
        EXPECT_EQ(e.description, "VM_COM:Null Dispatch");
    }
    CVmCOM_Leak leak;
    EXPECT_THROW(leak.GetWidth(), DispatchException);
    // A member that returns an object into no holder sends nothing.
    CVmCOM_TrimDB trimDB;
    EXPECT_FALSE(trimDB.GetTrims("x", nullptr));
}

TEST(HbxHolders, DampingArrayMustBeOneDimensionalDoubles)
{
    DispatchRef object = MakeDispatch<Scripted>();
    auto* script = static_cast<Scripted*>(object.get());
    auto data = Attach<CHBXHSEAData>(object);
    std::vector<double> out{42.0};
    DoubleArray twoD;
    twoD.bounds = {{0, 2}, {0, 1}};
    twoD.values = {1, 2};
    for (const Variant& wrong : {Variant::Array(twoD), Variant::R8(3.0), Variant()}) {
        script->array = wrong;
        EXPECT_FALSE(data.GetTDlfArray("Floor-F", out));
        EXPECT_EQ(out, std::vector<double>{42.0});
    }
    DoubleArray shifted;
    shifted.bounds = {{1, 3}};
    shifted.values = {0.1, 0.2, 0.3};
    script->array = Variant::Array(shifted);
    EXPECT_TRUE(data.GetTDlfArray("Floor-F", out));
    EXPECT_EQ(out, (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(HbxHolders, CollectionsMissingOrEmpty)
{
    DispatchRef object = MakeDispatch<Scripted>();
    auto* script = static_cast<Scripted*>(object.get());
    auto trimDB = Attach<CVmCOM_TrimDB>(object);
    CVmSubsystemTable table{"kept"};
    // No collection: 0 and the table untouched; an empty one empties it.
    EXPECT_EQ(trimDB.GetPartsGroupPlateList(0, table), 0);
    EXPECT_EQ(table.Names(), std::vector<std::string>{"kept"});
    EXPECT_EQ(trimDB.GetPartsGroupPlateList(1, table), 0);
    EXPECT_EQ(table.GetCount(), 0);
    script->plates = {"A", "B"};
    EXPECT_EQ(trimDB.GetPartsGroupPlateList(1, table), 2);
    EXPECT_EQ(table.Names(), (std::vector<std::string>{"A", "B"}));

    auto model = Attach<CHBXModelProjectEx>(object);
    CVmStringList list;
    try {
        model.GetSubsystemList(0, list);
        FAIL();
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.wCode, 2);
        EXPECT_EQ(e.description, "HBX_COM:GetSubsystemList");
    }
    EXPECT_EQ(model.GetSubsystemTable(0, nullptr), 0);
    script->subsystems = {"Floor", "Cab-C-", "Roof"};
    EXPECT_EQ(model.GetSubsystemList(0, list), 3);
    EXPECT_TRUE(script->typeAsked.empty());
    EXPECT_EQ(model.GetSubsystemTable(2, &table), 1);
    EXPECT_EQ(table.Names(), std::vector<std::string>{"Cab-C-"});
    EXPECT_EQ(script->typeAsked.size(), 3u);
}

TEST(HbxHolders, GlobalClfWithoutAThirdNameSendsTwoArguments)
{
    DispatchRef object = MakeDispatch<Scripted>();
    auto* script = static_cast<Scripted*>(object.get());
    auto clfs = Attach<CHBXGClfData>(object);
    CVmCOM_ClfFunc clf;
    EXPECT_FALSE(clfs.GetClfData("a-F", "b-F", &clf));
    EXPECT_EQ(script->clfArgs, 2u);
    const std::string third = "a";
    EXPECT_FALSE(clfs.GetClfData("a-F", "b-F", &clf, &third));
    EXPECT_EQ(script->clfArgs, 3u);
}

}  // namespace
