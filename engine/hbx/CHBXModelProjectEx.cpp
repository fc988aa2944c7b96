/*
 * These methods wrap the modeller's automation object for one model. Accessors attach named
 * properties to the caller's objects. Every other call packs its arguments by position into
 * CDispParams and invokes a named member, then either returns the scalar or attaches the returned
 * object to the caller's wrapper. Subsystem names come from the "Subsystems" collection by reading
 * Count and then Item(i). When a type filter is set, one extra GetSubsystemType call is made for
 * each name.
 */
#include "engine/hbx/CHBXModelProjectEx.h"

#include "engine/clients/CopyDataFromIDispatch.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CVmCOM_TrimDB.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CVmCavity2Func.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

// A one-argument parameter block holding the text at position 0.
CDispParams TextArg(const std::string& text)
{
    CDispParams params(1);
    params.SetStringArg(0, text);
    return params;
}

}  // namespace

// Each accessor's success is whatever AttachProperty reports for its named property.
bool CHBXModelProjectEx::GetASEAData(CHBXASEAData* data) { return AttachProperty("ASEAData", data); }

bool CHBXModelProjectEx::GetHSEAData(CHBXHSEAData* data) { return AttachProperty("HSEAData", data); }

bool CHBXModelProjectEx::GetTrimDatabase(CVmCOM_TrimDB* trimDB) { return AttachProperty("TrimDatabase", trimDB); }

// The names of the "Subsystems" collection, filtered by type unless the
// filter is 0; raises code 2 with `error` when the model gives none.
std::vector<std::string> CHBXModelProjectEx::ReadSubsystems(long typeFilter, const char* error)
{
    CDispatch items(GetDispatch().GetDispatchProperty("Subsystems"), true);
    if (items.IsNull())
        throw automation::DispatchException(2, error);
    std::vector<std::string> names;
    // Count is read once, so items are fetched by index 0 to Count-1.
    const long count = items.GetLongProperty("Count");
    for (long i = 0; i < count; ++i) {
        CDispParams params(1);
        params.SetLongArg(0, static_cast<std::int32_t>(i));
        std::string name = items.GetStringProperty("Item", &params);
        // A filter of 0 keeps every name without querying its type.
        if (typeFilter == 0 || GetSubsystemType(name) == typeFilter)
            names.push_back(std::move(name));
    }
    return names;
}

long CHBXModelProjectEx::GetSubsystemList(long typeFilter, CVmStringList& list)
{
    // The read happens before the list is cleared, so a thrown error leaves the earlier contents
    // in place.
    std::vector<std::string> names = ReadSubsystems(typeFilter, "HBX_COM:GetSubsystemList");
    list.Clear();
    for (std::string& name : names)
        list.Add(std::move(name));
    return list.GetCount();
}

long CHBXModelProjectEx::GetSubsystemTable(long typeFilter, CVmSubsystemTable* table)
{
    // A null table gives 0 without calling the modeller.
    if (!table)
        return 0;
    std::vector<std::string> names = ReadSubsystems(typeFilter, "HBX_COM:GetSubsystemTable");
    table->Clear();
    for (std::string& name : names)
        table->Add(std::move(name));
    return table->GetCount();
}

long CHBXModelProjectEx::GetSubsystemType(const std::string& name)
{
    CDispParams params = TextArg(name);
    return GetDispatch().CallLongMethod("GetSubsystemType", &params);
}

double CHBXModelProjectEx::GetPlateMass(const std::string& plate)
{
    CDispParams params = TextArg(plate);
    return GetDispatch().CallDoubleMethod("GetPlateMass", &params);
}

double CHBXModelProjectEx::GetPlateArea(const std::string& plate)
{
    CDispParams params = TextArg(plate);
    return GetDispatch().CallDoubleMethod("GetPlateArea", &params);
}

double CHBXModelProjectEx::GetCavityVolume(const std::string& cavity)
{
    CDispParams params = TextArg(cavity);
    return GetDispatch().CallDoubleMethod("GetCavityVolume", &params);
}

double CHBXModelProjectEx::GetCavitySurfaceArea(const std::string& cavity)
{
    CDispParams params = TextArg(cavity);
    return GetDispatch().CallDoubleMethod("GetCavitySurfaceArea", &params);
}

