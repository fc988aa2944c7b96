#include "platform/elements/CVmVecFunc.h"

#include "platform/elements/ElementIo.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/TextSections.h"

namespace {
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kUnfixVersion = 1;
}  // namespace

CVmVecFunc::CVmVecFunc(std::string name, const CVmSubsystemTable& table, int count, CMElement* parent, int type)
    : CVmFuncElement(std::move(name), parent, type, count, table.GetCount()), table_(table)
{
}

std::unique_ptr<CMElement> CVmVecFunc::Clone() const { return std::unique_ptr<CMElement>(new CVmVecFunc(*this)); }

void CVmVecFunc::Reset(const CVmSubsystemTable& table, int count)
{
    Reshape(count, table.GetCount());
    table_ = table;
}

void CVmVecFunc::ReadPointLines(elements::LineReader& in, int count)
{
    std::vector<double> xs;
    std::vector<double> values;
    elements::text::ReadPointLines(in, count, GetSubsystemCount(), xs, values);
    AssignData(std::move(xs), std::move(values));
}

bool CVmVecFunc::Import(elements::LineReader& in)
{
    using namespace elements;
    std::string line;
    const std::vector<std::string_view> fields = text::OpenSection(in, line, hsea::kVector);
    if (fields.empty())
        return false;
    text::ExpectFields(in, fields, 3, "vector section");
    const int columns = text::IntField(in, fields, 1, 0, hsea::kMaxSubsystems, "column count");
    const int points = text::IntField(in, fields, 2, 0, hsea::kMaxBands, "point count");
    if (columns != GetSubsystemCount() || points != GetDataCount())
        in.Fail("vector section of " + std::to_string(columns) + " columns and " + std::to_string(points) +
                " points; " + std::to_string(GetSubsystemCount()) + " columns and " +
                std::to_string(GetDataCount()) + " points expected");
    ReadPointLines(in, points);
    return true;
}

void CVmVecFunc::Serialize(archive::Archive& ar)
{
    elements::io::SerializeVersion(ar, kClassName, kVersion);
    table_.Serialize(ar);
    CVmFuncElement::Serialize(ar);
}

CVmUnfixVecFunc::CVmUnfixVecFunc(std::string name, const CVmSubsystemTable& table, int count, CMElement* parent,
                                 int type)
    : CVmVecFunc(std::move(name), table, count, parent, type)
{
}

std::unique_ptr<CMElement> CVmUnfixVecFunc::Clone() const
{
    return std::unique_ptr<CMElement>(new CVmUnfixVecFunc(*this));
}

double CVmUnfixVecFunc::GetTotal(int i) const
{
    const double* values = GetDataPointer(i);
    double total = 0.0;
    for (int k = 0; k < GetValueCount(); ++k)
        total += values[k];
    return total;
}

void CVmUnfixVecFunc::Serialize(archive::Archive& ar)
{
    elements::io::SerializeVersion(ar, kClassName, kUnfixVersion);
    CVmVecFunc::Serialize(ar);
}
