/*
 * Turns a workbook, or the refusal of its file, into a byte answer and back. EncodeBook and
 * EncodeRefusal write four magic bytes, an Answer byte, then fixed-width little-endian numbers and
 * length-prefixed texts. Decode reads the same fields in the same order through Reader, which
 * pulls bytes from a Source in 64 KiB steps. Every count and length is checked before anything is
 * taken for it, and bytes left after the answer refuse it. The encoders and Decode must keep their
 * field order in step.
 */
#include "platform/workbook/WorkbookWire.h"

#include "platform/workbook/WorkbookFile.h"
#include "platform/workbook/WorkbookLimits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace workbook::wire {

namespace {

// Every answer opens with these bytes; Decode throws DamagedAnswer("no answer") when the first
// four differ.
constexpr char kMagic[4] = {'T', 'W', 'B', '1'};

// The lowest byte goes first: 0x01020304 is written as 04 03 02 01, the order Little reads back.
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}
// A text is its byte length in four bytes, then its bytes with nothing to end them.
void PutText(std::string& out, const std::string& text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// The answer read in small steps from its source, every count checked
// against the read's bounds before anything is taken for it.
class Reader {
public:
    // Only a reference to the source is held, so the source must outlive the Reader.
    explicit Reader(const Source& source) : source_(source) {}

    std::uint32_t U32() { return static_cast<std::uint32_t>(Little(4)); }
    unsigned char Byte() { return static_cast<unsigned char>(Little(1)); }
    double Number() {
        const std::uint64_t bits = Little(8);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A text whose length is charged before any of it is taken: `charge`
    // throws LimitError past a limit.
    template <class Charge>
    std::string Text(const Charge& charge) {
        // The length is read and charged before the text grows, so a huge length from a damaged
        // answer throws before any memory is taken for it.
        const std::uint32_t size = U32();
        try {
            charge(size);
        } catch (const LimitError& e) {
            throw DamagedAnswer(std::string("past a limit: ") + e.what());
        }
        std::string text;
        // Each pass takes what the buffer holds and refills it; Fill throws when the source ends
        // before `size` bytes arrive.
        while (text.size() < size) {
            Fill();
            const size_t take = std::min<size_t>(size - text.size(), end_ - at_);
            text.append(buffer_ + at_, take);
            at_ += take;
        }
        return text;
    }
    // Refills an empty buffer and is true only when the source gives 0 bytes. Fill relies on it to
    // refill, and Decode calls it after the answer to find trailing bytes.
    bool AtEnd() {
        if (at_ < end_) return false;
        at_ = end_ = 0;
        end_ = source_(buffer_, sizeof buffer_);
        return end_ == 0;
    }

private:
    // Assembles `bytes` bytes low first. Bytes 04 03 02 01 give 0x01020304; Byte and U32 truncate
    // the result to their width.
    std::uint64_t Little(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            Fill();
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(buffer_[at_++])) << (8 * i);
        }
        return value;
    }
    void Fill() {
        if (at_ < end_) return;
        if (AtEnd()) throw DamagedAnswer("the answer ends early");
    }
    const Source& source_;
    // The buffer lives inside the object, so each Reader is over 64 KiB.
    char buffer_[1 << 16];
    size_t at_ = 0, end_ = 0;
};

}  // namespace