bool CHBXModelProjectEx::Solve(const std::string& inputPower, long mode, bool a, bool b, bool c,
                               CHBXResultData* result)
{
    // The arguments sit at fixed positions 0 to 4 in the order Solve receives them.
    CDispParams params(5);
    params.SetStringArg(0, inputPower);
    params.SetLongArg(1, static_cast<std::int32_t>(mode));
    params.SetBoolArg(2, a);
    params.SetBoolArg(3, b);
    params.SetBoolArg(4, c);
    return AttachResult(GetDispatch().CallDispatchMethod("Solve", &params), result);
}

bool CHBXModelProjectEx::GetResultData(const std::string& inputPower, long mode, CHBXResultData* result)
{
    CDispParams params(2);
    params.SetStringArg(0, inputPower);
    params.SetLongArg(1, static_cast<std::int32_t>(mode));
    return AttachResult(GetDispatch().CallDispatchMethod("GetResultData", &params), result);
}

bool CHBXModelProjectEx::ReadCavity2(const char* member, const std::string& cavityA, const std::string& cavityB,
                                     long mode, CVmCavity2Func& function)
{
    CDispParams params(3);
    params.SetStringArg(0, cavityA);
    params.SetStringArg(1, cavityB);
    params.SetLongArg(2, static_cast<std::int32_t>(mode));
    // A null object or a failed copy gives false. The ordered cavity names are set on the function
    // only after a successful copy.
    CDispatch object(GetDispatch().CallDispatchMethod(member, &params), true);
    if (object.IsNull() || !CopyDataFromIDispatch(function, object))
        return false;
    function.SetCavities(cavityA, cavityB);
    return true;
}

bool CHBXModelProjectEx::GetMassLawCLFData(const std::string& cavityA, const std::string& cavityB, long mode,
                                           CVmCavity2Func& function)
{
    return ReadCavity2("GetMassLawCLFData", cavityA, cavityB, mode, function);
}

bool CHBXModelProjectEx::GetLeakCLFData(const std::string& cavityA, const std::string& cavityB, long mode,
                                        CVmCavity2Func& function)
{
    return ReadCavity2("GetLeakCLFData", cavityA, cavityB, mode, function);
}

bool CHBXModelProjectEx::ReadCavityData(const char* member, const std::string& cavity, short mode,
                                        CVmCOM_VecFunc* data)
{
    // A null output gives false without calling the modeller.
    if (!data)
        return false;
    CDispParams params(2);
    params.SetStringArg(0, cavity);
    params.SetShortArg(1, mode);
    return AttachResult(GetDispatch().CallDispatchMethod(member, &params), data);
}

bool CHBXModelProjectEx::GetCavityACData(const std::string& cavity, short mode, CVmCOM_VecFunc* data)
{
    return ReadCavityData("GetCavityACData", cavity, mode, data);
}

bool CHBXModelProjectEx::GetCavityILData(const std::string& cavity, short mode, CVmCOM_VecFunc* data)
{
    return ReadCavityData("GetCavityILData", cavity, mode, data);
}

bool CHBXModelProjectEx::GetCavityTLData(const std::string& cavity, short a, short b, CVmCOM_VecFunc* data)
{
    if (!data)
        return false;
    // The cavity name goes at position 0, followed by the two short arguments in order.
    CDispParams params(3);
    params.SetStringArg(0, cavity);
    params.SetShortArg(1, a);
    params.SetShortArg(2, b);
    return AttachResult(GetDispatch().CallDispatchMethod("GetCavityTLData", &params), data);
}

long CHBXModelProjectEx::GetChildId(long index)
{
    CDispParams params(1);
    params.SetLongArg(0, static_cast<std::int32_t>(index));
    CDispatch child(GetDispatch().GetDispatchProperty("Child", &params), true);
    // 0 is returned when the modeller gives no child at that index.
    return child.IsNull() ? 0 : child.GetLongProperty("ID");
}

bool CHBXModelProjectEx::RemoveChild(long index)
{
    CDispParams params(2);
    params.SetLongArg(0, static_cast<std::int32_t>(index));
    // The second argument of Remove is always passed as true.
    params.SetBoolArg(1, 1);
    return GetDispatch().CallBoolMethod("Remove", &params);
}
