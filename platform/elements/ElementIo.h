#pragma once
// Helpers shared by the element classes' project-file forms (docs/elements.md).

#include <cstdint>
#include <string_view>

#include "platform/archive/Archive.h"

namespace elements::io {

// Every class level writes one version byte before its own data.
void WriteVersion(archive::Archive& ar, std::uint8_t version);
// Reads a version byte; a version above `known` is refused with an
// ArchiveError (BadData) saying the data was written by a newer version.
std::uint8_t ReadVersion(archive::Archive& ar, std::string_view className, std::uint8_t known);
// Writes the version byte when storing, reads and checks it when loading.
void SerializeVersion(archive::Archive& ar, std::string_view className, std::uint8_t version);
// Reads a 32-bit count and checks it against the bytes left.
int ReadCount(archive::Archive& ar, std::size_t minBytesPerItem);

}  // namespace elements::io
