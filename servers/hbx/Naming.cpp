#include "servers/hbx/Naming.h"

#include "platform/bands/CGfxUtil.h"

namespace hbx::naming {

std::string plateTableName(const std::string& plate) { return plate + "-F"; }
std::string cavityTableName(const std::string& cavity) { return cavity + "-"; }

std::string removeWaveSign(const std::string& name) {
  std::string s = name;
  CGfxUtil::RemoveWaveSign(s);
  return s;
}

std::string symmetricName(const std::string& name) {
  std::string s = name;
  return CGfxUtil::GetSymmetricSubsystem(s) ? s : std::string();
}

} // namespace hbx::naming
