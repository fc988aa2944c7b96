#pragma once
// Vector functions of frequency: per band one value per entry (column) of a
// subsystem table. CVmUnfixVecFunc adds the total over a band's columns.

#include "platform/elements/CVmFuncElement.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace elements {
class LineReader;
}

class CVmVecFunc : public CVmFuncElement {
public:
    static constexpr const char* kClassName = "CVmVecFunc";

    CVmVecFunc() = default;
    // A function over a copy of the table with `count` points, all 0.
    CVmVecFunc(std::string name, const CVmSubsystemTable& table, int count, CMElement* parent = nullptr,
               int type = 0);

    double DataValue(int i, int column) const { return Cell(i, column); }
    double& DataValue(int i, int column) { return Cell(i, column); }

    // Column of the name (exact), or -1.
    int GetIndex(std::string_view name) const { return table_.GetIndex(name); }
    int GetSubsystemCount() const { return table_.GetCount(); }
    // Name of a column (std::out_of_range outside the table).
    const std::string& GetSubsystem(int column) const { return table_.At(column); }
    void SetSubsystem(int column, std::string name) { table_.SetAt(column, std::move(name)); }
    const CVmSubsystemTable& GetSubsystemTable() const { return table_; }

    // New table and point count; every value and x value becomes 0.
    void Reset(const CVmSubsystemTable& table, int count);

    // Reads one vector section of the HSEA text (docs/hsea-text.md) whose
    // columns and points must equal this function's. Returns false, with the
    // line pushed back, when the next line does not open a vector section (or
    // at the end of the input); throws elements::TextFormatError on a damaged
    // section.
    virtual bool Import(elements::LineReader& in);

    std::string_view ClassName() const override { return kClassName; }
    // Own form: version byte, the table; then the function part.
    void Serialize(archive::Archive& ar) override;

protected:
    CVmVecFunc(const CVmVecFunc&) = default;
    std::unique_ptr<CMElement> Clone() const override;
    int ExpectedWidth() const override { return table_.GetCount(); }
    // Reads `count` point lines "x<TAB>v0<TAB>...<TAB>v(width-1)".
    void ReadPointLines(elements::LineReader& in, int count);

private:
    CVmSubsystemTable table_;
};

class CVmUnfixVecFunc : public CVmVecFunc {
public:
    static constexpr const char* kClassName = "CVmUnfixVecFunc";

    CVmUnfixVecFunc() = default;
    CVmUnfixVecFunc(std::string name, const CVmSubsystemTable& table, int count, CMElement* parent = nullptr,
                    int type = 0);

    // Sum of the columns of point i.
    double GetTotal(int i) const;

    std::string_view ClassName() const override { return kClassName; }
    void Serialize(archive::Archive& ar) override;

protected:
    CVmUnfixVecFunc(const CVmUnfixVecFunc&) = default;
    std::unique_ptr<CMElement> Clone() const override;
};
