#include "platform/elements/CVmMatFunc.h"

#include <stdexcept>

#include "platform/elements/ElementIo.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/TextSections.h"

namespace {
constexpr std::uint8_t kVersion = 1;

int CellCount(const CVmSubsystemTable& rows, const CVmSubsystemTable& columns)
{
    const long long cells = static_cast<long long>(rows.GetCount()) * columns.GetCount();
    if (cells > 0x7fffffffLL)
        throw std::length_error("CVmMatFunc: matrix too large");
    return static_cast<int>(cells);
}
}  // namespace

CVmMatFunc::CVmMatFunc(std::string name, const CVmSubsystemTable& table, int count, CMElement* parent, int type)
    : CVmMatFunc(std::move(name), table, table, count, parent, type)
{
}

CVmMatFunc::CVmMatFunc(std::string name, const CVmSubsystemTable& rows, const CVmSubsystemTable& columns, int count,
                       CMElement* parent, int type)
    : CVmFuncElement(std::move(name), parent, type, count, CellCount(rows, columns)), rows_(rows), columns_(columns)
{
}

std::unique_ptr<CMElement> CVmMatFunc::Clone() const { return std::unique_ptr<CMElement>(new CVmMatFunc(*this)); }

void CVmMatFunc::Reset(const CVmSubsystemTable& rows, const CVmSubsystemTable& columns, int count)
{
    Reshape(count, CellCount(rows, columns));
    rows_ = rows;
    columns_ = columns;
}

double& CVmMatFunc::DataValue(int i, int row, int column)
{
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount())
        throw std::out_of_range("CVmMatFunc \"" + GetName() + "\": entry (" + std::to_string(row) + ", " +
                                std::to_string(column) + ") of " + std::to_string(GetRowCount()) + " x " +
                                std::to_string(GetColumnCount()));
    return Cell(i, row * GetColumnCount() + column);
}

double CVmMatFunc::DataValue(int i, int row, int column) const
{
    return const_cast<CVmMatFunc*>(this)->DataValue(i, row, column);
}

bool CVmMatFunc::Import(elements::LineReader& in) { return ImportPoints(in, GetDataCount()); }

bool CVmMatFunc::ImportPoints(elements::LineReader& in, int expectedPoints)
{
    using namespace elements;
    std::string line;
    const std::vector<std::string_view> fields = text::OpenSection(in, line, hsea::kMatrix);
    if (fields.empty())
        return false;
    text::ExpectFields(in, fields, 4, "matrix section");
    const int rows = text::IntField(in, fields, 1, 0, hsea::kMaxSubsystems, "row count");
    const int columns = text::IntField(in, fields, 2, 0, hsea::kMaxSubsystems, "column count");
    const int points = text::IntField(in, fields, 3, 0, hsea::kMaxBands, "point count");
    if (rows != GetRowCount() || columns != GetColumnCount() || points != expectedPoints)
        in.Fail("matrix section of " + std::to_string(rows) + " x " + std::to_string(columns) + " at " +
                std::to_string(points) + " points; " + std::to_string(GetRowCount()) + " x " +
                std::to_string(GetColumnCount()) + " at " + std::to_string(expectedPoints) + " points expected");

    // Nothing is reserved from the announced size: a header alone must not
    // cost the memory of the matrix it announces.
    std::vector<double> xs(static_cast<std::size_t>(points), 0.0);
    std::vector<double> values;
    for (int i = 0; i < points; ++i) {
        text::NextLine(in, line, "POINT line");
        const std::vector<std::string_view> head = SplitTabs(line);
        if (head.front() != hsea::kPoint)
            in.Fail("POINT line of point " + std::to_string(i) + " expected");
        text::ExpectFields(in, head, 3, "POINT line");
        text::IntField(in, head, 1, i, i, "point index");
        xs[static_cast<std::size_t>(i)] = text::NumberField(in, head[2], "point frequency");
        for (int r = 0; r < rows; ++r) {
            text::NextLine(in, line, "matrix row");
            const std::vector<std::string_view> cells = SplitTabs(line);
            text::ExpectFields(in, cells, static_cast<std::size_t>(columns), "matrix row");
            for (const std::string_view cell : cells)
                values.push_back(text::NumberField(in, cell, "matrix row"));
        }
    }
    AdoptData(std::move(xs), std::move(values));
    return true;
}

void CVmMatFunc::Serialize(archive::Archive& ar)
{
    elements::io::SerializeVersion(ar, kClassName, kVersion);
    rows_.Serialize(ar);
    columns_.Serialize(ar);
    CVmFuncElement::Serialize(ar);
}
