#pragma once
// Helpers shared by the project classes' file forms.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"

namespace model {

// Refuses the version byte at `at` (ProjectCheckError, kind BadData): the
// class was written by a newer version of the program, which the user is
// told in the program's language.
[[noreturn]] void RejectNewerVersion(std::size_t at, std::string_view className, int version, int known);

// Reads a class's version byte and rejects a version this program does not know.
inline int ReadVersion(archive::Archive& ar, std::string_view className, int known) {
  const std::size_t at = ar.Position();
  const int version = ar.ReadUInt8();
  if (version > known) RejectNewerVersion(at, className, version, known);
  return version;
}

// A count followed by at least minBytes bytes per item, validated against the
// bytes left.
inline std::size_t ReadCount(archive::Archive& ar, std::size_t minBytes) {
  const std::int32_t count = ar.ReadInt32();
  return ar.CheckCount(count, minBytes);
}

// Refuses a count read from the file that lies beyond the program's bound.
inline void CheckLimit(const archive::Archive& ar, std::size_t at, std::int64_t count,
                       std::int64_t limit, const std::string& what) {
  if (count > limit)
    ar.Fail(archive::ErrorKind::BadCount, at,
            std::to_string(count) + " " + what + ", more than a project may hold (" +
                std::to_string(limit) + ")");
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
