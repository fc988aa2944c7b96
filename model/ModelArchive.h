#pragma once
// Helpers shared by the project classes' file forms.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"

namespace model {

// Reads a class's version byte. A version above the highest this program
// knows is read like that one, as the program has always read project files:
// every rule of a class is "from version n on", so the newest layout applies.
// For the classes with only one layout the byte is thereby just skipped.
inline int ReadVersion(archive::Archive& ar, int known) {
  const int version = ar.ReadUInt8();
  return version > known ? known : version;
}

// A count followed by at least minBytes bytes per item, validated against the
// bytes left.
inline std::size_t ReadCount(archive::Archive& ar, std::size_t minBytes) {
  const std::int32_t count = ar.ReadInt32();
  return ar.CheckCount(count, minBytes);
}

inline void WriteInts(archive::Archive& ar, const std::vector<int>& values) {
  ar << static_cast<std::int32_t>(values.size());
  for (int v : values) ar << static_cast<std::int32_t>(v);
}

inline void ReadInts(archive::Archive& ar, std::vector<int>& values) {
  const std::size_t n = ReadCount(ar, 4);
  values.clear();
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) values.push_back(ar.ReadInt32());
}

inline void WriteDoubles(archive::Archive& ar, const std::vector<double>& values) {
  ar << static_cast<std::int32_t>(values.size());
  for (double v : values) ar << v;
}

inline void ReadDoubles(archive::Archive& ar, std::vector<double>& values) {
  const std::size_t n = ReadCount(ar, 8);
  values.clear();
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) values.push_back(ar.ReadDouble());
}

}  // namespace model
