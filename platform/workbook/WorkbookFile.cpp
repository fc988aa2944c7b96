#include "platform/workbook/WorkbookFile.h"

#include "platform/system/FileWriter.h"
#include "platform/system/TextCut.h"
#include "platform/system/UserFile.h"
#include "platform/workbook/OrcusHandlers.h"
#include "platform/workbook/XlsxReader.h"
#include "platform/workbook/ZipPackage.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace workbook {

// --- writer -------------------------------------------------------------------

namespace {

// A text that itself reads like an escape ("_x000D_") gets its underscore
// escaped ("_x005F_x000D_"), so the reader's decoding gives it back unchanged.
// libxlsxwriter escapes the control characters but not these.
std::string EscapeLiteralEscapes(const std::string& text) {
    if (text.find("_x") == std::string::npos) return text;
    std::string out;
    for (size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == '_' && DecodeXlsxEscapes(text.substr(pos, 7)).size() != std::min<size_t>(7, text.size() - pos))
            out += "_x005F";
        out += text[pos];
    }
    return out;
}

// A folder "<temporary folder>/trelva-xlsx-XXXXXX" only this user may enter
// (mkdtemp, mode 0700), removed with what it holds when the object dies.
class PrivateFolder {
public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trelva-xlsx-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

void WriteXlsx(const Workbook& book, const std::string& path) {
    std::string refused, reason;
    if (FindRefusedSheetName(book, refused, reason))
        throw Error("sheet name \"" + refused + "\" refused: " + reason);

    // libxlsxwriter writes only to a file it opens by name (this version
    // has no output into memory): it writes into a private folder, and the
    // workbook goes from there to its place through the program's writer.
    const PrivateFolder folder;
    if (folder.Path().empty()) throw Error("cannot create " + path + ": no private temporary folder");
    const std::string written = folder.Path() + "/book.xlsx";
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = const_cast<char*>(folder.Path().c_str());
    lxw_workbook* wb = workbook_new_opt(written.c_str(), &options);
    if (!wb) throw Error("cannot create " + path);
    std::unordered_map<std::string, lxw_format*> formats;
    const auto formatOf = [&](const std::string& code) -> lxw_format* {
        if (code.empty()) return nullptr;
        lxw_format*& format = formats[code];
        if (!format) {
            format = workbook_add_format(wb);
            format_set_num_format(format, code.c_str());
        }
        return format;
    };
    std::string failure;
    const int count = std::max(book.SheetCount(), 1);
    for (int i = 0; i < count && failure.empty(); ++i) {
        const Sheet* sheet = book.GetSheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet ? sheet->Name().c_str() : "Sheet1");
        if (!ws) {
            failure = "cannot add sheet " + (sheet ? sheet->Name() : std::string("Sheet1"));
            break;
        }
        if (!sheet) break;
        for (const auto& [col, width] : sheet->ColumnWidths())
            worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
                                 width, nullptr);
        for (const auto& [at, cell] : sheet->Cells()) {
            const auto row = static_cast<lxw_row_t>(at.first - 1);
            const auto col = static_cast<lxw_col_t>(at.second - 1);
            lxw_error error = LXW_NO_ERROR;
            if (cell.IsNumber()) error = worksheet_write_number(ws, row, col, XlsxNumber(cell.number), formatOf(cell.format));
            else if (cell.IsText()) error = worksheet_write_string(ws, row, col, EscapeLiteralEscapes(cell.text).c_str(), nullptr);
            if (error != LXW_NO_ERROR) {
                failure = std::string("cannot write a cell of ") + sheet->Name() + ": " + lxw_strerror(error);
                break;
            }
        }
    }
    const lxw_error closed = workbook_close(wb);
    if (failure.empty() && closed != LXW_NO_ERROR) failure = std::string("cannot write ") + path + ": " + lxw_strerror(closed);
    // A failed write leaves the file that was there as it was.
    if (!failure.empty()) throw Error(failure);
    try {
        sys::WriteFileCopy(written, path);
    } catch (const sys::UserFileError& e) {
        throw Error("cannot write " + path + ": " + e.what());
    } catch (const sys::FileWriteError& e) {
        throw WriteRefusedError(e);
    }
}

// --- reader -------------------------------------------------------------------

