#include "engine/clients/CopyDataFromIDispatch.h"

#include "engine/clients/CVmCOM_FuncElement.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

// The band axis and the band count it implies.
bool ReadAxis(CVmCOM_TableData& reader, std::vector<double>& xs) {
    return reader.GetDataIndexes(xs) && reader.GetDataCount() == static_cast<long>(xs.size());
}

}  // namespace

bool CopyDataFromIDispatch(CVmFunc& function, const CDispatch& object) {
    if (object.IsNull()) return false;
    CVmCOM_FuncElement reader;
    reader.SetDispatch(object);
    std::vector<double> xs, values;
    if (!ReadAxis(reader, xs) || reader.GetColumnCount() != 1) return false;
    const long bands = static_cast<long>(xs.size());
    if (!reader.GetValues(1, bands, values)) return false;
    function.Reset(static_cast<int>(bands));
    function.SetDataIndexes(xs);
    for (long i = 0; i < bands; ++i) function.DataValue(static_cast<int>(i)) = values[static_cast<std::size_t>(i)];
    return true;
}

bool CopyDataFromIDispatch(CVmVecFunc& function, const CDispatch& object) {
    if (object.IsNull()) return false;
    CVmCOM_VecFunc reader;
    reader.SetDispatch(object);
    std::vector<double> xs, values;
    if (!ReadAxis(reader, xs)) return false;
    const long columns = reader.GetColumnCount();
    if (columns < 0) return false;
    CVmSubsystemTable table;
    for (long c = 0; c < columns; ++c) table.Add(reader.GetColumnName(c));
    const long bands = static_cast<long>(xs.size());
    if (!reader.GetValues(columns, bands, values)) return false;
    function.Reset(table, static_cast<int>(bands));
    function.SetDataIndexes(xs);
    for (long i = 0; i < bands; ++i) {
        double* point = function.GetDataPointer(static_cast<int>(i));
        for (long c = 0; c < columns; ++c) point[c] = values[static_cast<std::size_t>(i * columns + c)];
    }
    return true;
}

bool CopyDataFromIDispatch(CVmMatFunc& function, const CDispatch& object) {
    if (object.IsNull()) return false;
    CVmCOM_MatFunc reader;
    reader.SetDispatch(object);
    std::vector<double> xs;
    if (!ReadAxis(reader, xs)) return false;
    const long rows = reader.GetRowCount();
    const long columns = reader.GetColumnCount();
    if (rows < 0 || columns < 0) return false;
    CVmSubsystemTable rowTable, columnTable;
    for (long r = 0; r < rows; ++r) rowTable.Add(reader.GetRowName(r));
    for (long c = 0; c < columns; ++c) columnTable.Add(reader.GetColumnName(c));
    const long bands = static_cast<long>(xs.size());
    std::vector<std::vector<double>> perBand(static_cast<std::size_t>(bands));
    for (long i = 0; i < bands; ++i) {
        if (!reader.GetBandValues(i, rows, columns, perBand[static_cast<std::size_t>(i)])) return false;
    }
    function.Reset(rowTable, columnTable, static_cast<int>(bands));
    function.SetDataIndexes(xs);
    for (long i = 0; i < bands; ++i) {
        double* point = function.GetDataPointer(static_cast<int>(i));
        const auto& band = perBand[static_cast<std::size_t>(i)];
        std::copy(band.begin(), band.end(), point);
    }
    return true;
}
