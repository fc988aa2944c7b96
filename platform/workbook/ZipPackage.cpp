#include "platform/workbook/ZipPackage.h"

#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookFile.h"

#include <zlib.h>

namespace workbook {

namespace {

std::uint64_t Le(std::string_view b, size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return value;
}
std::uint32_t Le16(std::string_view b, size_t at) { return static_cast<std::uint32_t>(Le(b, at, 2)); }
std::uint32_t Le32(std::string_view b, size_t at) { return static_cast<std::uint32_t>(Le(b, at, 4)); }
void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

constexpr std::uint32_t kOnes32 = 0xFFFFFFFFu;
constexpr std::uint32_t kOnes16 = 0xFFFFu;

Error Damaged() { return Error("its zip directory is damaged"); }

// The zip64 values of an extra field (id 1) in place of the 32-bit ones that
// are all ones, in their order: size, packed size, header offset.
bool Zip64Values(std::string_view extra, std::initializer_list<std::uint64_t*> values) {
    for (size_t at = 0; at + 4 <= extra.size();) {
        const std::uint32_t id = Le16(extra, at), length = Le16(extra, at + 2);
        if (at + 4 + length > extra.size()) return false;
        if (id == 1) {
            size_t field = at + 4;
            for (std::uint64_t* value : values) {
                if (field + 8 > at + 4 + length) return false;
                *value = Le(extra, field, 8);
                field += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    return values.size() == 0;
}

// Whether a part's data gives exactly `size` bytes with the checksum `crc`:
// inflated in small steps and dropped, so a part that runs past its size is
// stopped there.
bool PartIsWhole(std::string_view data, int method, std::int64_t size, std::uint32_t crc) {
    if (method == 0)
        return static_cast<std::int64_t>(data.size()) == size &&
               crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) == crc;
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::vector<unsigned char> out(1 << 16);
    std::int64_t total = 0;
    uLong sum = crc32(0, nullptr, 0);
    int result = Z_OK;
    while (result == Z_OK && total <= size) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        result = inflate(&z, Z_NO_FLUSH);
        const size_t produced = out.size() - z.avail_out;
        sum = crc32(sum, out.data(), static_cast<uInt>(produced));
        total += static_cast<std::int64_t>(produced);
        if (result == Z_BUF_ERROR && produced == 0) break;  // the data ends before the stream does
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END && total == size && sum == crc;
}

}  // namespace

std::optional<ZipPackage> ZipPackage::Open(std::string_view bytes) {
    constexpr size_t kEndRecord = 22, kLocator = 20, kZip64End = 56;
    // A zip may follow other bytes (a reader finds it by its end record), so
    // any file with an end record is checked.
    if (bytes.size() < kEndRecord) return std::nullopt;
    // The last end-of-directory signature within the largest comment's
    // reach, as the third-party reader looks for it.
    const size_t lowest = bytes.size() > kEndRecord + 0xFFFF ? bytes.size() - kEndRecord - 0xFFFF : 0;
    size_t end = std::string_view::npos;
    for (size_t at = bytes.size() - 3; at-- > lowest;)
        if (Le32(bytes, at) == 0x06054b50) {
            end = at;
            break;
        }
    if (end == std::string_view::npos) return std::nullopt;
    if (end + kEndRecord > bytes.size()) throw Damaged();
    ZipPackage package;
    package.bytes_ = bytes;
    // The entries on this disk and in all: a reader may count either, so
    // they must agree (a zip of one disk).
    std::uint64_t entries = Le16(bytes, end + 10), directorySize = Le32(bytes, end + 12),
                  directory = Le32(bytes, end + 16);
    if (Le16(bytes, end + 8) != entries || Le16(bytes, end + 4) != 0 || Le16(bytes, end + 6) != 0) throw Damaged();
    // Where the directory must end: at the end record, or at the zip64 end
    // record, whose values stand for those of the end record that are all
    // ones.
    size_t directoryEnd = end;
    if (end >= kLocator && Le32(bytes, end - kLocator) == 0x07064b50) {
        const size_t locator = end - kLocator;
        const std::uint64_t record = Le(bytes, locator + 8, 8);
        if (Le32(bytes, locator + 4) != 0 || Le32(bytes, locator + 16) > 1 || record > locator ||
            locator - record < kZip64End || Le32(bytes, record) != 0x06064b50 ||
            Le(bytes, record + 4, 8) != locator - record - 12 || Le32(bytes, record + 16) != 0 ||
            Le32(bytes, record + 20) != 0 || Le(bytes, record + 24, 8) != Le(bytes, record + 32, 8))
            throw Damaged();
        const auto take = [&](std::uint64_t& value, std::uint64_t ones, size_t at) {
            const std::uint64_t wide = Le(bytes, record + at, 8);
            if (value != ones && value != wide) throw Damaged();
            value = wide;
        };
        take(entries, kOnes16, 32);
        take(directorySize, kOnes32, 40);
        take(directory, kOnes32, 48);
        directoryEnd = static_cast<size_t>(record);
        package.zip64_ = true;
    }
    // The directory's records fill exactly the bytes between its start and
    // its end, so a reader that walks them by count and one that walks them
    // by size see the same parts; a zip of no parts holds no workbook.
    if (entries == 0 || directory > directoryEnd || directorySize != directoryEnd - directory) throw Damaged();
    size_t at = static_cast<size_t>(directory);
    std::int64_t total = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (at + 46 > directoryEnd || Le32(bytes, at) != 0x02014b50) throw Damaged();
        Entry entry;
        entry.method = static_cast<int>(Le16(bytes, at + 10));
        entry.crc = Le32(bytes, at + 16);
        std::uint64_t packed = Le32(bytes, at + 20), size = Le32(bytes, at + 24), header = Le32(bytes, at + 42);
        const size_t nameLength = Le16(bytes, at + 28), extraLength = Le16(bytes, at + 30);
        const size_t next = at + 46 + nameLength + extraLength + Le16(bytes, at + 32);
        if (next > directoryEnd) throw Damaged();
        entry.name = std::string(bytes.substr(at + 46, nameLength));
        const std::string_view extra = bytes.substr(at + 46 + nameLength, extraLength);
        {
            std::vector<std::uint64_t*> wide;
            if (size == kOnes32) wide.push_back(&size);
            if (packed == kOnes32) wide.push_back(&packed);
            if (header == kOnes32) wide.push_back(&header);
            bool found = true;
            if (wide.size() == 1) found = Zip64Values(extra, {wide[0]});
            else if (wide.size() == 2) found = Zip64Values(extra, {wide[0], wide[1]});
            else if (wide.size() == 3) found = Zip64Values(extra, {wide[0], wide[1], wide[2]});
            if (!found) throw Damaged();
            if (!wide.empty()) package.zip64_ = true;
        }
        const std::string name = Quoted(entry.name);
        if (size > static_cast<std::uint64_t>(kMaxPartBytes))
            throw LimitError(Limit::PartBytes, "its part " + name + " expands to " + std::to_string(size >> 20) +
                                                   " MB; " + LimitReason(Limit::PartBytes));
        entry.size = static_cast<std::int64_t>(size);
        total += entry.size;
        if (total > kMaxExpandedBytes) throw LimitError(Limit::ExpandedBytes);
        if (entry.method != 0 && entry.method != 8) throw Error("its part " + name + " is compressed in an unknown way");
        if (header > bytes.size() || bytes.size() - header < 30 || Le32(bytes, header) != 0x04034b50) throw Damaged();
        // A reader takes a part's method and sizes from its local header:
        // they must be the directory's (or left zero for a data descriptor).
        const size_t localName = Le16(bytes, header + 26), localExtra = Le16(bytes, header + 28);
        std::uint64_t localPacked = Le32(bytes, header + 18), localSize = Le32(bytes, header + 22);
        const bool fits = header + 30 + localName + localExtra <= bytes.size();
        if (fits && (localSize == kOnes32 || localPacked == kOnes32)) {
            if (!Zip64Values(bytes.substr(header + 30 + localName, localExtra), {&localSize, &localPacked}))
                throw Error("its part " + name + " has a local header that differs from the zip directory");
            package.zip64_ = true;
        }
        const bool descriptor = (Le16(bytes, header + 6) & 8) != 0 && localPacked == 0 && localSize == 0;
        if (localName != nameLength || bytes.compare(header + 30, nameLength, entry.name) != 0 ||
            static_cast<int>(Le16(bytes, header + 8)) != entry.method ||
            (!descriptor && (localPacked != packed || localSize != size)))
            throw Error("its part " + name + " has a local header that differs from the zip directory");
        entry.data = header + 30 + localName + localExtra;
        if (!fits || packed > bytes.size() - entry.data) throw Error("its part " + name + " claims more bytes than the file holds");
        entry.packed = static_cast<std::int64_t>(packed);
        if (!PartIsWhole(bytes.substr(entry.data, packed), entry.method, entry.size, entry.crc))
            throw Error("its part " + name + " is damaged");
        package.entries_.push_back(std::move(entry));
        at = next;
    }
    if (at != directoryEnd) throw Damaged();
    return package;
}

const ZipPackage::Entry* ZipPackage::Find(std::string_view name) const {
    for (const Entry& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

bool ZipPackage::Has(std::string_view name) const { return Find(name) != nullptr; }

bool ZipPackage::Read(std::string_view name, std::string& out) const {
    out.clear();
    const Entry* entry = Find(name);
    if (!entry) return false;
    // Every read is charged: parts read more than once (sheets of an xlsx
    // naming one part) expand no further than the package's own bound.
    read_ += entry->size;
    if (read_ > kMaxExpandedBytes) throw LimitError(Limit::ExpandedBytes);
    const std::string_view data = bytes_.substr(entry->data, static_cast<size_t>(entry->packed));
    if (entry->method == 0) {
        out.assign(data);
        return true;
    }
    // Checked whole when the package was opened: it inflates to its size.
    out.resize(static_cast<size_t>(entry->size));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.avail_out != 0) throw Error("its part " + Quoted(entry->name) + " is damaged");
    return true;
}

std::string ZipPackage::ForThirdParty(const std::vector<std::string>& names,
                                      const std::map<std::string, std::string>& replaced) const {
    if (!zip64_ && replaced.empty()) return std::string(bytes_);
    std::string out, directory;
    std::string read;
    std::uint16_t count = 0;
    for (const std::string& name : names) {
        std::uint32_t crc = 0;
        std::string_view part;
        if (const auto in = replaced.find(name); in != replaced.end()) {
            part = in->second;
            crc = static_cast<std::uint32_t>(
                ::crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
        } else if (Read(name, read)) {
            part = read;
            crc = Find(name)->crc;
        } else {
            continue;
        }
        const size_t offset = out.size();
        std::string header;
        Put(header, 0x04034b50, 4), Put(header, 20, 2), Put(header, 0, 2), Put(header, 0, 2), Put(header, 0, 4);
        Put(header, crc, 4), Put(header, part.size(), 4), Put(header, part.size(), 4);
        Put(header, name.size(), 2), Put(header, 0, 2);
        out.append(header).append(name).append(part);
        Put(directory, 0x02014b50, 4), Put(directory, 20, 2), Put(directory, 20, 2), Put(directory, 0, 2);
        Put(directory, 0, 2), Put(directory, 0, 4), Put(directory, crc, 4), Put(directory, part.size(), 4);
        Put(directory, part.size(), 4), Put(directory, name.size(), 2), Put(directory, 0, 2), Put(directory, 0, 2);
        Put(directory, 0, 2), Put(directory, 0, 2), Put(directory, 0, 4), Put(directory, offset, 4);
        directory += name;
        ++count;
    }
    const size_t start = out.size();
    out += directory;
    Put(out, 0x06054b50, 4), Put(out, 0, 4), Put(out, count, 2), Put(out, count, 2);
    Put(out, directory.size(), 4), Put(out, start, 4), Put(out, 0, 2);
    return out;
}

}  // namespace workbook
