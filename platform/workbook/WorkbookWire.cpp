#include "platform/workbook/WorkbookWire.h"

#include "platform/workbook/WorkbookFile.h"

#include <cstdint>
#include <cstring>

namespace workbook::wire {

namespace {

constexpr char kMagic[4] = {'T', 'W', 'B', '1'};

void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}
void PutText(std::string& out, const std::string& text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

class Reader {
public:
    Reader(const std::string& bytes, size_t at) : bytes_(bytes), at_(at) {}

    std::uint32_t U32() {
        Need(4);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += 4;
        return value;
    }
    unsigned char Byte() {
        Need(1);
        return static_cast<unsigned char>(bytes_[at_++]);
    }
    double Number() {
        Need(8);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += 8;
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Text() {
        const std::uint32_t size = U32();
        Need(size);
        textBytes_ += size;
        if (textBytes_ > kMaxReadTextBytes) throw DamagedAnswer("texts past the bound");
        std::string text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    void Need(size_t count) const {
        if (count > bytes_.size() - at_) throw DamagedAnswer("the answer ends early");
    }
    const std::string& bytes_;
    size_t at_;
    std::int64_t textBytes_ = 0;
};

}  // namespace

std::string EncodeBook(const Workbook& book) {
    std::string out(kMagic, sizeof kMagic);
    out += static_cast<char>(Answer::Book);
    PutU32(out, static_cast<std::uint32_t>(book.SheetCount()));
    for (int s = 0; s < book.SheetCount(); ++s) {
        const Sheet& sheet = *book.GetSheet(s);
        PutText(out, sheet.Name());
        PutU32(out, static_cast<std::uint32_t>(sheet.Cells().size()));
        for (const auto& [at, cell] : sheet.Cells()) {
            PutU32(out, static_cast<std::uint32_t>(at.first));
            PutU32(out, static_cast<std::uint32_t>(at.second));
            out += static_cast<char>(cell.kind);
            out += static_cast<char>(cell.held);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &cell.number, sizeof bits);
            for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i) & 0xFF);
            PutText(out, cell.text);
            PutText(out, cell.format);
        }
    }
    return out;
}

std::string EncodeRefusal(Answer answer, const std::string& reason) {
    std::string out(kMagic, sizeof kMagic);
    out += static_cast<char>(answer);
    PutText(out, reason);
    return out;
}

Workbook Decode(const std::string& bytes, const std::string& path) {
    if (bytes.size() < sizeof kMagic || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        throw DamagedAnswer("no answer");
    Reader in(bytes, sizeof kMagic);
    const unsigned char answer = in.Byte();
    if (answer == static_cast<unsigned char>(Answer::Refused) || answer == static_cast<unsigned char>(Answer::Encrypted) ||
        answer == static_cast<unsigned char>(Answer::Damaged)) {
        std::string reason = in.Text();
        if (!in.AtEnd()) throw DamagedAnswer("bytes after the refusal");
        if (answer == static_cast<unsigned char>(Answer::Encrypted)) throw EncryptedError(reason, path);
        if (answer == static_cast<unsigned char>(Answer::Damaged))
            throw UnreadableError(UnreadableError::Reason::Damaged, path, reason);
        throw Error(reason);
    }
    if (answer != static_cast<unsigned char>(Answer::Book)) throw DamagedAnswer("an unknown answer");
    Workbook book;
    const std::uint32_t sheets = in.U32();
    std::int64_t cells = 0;
    for (std::uint32_t s = 0; s < sheets; ++s) {
        Sheet& sheet = book.AddSheet(in.Text());
        const std::uint32_t count = in.U32();
        for (std::uint32_t c = 0; c < count; ++c) {
            if (++cells > kMaxReadCells) throw DamagedAnswer("cells past the bound");
            const std::uint32_t row = in.U32(), col = in.U32();
            if (row < 1 || row > 1048576 || col < 1 || col > 16384) throw DamagedAnswer("a cell outside the sheet");
            Cell cell;
            const unsigned char kind = in.Byte(), held = in.Byte();
            if (kind > static_cast<unsigned char>(Cell::Kind::Text) || held > static_cast<unsigned char>(Cell::Held::Formula))
                throw DamagedAnswer("an unknown cell");
            cell.kind = static_cast<Cell::Kind>(kind);
            cell.held = static_cast<Cell::Held>(held);
            cell.number = in.Number();
            cell.text = in.Text();
            cell.format = in.Text();
            sheet.SetCell(static_cast<int>(row), static_cast<int>(col), cell);
        }
    }
    if (!in.AtEnd()) throw DamagedAnswer("bytes after the workbook");
    return book;
}

}  // namespace workbook::wire
