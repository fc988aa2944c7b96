// The zip of an xlsx or ods file, checked whole before any part is read:
// the third-party reader inflates a part into a buffer of the size its
// headers give and reads every header as it finds it, so a zip whose headers
// disagree, whose parts lie about their sizes or inflate past the read's
// bounds is refused here (workbook::Error saying why; LimitError past a bound) before anything
// inflates it. Zip64 sizes and end records are read.
#pragma once

#include <cstdint>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

class ZipPackage {
public:
    // The package the bytes hold, checked; nullopt when they hold no zip
    // (no end record). Throws Error when the zip is damaged or past the
    // bounds. The bytes must outlive the package.
    static std::optional<ZipPackage> Open(std::string_view bytes);

    bool Has(std::string_view name) const;
    // The part inflated into `out` (at most kMaxPartBytes, checked when the
    // package was opened); false when the package has no such part.
    bool Read(std::string_view name, std::string& out) const;
    // A zip the third-party reader opens itself: the bytes as they are, or,
    // for a zip64 package (which that reader cannot read) or where some parts
    // are to be read in place of the file's (`replaced`, by name), the named
    // parts stored in a zip of the classic form.
    std::string ForThirdParty(const std::vector<std::string>& names,
                              const std::map<std::string, std::string>& replaced = {}) const;
    // The inflated bytes of every part read so far; a read past
    // kMaxExpandedBytes in all throws LimitError.
    std::int64_t BytesRead() const { return read_; }
    // Whether any size or offset stands in a zip64 field.
    bool IsZip64() const { return zip64_; }

private:
    struct Entry {
        std::string name;
        int method = 0;
        std::uint32_t crc = 0;
        std::int64_t packed = 0, size = 0;
        size_t data = 0;  // where its data starts
    };
    const Entry* Find(std::string_view name) const;

    std::string_view bytes_;
    std::vector<Entry> entries_;
    bool zip64_ = false;
    mutable std::int64_t read_ = 0;
};

}  // namespace workbook
