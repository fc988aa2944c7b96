#include "engine/clients/CVmCOM_Data.h"

#include "platform/elements/CVmSubsystemTable.h"

bool CVmCOM_Data::GetFreqInfo(int& domainType, double& firstFrequency, double& lastFrequency) {
    CDispatch data = GetDispatch();
    domainType = data.GetLongProperty("DomainType");
    firstFrequency = data.GetDoubleProperty("FirstFrequency");
    lastFrequency = data.GetDoubleProperty("LastFrequency");
    return true;
}

long CVmCOM_Data::GetFreqCount() { return GetDispatch().GetLongProperty("FrequencyCount"); }

bool CVmCOM_Data::GetFrequencies(std::vector<double>& out) {
    automation::Variant v;
    GetDispatch().GetProperty("Frequencies", nullptr, &v);
    if (v.vt() != automation::VT_ARRAY_R8 || v.array().bounds.size() != 1 ||
        v.array().values.size() != v.array().bounds[0].count)
        return false;
    out = v.array().values;
    return true;
}

bool CVmCOM_Data::GetSubsystemTable(CVmSubsystemTable& table) {
    CDispatch data = GetDispatch();
    const long count = data.GetLongProperty("SubsystemCount");
    if (count < 0) return false;
    CVmSubsystemTable read;
    for (long i = 0; i < count; ++i) {
        CDispParams params(1);
        params.SetLongArg(0, static_cast<std::int32_t>(i));
        read.Add(data.GetStringProperty("Subsystem", &params));
    }
    table = read;
    return true;
}

long CVmCOM_Data::GetConnectionType(const std::string& from, const std::string& to, long band) {
    CDispParams params(3);
    params.SetStringArg(0, from);
    params.SetStringArg(1, to);
    params.SetLongArg(2, static_cast<std::int32_t>(band));
    return GetDispatch().CallLongMethod("GetConnectionType", &params);
}
