#include "engine/hbx/CVmCOM_TrimDB.h"

#include "platform/elements/CVmSubsystemTable.h"

namespace {

CDispParams LongArg(long value)
{
    CDispParams params(1);
    params.SetLongArg(0, static_cast<std::int32_t>(value));
    return params;
}

}  // namespace

long CVmCOM_Leak::GetType() { return GetDispatch().GetLongProperty("Type"); }
std::string CVmCOM_Leak::GetName() { return GetDispatch().GetStringProperty("Name"); }
double CVmCOM_Leak::GetLength() { return GetDispatch().GetDoubleProperty("Length"); }
double CVmCOM_Leak::GetDepth() { return GetDispatch().GetDoubleProperty("Depth"); }
double CVmCOM_Leak::GetWidth() { return GetDispatch().GetDoubleProperty("Width"); }
double CVmCOM_Leak::GetFlowResistance() { return GetDispatch().GetDoubleProperty("FlowResistance"); }
bool CVmCOM_Leak::IsWidthFreqFunc() { return GetDispatch().GetBoolProperty("IsWidthFreqFunc"); }

double CVmCOM_Leak::GetWidthAt(long band)
{
    CDispParams params = LongArg(band);
    return GetDispatch().CallDoubleMethod("GetWidth", &params);
}

long CVmCOM_Trims::GetLeakCount() { return GetDispatch().GetLongProperty("LeakCount"); }

bool CVmCOM_Trims::GetLeak(long index, CVmCOM_Leak* leak)
{
    if (!leak)
        return false;
    CDispParams params = LongArg(index);
    return AttachResult(GetDispatch().GetDispatchProperty("Leak", &params), leak);
}

bool CVmCOM_TrimDB::GetTrims(const std::string& trimName, CVmCOM_Trims* trims)
{
    if (!trims)
        return false;
    CDispParams params(1);
    params.SetStringArg(0, trimName);
    return AttachResult(GetDispatch().GetDispatchProperty("Trims", &params), trims);
}

long CVmCOM_TrimDB::GetPartsGroupCount() { return GetDispatch().GetLongProperty("PartsGroupCount"); }

std::string CVmCOM_TrimDB::GetPartsGroupNo(long group)
{
    CDispParams params = LongArg(group);
    return GetDispatch().GetStringProperty("PartsGroupNo", &params);
}

std::string CVmCOM_TrimDB::GetPartsGroupName(long group)
{
    CDispParams params = LongArg(group);
    return GetDispatch().GetStringProperty("PartsGroupName", &params);
}

long CVmCOM_TrimDB::GetPartsGroupPlateList(long group, CVmSubsystemTable& table)
{
    CDispParams params = LongArg(group);
    return hbx::ReadNameCollection(GetDispatch().GetDispatchProperty("PartsGroupPlateList", &params), table);
}

long CVmCOM_TrimDB::GetPartsGroupFrontCavityList(long group, CVmSubsystemTable& table)
{
    CDispParams params = LongArg(group);
    return hbx::ReadNameCollection(GetDispatch().GetDispatchProperty("PartsGroupFrontCavityList", &params), table);
}

namespace hbx {

long ReadNameCollection(automation::IDispatch* collection, CVmSubsystemTable& table)
{
    CDispatch items(collection, true);
    if (items.IsNull())
        return 0;
    table.Clear();
    const long count = items.GetLongProperty("Count");
    for (long i = 0; i < count; ++i) {
        CDispParams params = LongArg(i);
        table.Add(items.GetStringProperty("Item", &params));
    }
    return table.GetCount();
}

}  // namespace hbx
