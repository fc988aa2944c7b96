#include "engine/clients/CVmCOM_FuncElement.h"

using automation::Variant;

namespace {

CDispParams LongArgs(std::initializer_list<long> values) {
    CDispParams params(static_cast<int>(values.size()));
    int position = 0;
    for (long v : values) params.SetLongArg(position++, static_cast<std::int32_t>(v));
    return params;
}

}  // namespace

long CVmCOM_TableData::GetDataCount() { return GetDispatch().GetLongProperty("DataCount"); }

double CVmCOM_TableData::GetDataIndex(long band) {
    CDispParams params = LongArgs({band});
    return GetDispatch().GetDoubleProperty("DataIndex", &params);
}

bool CVmCOM_TableData::ReadArray(const char* member, automation::DispParams* params,
                                 const std::vector<std::uint32_t>& counts, std::vector<double>& out) {
    CDispatch object = GetDispatch();
    Variant v;
    object.GetProperty(member, params, &v);
    if (v.vt() != automation::VT_ARRAY_R8 || v.array().bounds.size() != counts.size()) return false;
    std::size_t total = 1;
    for (std::size_t d = 0; d < counts.size(); ++d) {
        if (counts[d] != UINT32_MAX && v.array().bounds[d].count != counts[d]) return false;
        total *= v.array().bounds[d].count;
    }
    // An object of this process hands its array over unchecked by the wire:
    // values that do not fill the bounds are not read by them.
    if (v.array().values.size() != total) return false;
    out = v.array().values;
    return true;
}

bool CVmCOM_TableData::GetDataIndexes(std::vector<double>& out) {
    return ReadArray("DataIndexes", nullptr, {UINT32_MAX}, out);
}

long CVmCOM_FuncElement::GetColumnCount() { return GetDispatch().GetLongProperty("ColumnCount"); }

std::string CVmCOM_FuncElement::GetColumnName(long column) {
    CDispParams params = LongArgs({column});
    return GetDispatch().GetStringProperty("ColumnName", &params);
}

long CVmCOM_FuncElement::GetColumnIndex(const std::string& name) {
    CDispParams params(1);
    params.SetStringArg(0, name);
    return GetDispatch().GetLongProperty("ColumnIndex", &params);
}

double CVmCOM_FuncElement::GetValue(long band, long column) {
    CDispParams params = LongArgs({band, column});
    return GetDispatch().GetDoubleProperty("Value", &params);
}

bool CVmCOM_FuncElement::SetValue(long band, long column, double value) {
    CDispParams params(3);
    params.SetLongArg(0, static_cast<std::int32_t>(band));
    params.SetLongArg(1, static_cast<std::int32_t>(column));
    params.SetArg(2, Variant::R8(value));
    return GetDispatch().CallBoolMethod("SetValue", &params);
}

bool CVmCOM_FuncElement::GetBandValues(long band, std::vector<double>& out) {
    CDispParams params = LongArgs({band});
    return ReadArray("BandValues", &params, {UINT32_MAX}, out);
}

bool CVmCOM_FuncElement::GetValues(long columns, long bands, std::vector<double>& out) {
    if (columns < 0 || bands < 0) return false;
    return ReadArray("Values", nullptr, {static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(bands)}, out);
}

long CVmCOM_MatFunc::GetRowCount() { return GetDispatch().GetLongProperty("RowCount"); }

std::string CVmCOM_MatFunc::GetRowName(long row) {
    CDispParams params = LongArgs({row});
    return GetDispatch().GetStringProperty("RowName", &params);
}

long CVmCOM_MatFunc::GetColumnCount() { return GetDispatch().GetLongProperty("ColumnCount"); }

std::string CVmCOM_MatFunc::GetColumnName(long column) {
    CDispParams params = LongArgs({column});
    return GetDispatch().GetStringProperty("ColumnName", &params);
}

double CVmCOM_MatFunc::GetValue(long band, long row, long column) {
    CDispParams params = LongArgs({band, row, column});
    return GetDispatch().GetDoubleProperty("Value", &params);
}

bool CVmCOM_MatFunc::SetValue(long band, long row, long column, double value) {
    CDispParams params(4);
    params.SetLongArg(0, static_cast<std::int32_t>(band));
    params.SetLongArg(1, static_cast<std::int32_t>(row));
    params.SetLongArg(2, static_cast<std::int32_t>(column));
    params.SetArg(3, Variant::R8(value));
    return GetDispatch().CallBoolMethod("SetValue", &params);
}

bool CVmCOM_MatFunc::GetBandValues(long band, long rows, long columns, std::vector<double>& out) {
    if (rows < 0 || columns < 0) return false;
    CDispParams params = LongArgs({band});
    return ReadArray("BandValues", &params, {static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows)},
                     out);
}