namespace {

// The most characters of a refusal's reason.
constexpr size_t kMostReasonChars = 1000;

// An encrypted workbook: an OOXML file encrypted with a password is an OLE
// compound file holding an "EncryptedPackage" stream; an encrypted ods
// describes its encryption in its manifest (`zip`: the bytes hold a zip that
// the bytes hold, if any).
bool IsEncrypted(const std::string& bytes, const ZipPackage* zip) {
    static const std::string kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (bytes.compare(0, kCompoundFile.size(), kCompoundFile) == 0) {
        std::string name;
        for (char c : std::string_view("EncryptedPackage")) name += c, name += '\0';
        return bytes.find(name) != std::string::npos;
    }
    if (!zip) return false;
    std::string manifest;
    return zip->Read("META-INF/manifest.xml", manifest) && manifest.find("encryption-data") != std::string::npos;
}

// What a zip that CheckZipParts took holds, told by its parts: an ods names
// its kind in its "mimetype" part, an xlsx lists its content types. The
// reader decides this itself: orcus's detection parses what it is given as
// XML of several kinds, and aborts on some damaged texts.
enum class Kind { Unknown, Xlsx, Ods };
Kind KindOfZip(const ZipPackage& zip) {
    std::string part;
    if (zip.Read("mimetype", part) && part.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0)
        return Kind::Ods;
    if (zip.Has("[Content_Types].xml")) return Kind::Xlsx;
    return Kind::Unknown;
}

std::string ReadFileBytes(const std::string& path) {
    try {
        return sys::ReadUserFile(path, kMaxWorkbookFileBytes);
    } catch (const sys::UserFileError& e) {
        if (e.reason() == sys::UserFileError::Reason::OutOfMemory) throw std::bad_alloc();  // the memory bound
        throw FileRefusedError(e);
    }
}

}  // namespace

Workbook ParseWorkbookFile(const std::string& path, ParseProgress* progress) {
    return ParseWorkbookBytes(ReadFileBytes(path), path, progress);
}

Workbook ParseWorkbookBytes(const std::string& bytes, const std::string& path, ParseProgress* progress) {
    ParseProgress ownProgress;
    ParseProgress& went = progress ? *progress : ownProgress;
    using Why = RefusedError::Why;
    const auto refusal = [&](const char* why) {
        // A parser that fails without a reason: the file is damaged.
        if (!*why)
            throw UnreadableError(UnreadableError::Reason::Damaged, path,
                                  "cannot read " + path + ": the file is damaged or not a workbook of a known kind");
        // The reason as the parser gave it, cut short: orcus's own texts
        // quote the file.
        return RefusedError(Why::Damaged, path, text::CutForMessage(why, kMostReasonChars));
    };
    if (bytes.empty()) throw RefusedError(Why::Empty, path, "the file is empty");
    bool zip = false;
    try {
        // The zip is opened and checked once; every part is read from it.
        const std::optional<ZipPackage> package = ZipPackage::Open(bytes);
        zip = package.has_value();
        if (IsEncrypted(bytes, package ? &*package : nullptr))
            throw EncryptedError("cannot read " + path + ": the file is encrypted with a password", path);
        const Kind kind = package ? KindOfZip(*package) : Kind::Unknown;
        const auto read = [&](Workbook book) {
            went.partBytes = package->BytesRead();
            // What the program will count when it decodes the answer.
            CheckWithinLimits(book);
            return book;
        };
        try {
            if (kind == Kind::Xlsx) return read(parse::ReadXlsx(*package, went));
            if (kind == Kind::Ods) return read(parse::ReadOds(*package, bytes, went));
        } catch (...) {
            went.partBytes = package->BytesRead();
            throw;
        }
    } catch (const EncryptedError&) {
        throw;
    } catch (const LimitError& e) {
        throw LimitError(e.limit(), "cannot read " + path + ": " + text::CutForMessage(e.what(), kMostReasonChars));
    } catch (const std::bad_alloc&) {
        throw;  // the reader process's memory bound: its caller says so
    } catch (const Error& e) {
        throw refusal(e.what());
    } catch (const std::exception& e) {
        throw refusal(e.what());
    } catch (...) {
        throw refusal("");
    }
    // A zip's first part without the directory at its end: a copy or a save cut short.
    if (!zip && bytes.compare(0, 4, "PK\x03\x04", 4) == 0)
        throw RefusedError(Why::CutShort, path, "the file breaks off before its end (an unfinished copy or save?)");
    throw RefusedError(Why::NotAWorkbook, path, "it is neither an xlsx nor an ods workbook");
}

}  // namespace workbook
