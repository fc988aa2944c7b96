#pragma once
// A matrix function of frequency: per band a rows x columns matrix over two
// subsystem tables, stored point-major and row-major within a point.

#include "platform/elements/CVmFuncElement.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace elements {
class LineReader;
}

class CVmMatFunc : public CVmFuncElement {
public:
    static constexpr const char* kClassName = "CVmMatFunc";

    CVmMatFunc() = default;
    // Square matrix over one table.
    CVmMatFunc(std::string name, const CVmSubsystemTable& table, int count, CMElement* parent = nullptr,
               int type = 0);
    CVmMatFunc(std::string name, const CVmSubsystemTable& rows, const CVmSubsystemTable& columns, int count,
               CMElement* parent = nullptr, int type = 0);

    double DataValue(int i, int row, int column) const;
    double& DataValue(int i, int row, int column);

    int GetRowCount() const { return rows_.GetCount(); }
    int GetColumnCount() const { return columns_.GetCount(); }
    const CVmSubsystemTable& GetRowTable() const { return rows_; }
    const CVmSubsystemTable& GetColumnTable() const { return columns_; }
    int GetRowIndex(std::string_view name) const { return rows_.GetIndex(name); }
    int GetColumnIndex(std::string_view name) const { return columns_.GetIndex(name); }

    // New tables and point count; every value and x value becomes 0.
    void Reset(const CVmSubsystemTable& rows, const CVmSubsystemTable& columns, int count);

    // Reads one matrix section of the HSEA text whose rows, columns and
    // points must equal this function's. False, with the line pushed back,
    // when the next line does not open a matrix section (or at the end);
    // elements::TextFormatError on a damaged section.
    virtual bool Import(elements::LineReader& in);
    // The same for a section of `points` points, which the function takes as
    // its new point count. The storage grows as values arrive, so a function
    // made with no points reads a short, damaged section in little memory.
    bool ImportPoints(elements::LineReader& in, int points);

    std::string_view ClassName() const override { return kClassName; }
    // Own form: version byte, row table, column table; then the function part.
    void Serialize(archive::Archive& ar) override;

protected:
    CVmMatFunc(const CVmMatFunc&) = default;
    std::unique_ptr<CMElement> Clone() const override;
    int ExpectedWidth() const override { return rows_.GetCount() * columns_.GetCount(); }

private:
    CVmSubsystemTable rows_;
    CVmSubsystemTable columns_;
};
