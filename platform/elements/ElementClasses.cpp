#include "platform/archive/Archive.h"
#include "platform/elements/CMElement.h"
#include "platform/elements/CVmCavity2Func.h"
#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/CVmData.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {
// Every class writes its own version byte; the archive's schema number is
// not relied on.
constexpr std::uint16_t kSchema = 1;
}  // namespace

void RegisterElementClasses()
{
    archive::RegisterClass<CMElement>(CMElement::kClassName, kSchema);
    archive::RegisterClass<CVmFunc>(CVmFunc::kClassName, kSchema);
    archive::RegisterClass<CVmVecFunc>(CVmVecFunc::kClassName, kSchema);
    archive::RegisterClass<CVmUnfixVecFunc>(CVmUnfixVecFunc::kClassName, kSchema);
    archive::RegisterClass<CVmClfFunc>(CVmClfFunc::kClassName, kSchema);
    archive::RegisterClass<CVmCavity2Func>(CVmCavity2Func::kClassName, kSchema);
    archive::RegisterClass<CVmMatFunc>(CVmMatFunc::kClassName, kSchema);
    archive::RegisterClass<CVmData>(CVmData::kClassName, kSchema);
}
