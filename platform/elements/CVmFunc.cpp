#include "platform/elements/CVmFunc.h"

#include "platform/elements/ElementIo.h"

namespace {
constexpr std::uint8_t kVersion = 1;
}

CVmFunc::CVmFunc(std::string name, int count, CMElement* parent, int type)
    : CVmFuncElement(std::move(name), parent, type, count, 1)
{
}

std::unique_ptr<CMElement> CVmFunc::Clone() const { return std::unique_ptr<CMElement>(new CVmFunc(*this)); }

void CVmFunc::Serialize(archive::Archive& ar)
{
    elements::io::SerializeVersion(ar, kClassName, kVersion);
    CVmFuncElement::Serialize(ar);
}
