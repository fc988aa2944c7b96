#include "platform/elements/CVmClfFunc.h"

#include "platform/elements/ElementIo.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/TextSections.h"

namespace {
constexpr std::uint8_t kVersion = 1;
}

CVmClfFunc::CVmClfFunc() : CVmVecFunc({}, CVmSubsystemTable{std::string(), std::string()}, 0) {}

CVmClfFunc::CVmClfFunc(std::string name, std::string from, std::string to, int count, CMElement* parent, int type)
    : CVmVecFunc(std::move(name), CVmSubsystemTable{std::move(from), std::move(to)}, count, parent, type)
{
}

std::unique_ptr<CMElement> CVmClfFunc::Clone() const { return std::unique_ptr<CMElement>(new CVmClfFunc(*this)); }

bool CVmClfFunc::Import(elements::LineReader& in)
{
    using namespace elements;
    std::string line;
    const std::vector<std::string_view> fields = text::OpenSection(in, line, hsea::kClf);
    if (fields.empty())
        return false;
    text::ExpectFields(in, fields, 4, "CLF line");
    if (fields[1].empty() || fields[2].empty())
        in.Fail("CLF line without subsystem names");
    const int points = text::IntField(in, fields, 3, 0, hsea::kMaxBands, "point count");
    if (points != GetDataCount())
        in.Fail("CLF function of " + std::to_string(points) + " points; " + std::to_string(GetDataCount()) +
                " expected");
    std::string from(fields[1]);
    std::string to(fields[2]);
    ReadPointLines(in, points);
    SetSubsystem(0, std::move(from));
    SetSubsystem(1, std::move(to));
    return true;
}

void CVmClfFunc::Serialize(archive::Archive& ar)
{
    // The table is taken as written: reading must give back whatever a
    // caller stored (checked access guards the two columns).
    elements::io::SerializeVersion(ar, kClassName, kVersion);
    CVmVecFunc::Serialize(ar);
}