std::string EncodeBook(const Workbook& book) {
    std::string out(kMagic, sizeof kMagic);
    out += static_cast<char>(Answer::Book);
    // Order: sheet count; then for each sheet its name, cells and merges.
    PutU32(out, static_cast<std::uint32_t>(book.SheetCount()));
    for (int s = 0; s < book.SheetCount(); ++s) {
        const Sheet& sheet = *book.GetSheet(s);
        PutText(out, sheet.Name());
        PutU32(out, static_cast<std::uint32_t>(sheet.Cells().size()));
        // Each cell: row, column, then one byte each for kind, held and formulaResult. Next come
        // the number's eight bytes of bits, low first, then text, format and formula, the order
        // Decode reads them in.
        for (const auto& [at, cell] : sheet.Cells()) {
            PutU32(out, static_cast<std::uint32_t>(at.first));
            PutU32(out, static_cast<std::uint32_t>(at.second));
            out += static_cast<char>(cell.kind);
            out += static_cast<char>(cell.held);
            out += static_cast<char>(cell.formulaResult ? 1 : 0);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &cell.number, sizeof bits);
            for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i) & 0xFF);
            PutText(out, cell.text);
            PutText(out, cell.format);
            PutText(out, cell.formula);
        }
        PutU32(out, static_cast<std::uint32_t>(sheet.Merges().size()));
        // Each merge is four numbers in this order, the order Decode reads them back in.
        for (const MergedRange& range : sheet.Merges())
            for (const int at : {range.firstRow, range.firstCol, range.lastRow, range.lastCol})
                PutU32(out, static_cast<std::uint32_t>(at));
    }
    return out;
}

// The first matching check decides the answer byte. An Error matching none goes out as Refused,
// with Why::Damaged and its what() as the detail.
std::string EncodeRefusal(const Error& refusal) {
    std::string out(kMagic, sizeof kMagic);
    if (dynamic_cast<const EncryptedError*>(&refusal)) {
        out += static_cast<char>(Answer::Encrypted);
    } else if (dynamic_cast<const UnreadableError*>(&refusal)) {
        out += static_cast<char>(Answer::Damaged);
    } else if (const auto* past = dynamic_cast<const LimitError*>(&refusal)) {
        out += static_cast<char>(Answer::PastLimit);
        out += static_cast<char>(past->limit());
    } else {
        const auto* refused = dynamic_cast<const RefusedError*>(&refusal);
        out += static_cast<char>(Answer::Refused);
        out += static_cast<char>(refused ? refused->why() : RefusedError::Why::Damaged);
        PutText(out, refused ? refused->detail() : refusal.what());
    }
    // Every refusal ends with its reason text, after any kind byte and detail.
    PutText(out, refusal.what());
    return out;
}

