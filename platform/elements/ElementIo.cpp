#include "platform/elements/ElementIo.h"

#include <string>

namespace elements::io {

void WriteVersion(archive::Archive& ar, std::uint8_t version) { ar << version; }

std::uint8_t ReadVersion(archive::Archive& ar, std::string_view className, std::uint8_t known)
{
    const std::size_t at = ar.Position();
    const std::uint8_t version = ar.ReadUInt8();
    if (version > known)
        ar.Fail(archive::ErrorKind::BadData, at,
                std::string(className) + " was written by a newer version of the program (data version " +
                    std::to_string(version) + ", this program reads up to " + std::to_string(known) + ")");
    return version;
}

void SerializeVersion(archive::Archive& ar, std::string_view className, std::uint8_t version)
{
    if (ar.IsStoring())
        WriteVersion(ar, version);
    else
        ReadVersion(ar, className, version);
}

int ReadCount(archive::Archive& ar, std::size_t minBytesPerItem)
{
    const std::int32_t count = ar.ReadInt32();
    return static_cast<int>(ar.CheckCount(count, minBytesPerItem));
}

}  // namespace elements::io
