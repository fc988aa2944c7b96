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

bool hasControlCharacter(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return true;
  }
  return false;
}

bool isValidUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    std::size_t extra = 0;
    unsigned lo = 0x80, hi = 0xbf; // allowed range of the first continuation byte
    if (c < 0x80)
      extra = 0;
    else if (c >= 0xc2 && c <= 0xdf)
      extra = 1;
    else if (c >= 0xe0 && c <= 0xef) {
      extra = 2;
      if (c == 0xe0)
        lo = 0xa0; // overlong
      if (c == 0xed)
        hi = 0x9f; // surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      extra = 3;
      if (c == 0xf0)
        lo = 0x90; // overlong
      if (c == 0xf4)
        hi = 0x8f; // above U+10FFFF
    } else
      return false;
    if (static_cast<std::size_t>(end - p) <= extra && extra > 0)
      return false;
    for (std::size_t i = 1; i <= extra; ++i) {
      const unsigned char b = p[i];
      if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xbf))
        return false;
    }
    p += extra + 1;
  }
  return true;
}

} // namespace hbx::naming