Workbook Decode(const Source& source, const std::string& path) {
    Reader in(source);
    for (char c : kMagic)
        if (static_cast<char>(in.Byte()) != c) throw DamagedAnswer("no answer");
    const unsigned char answer = in.Byte();
    if (answer != static_cast<unsigned char>(Answer::Book)) {
        const auto text = [&] {
            // Each refusal text may be at most kMaxReadTextBytes long; a longer length throws
            // DamagedAnswer before it is read.
            return in.Text([](std::uint32_t size) {
                if (size > kMaxReadTextBytes) throw LimitError(Limit::TextBytes);
            });
        };
        // Which refusal, known to this program: a limit of the file (the
        // reader's own bounds are no answer), a reason why.
        unsigned char kind = 0;
        std::string detail;
        if (answer == static_cast<unsigned char>(Answer::PastLimit)) {
            kind = in.Byte();
            // Values above Limit::Columns, or below for Why above Unread, are refused, so no cast
            // below yields a value outside the enum.
            if (kind > static_cast<unsigned char>(Limit::Columns)) throw DamagedAnswer("an unknown refusal");
        } else if (answer == static_cast<unsigned char>(Answer::Refused)) {
            kind = in.Byte();
            if (kind > static_cast<unsigned char>(RefusedError::Why::Unread)) throw DamagedAnswer("an unknown refusal");
            detail = text();
        } else if (answer != static_cast<unsigned char>(Answer::Encrypted) &&
                   answer != static_cast<unsigned char>(Answer::Damaged)) {
            throw DamagedAnswer("an unknown answer");
        }
        // The reason comes last for every refusal kind, and nothing may follow it.
        std::string reason = text();
        if (!in.AtEnd()) throw DamagedAnswer("bytes after the refusal");
        if (answer == static_cast<unsigned char>(Answer::Encrypted)) throw EncryptedError(reason, path);
        if (answer == static_cast<unsigned char>(Answer::Damaged))
            throw UnreadableError(UnreadableError::Reason::Damaged, path, reason);
        // The refusal is rebuilt here with the path this program knows, not one from the reader
        // process.
        if (answer == static_cast<unsigned char>(Answer::PastLimit)) throw LimitError(static_cast<Limit>(kind), reason);
        throw RefusedError(static_cast<RefusedError::Why>(kind), path, detail);
    }
    // Counted as the reader process counts what it answers (Tally), each
    // count and length before anything is taken for it.
    Workbook book;
    // A count past the Tally's bounds is a damaged answer here, not a refusal of the file, because
    // `charge` turns LimitError into DamagedAnswer.
    Tally tally;
    const auto charge = [&](const auto& take) {
        try {
            take();
        } catch (const LimitError& e) {
            throw DamagedAnswer(std::string("past a limit: ") + e.what());
        }
    };
    const std::uint32_t sheets = in.U32();
    // The sheet count is bounded before the loop, so the count alone cannot make the loop run
    // long.
    if (sheets > kMaxReadSheets) throw DamagedAnswer("sheets past the bound");
    for (std::uint32_t s = 0; s < sheets; ++s) {
        Sheet& sheet = book.AddSheet(in.Text([&](std::uint32_t size) { tally.Sheet(size); }));
        const std::uint32_t count = in.U32();
        // The cell count is charged before any cell is read; each cell's three texts are then
        // charged by length as they arrive.
        charge([&] { tally.Cells(count, 0); });
        for (std::uint32_t c = 0; c < count; ++c) {
            const std::uint32_t row = in.U32(), col = in.U32();
            // Rows run from 1 to 1048576 and columns from 1 to 16384, as EncodeBook writes them.
            if (row < 1 || row > 1048576 || col < 1 || col > 16384) throw DamagedAnswer("a cell outside the sheet");
            Cell cell;
            const unsigned char kind = in.Byte(), held = in.Byte(), formulaResult = in.Byte();
            if (kind > static_cast<unsigned char>(Cell::Kind::Text) || held > static_cast<unsigned char>(Cell::Held::Recalculate))
                throw DamagedAnswer("an unknown cell");
            cell.kind = static_cast<Cell::Kind>(kind);
            cell.held = static_cast<Cell::Held>(held);
            // Only the byte 1 counts as true; any other byte reads as false.
            cell.formulaResult = formulaResult == 1;
            cell.number = in.Number();
            const auto text = [&](std::uint32_t size) { tally.Cells(0, size); };
            cell.text = in.Text(text);
            cell.format = in.Text(text);
            cell.formula = in.Text(text);
            sheet.SetCell(static_cast<int>(row), static_cast<int>(col), std::move(cell));
        }
        const std::uint32_t merges = in.U32();
        charge([&] { tally.Merges(merges); });
        for (std::uint32_t m = 0; m < merges; ++m) {
            MergedRange range;
            range.firstRow = static_cast<int>(in.U32()), range.firstCol = static_cast<int>(in.U32());
            range.lastRow = static_cast<int>(in.U32()), range.lastCol = static_cast<int>(in.U32());
            // A range must keep first ≤ last in both directions, inside the same bounds as cells.
            if (range.firstRow < 1 || range.lastRow < range.firstRow || range.lastRow > 1048576 || range.firstCol < 1 ||
                range.lastCol < range.firstCol || range.lastCol > 16384)
                throw DamagedAnswer("a merged range outside the sheet");
            sheet.AddMerge(range);
        }
    }
    // Trailing bytes after the last sheet mean the answer is not the one EncodeBook wrote.
    if (!in.AtEnd()) throw DamagedAnswer("bytes after the workbook");
    return book;
}

Workbook Decode(const std::string& bytes, const std::string& path) {
    size_t at = 0;
    return Decode(
        [&](char* into, size_t size) {
            // Gives what is left, up to `size`, and 0 once all is taken, the end AtEnd looks for.
            // With 100000 bytes, the calls yield 65536, then 34464, then 0.
            const size_t take = std::min(size, bytes.size() - at);
            std::memcpy(into, bytes.data() + at, take);
            at += take;
            return take;
        },
        path);
}

}  // namespace workbook::wire
