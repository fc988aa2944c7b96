#pragma once
// Readers of functions of frequency held by the SEA modeller: the band axis
// (CVmCOM_TableData), and the named columns with their values, read one by
// one, a band at a time or all at once, and written one value at a time
// (CVmCOM_FuncElement). Members: docs/automation-readers.md.

#include <string>
#include <vector>

#include "engine/clients/CVmCOM_MElement.h"
#include "platform/automation/Variant.h"

class CVmCOM_TableData : public CVmCOM_MElement {
public:
    // "DataCount": the number of bands.
    long GetDataCount();
    // "DataIndex"(band): the band's centre frequency.
    double GetDataIndex(long band);
    // "DataIndexes": every band's frequency; false unless a one-dimensional
    // array came back.
    bool GetDataIndexes(std::vector<double>& out);

protected:
    // A property returning an array of doubles with exactly the given counts
    // per dimension (first dimension fastest); false (out untouched) otherwise.
    bool ReadArray(const char* member, automation::DispParams* params, const std::vector<std::uint32_t>& counts,
                   std::vector<double>& out);
};

class CVmCOM_FuncElement : public CVmCOM_TableData {
public:
    // "ColumnCount", "ColumnName"(i), "ColumnIndex"(name) (-1 when absent).
    long GetColumnCount();
    std::string GetColumnName(long column);
    long GetColumnIndex(const std::string& name);
    // "Value"(band, column)
    double GetValue(long band, long column);
    // "SetValue"(band, column, value): changes the server's model.
    bool SetValue(long band, long column, double value);
    // "BandValues"(band): one value per column.
    bool GetBandValues(long band, std::vector<double>& out);
    // "Values": every band's columns, band after band.
    bool GetValues(long columns, long bands, std::vector<double>& out);
};

class CVmCOM_VecFunc : public CVmCOM_FuncElement {};

// A CLF function: two columns, from the first subsystem to the second and back.
class CVmCOM_ClfFunc : public CVmCOM_VecFunc {};

class CVmCOM_MatFunc : public CVmCOM_TableData {
public:
    long GetRowCount();                // "RowCount"
    std::string GetRowName(long row);  // "RowName"(i)
    long GetColumnCount();             // "ColumnCount"
    std::string GetColumnName(long column);  // "ColumnName"(i)
    // "Value"(band, row, column)
    double GetValue(long band, long row, long column);
    // "SetValue"(band, row, column, value): changes the server's model.
    bool SetValue(long band, long row, long column, double value);
    // "BandValues"(band): the band's matrix, row after row.
    bool GetBandValues(long band, long rows, long columns, std::vector<double>& out);
};
