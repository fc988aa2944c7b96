#include "engine/hbx/CHBXSEAData.h"

#include "engine/clients/CopyDataFromIDispatch.h"
#include "engine/hbx/CVmCOM_TrimDB.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

CDispParams TextArg(const std::string& text)
{
    CDispParams params(1);
    params.SetStringArg(0, text);
    return params;
}

}  // namespace

bool CHBXGClfData::GetClfData(const std::string& from, const std::string& to, CVmCOM_ClfFunc* clf,
                              const std::string* third)
{
    if (!clf)
        return false;
    CDispParams params(third ? 3 : 2);
    params.SetStringArg(0, from);
    params.SetStringArg(1, to);
    if (third)
        params.SetStringArg(2, *third);
    return AttachResult(GetDispatch().CallDispatchMethod("GetClfData", &params), clf);
}

bool CHBXSEAData::ReadDoubleArray(const char* member, const std::string& name, std::vector<double>& out)
{
    CDispParams params = TextArg(name);
    const automation::Variant v = GetDispatch().CallVariantMethod(member, &params);
    if (v.vt() != automation::VT_ARRAY_R8 || v.array().bounds.size() != 1)
        return false;
    out.clear();
    out.insert(out.end(), v.array().values.begin(), v.array().values.end());
    return true;
}

bool CHBXSEAData::GetTDlfArray(const std::string& name, std::vector<double>& out)
{
    return ReadDoubleArray("GetTDlfArray", name, out);
}

bool CHBXSEAData::GetIDlfArray(const std::string& name, std::vector<double>& out)
{
    return ReadDoubleArray("GetIDlfArray", name, out);
}

bool CHBXSEAData::GetEtaMatrixData(CVmCOM_MatFunc* matrix) { return AttachProperty("EtaMatrixData", matrix); }

bool CHBXSEAData::GetModalDensityData(CVmCOM_VecFunc* modalDensity) { return AttachProperty("ModalDensityData", modalDensity); }

void CHBXSEAData::Clear1WModalEnergyData() { GetDispatch().InvokeMethod("Clear1WModalEnergyData"); }

bool CHBXASEAData::GetCavityIDlfData(const std::string& cavity, CVmCOMObject* holder)
{
    CDispParams params = TextArg(cavity);
    return AttachProperty("CavityIDlfData", holder, &params);
}

bool CHBXASEAData::GetTrimDatabase(CVmCOM_TrimDB* trimDB) { return AttachProperty("TrimDatabase", trimDB); }

bool CHBXHSEAData::GetGlobalClfData(CHBXGClfData* clfData) { return AttachProperty("GlobalClfData", clfData); }

long CHBXCavityPowerContribution::GetShellCount() { return GetDispatch().GetLongProperty("ShellCount"); }

std::string CHBXCavityPowerContribution::GetShell(long shell)
{
    CDispParams params(1);
    params.SetLongArg(0, static_cast<std::int32_t>(shell));
    return GetDispatch().GetStringProperty("Shell", &params);
}

double CHBXCavityPowerContribution::GetValue(long band, long shell, short flag)
{
    CDispParams params(3);
    params.SetLongArg(0, static_cast<std::int32_t>(band));
    params.SetLongArg(1, static_cast<std::int32_t>(shell));
    params.SetShortArg(2, flag);
    return GetDispatch().GetDoubleProperty("Value", &params);
}

bool CHBXResultData::GetInputPower(CVmVecFunc* function)
{
    if (!function)
        return false;
    CDispatch object(GetDispatch().CallDispatchMethod("InputPower"), true);
    if (object.IsNull())
        return false;
    return CopyDataFromIDispatch(*function, object);
}

bool CHBXResultData::CalcSPL(const std::string& subsystem, CVmFunc* function)
{
    if (!function)
        return false;
    CDispParams params = TextArg(subsystem);
    CDispatch object(GetDispatch().CallDispatchMethod("CalcSPL", &params), true);
    if (object.IsNull())
        return false;
    return CopyDataFromIDispatch(*function, object);
}

bool CHBXResultData::CalcCavityPowerContribution(const std::string& cavity, CHBXCavityPowerContribution* holder)
{
    if (!holder)
        return false;
    CDispParams params = TextArg(cavity);
    return AttachResult(GetDispatch().CallDispatchMethod("CalcCavityPowerContribution", &params), holder);
}
