/*
 * Writes a workbook as a flat ODS document, shifts a sheet's cells for an inserted row or column,
 * and saves a batch of user edits in one headless LibreOffice conversion. When testenv::Soffice()
 * is empty, it writes xlsx directly instead. FlatOds builds the document cell by cell through
 * CellXml and Escaped. SaveAsTheUser writes each edit's input into a fresh numbered folder under
 * WorkDir() and converts them all into its "saved" subfolder. SaveOver then puts a result in place
 * of a shown file with a later modification time.
 */
#include "UserEdits.h"

#include "ShellWorld.h"
#include "TestEnv.h"

#include "platform/workbook/WorkbookFile.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>

namespace shelltest {

namespace fs = std::filesystem;

namespace {

// Replaces the four characters that would break XML text or a double-quoted attribute; apostrophes
// pass unchanged, and every attribute written here uses double quotes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string CellXml(const workbook::Cell& cell, int span) {
    // Only a span above 1 writes the spanned attribute, so an unmerged cell keeps the plain tag.
    std::string attributes = span > 1 ? " table:number-columns-spanned=\"" + std::to_string(span) + "\"" : "";
    if (cell.IsNumber())
        return "<table:table-cell" + attributes + " office:value-type=\"float\" office:value=\"" +
               workbook::FormatNumber(cell.number) + "\"/>";
    // Checked before the plain text case: the text "=A1+1" becomes table:formula="of:=A1+1", while
    // an empty text falls through to an empty string cell.
    if (cell.IsText() && !cell.text.empty() && cell.text[0] == '=')
        return "<table:table-cell" + attributes + " table:formula=\"of:" + Escaped(cell.text) + "\"/>";
    if (cell.IsText())
        return "<table:table-cell" + attributes + " office:value-type=\"string\"><text:p>" + Escaped(cell.text) +
               "</text:p></table:table-cell>";
    // Neither number nor text: an empty cell, still written so later cells in the row keep their
    // columns.
    return "<table:table-cell" + attributes + "/>";
}

}  // namespace

std::string FlatOds(const workbook::Workbook& book, const std::vector<Merge>& merges) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">\n"
        "<office:body><office:spreadsheet>\n";
    for (int s = 0; s < book.SheetCount(); ++s) {
        const workbook::Sheet& sheet = *book.GetSheet(s);
        xml += "<table:table table:name=\"" + Escaped(sheet.Name()) + "\">\n";
        // Rows and columns are 1-based up to MaxRow and MaxCol, and every row is written even when
        // empty.
        for (int row = 1; row <= sheet.MaxRow(); ++row) {
            xml += "<table:table-row>";
            for (int col = 1; col <= sheet.MaxCol(); ++col) {
                int span = 1;
                // If several merges name the same cell, the last one in the list wins.
                for (const Merge& m : merges)
                    if (m.sheet == sheet.Name() && m.row == row && m.col == col) span = m.span;
                xml += CellXml(sheet.Get(row, col), span);
                // A span of 3 at column 2 writes the cell and two covered cells, then col becomes
                // 4 and the loop's ++ moves to 5, so cells under the merge are never written.
                for (int k = 1; k < span; ++k) xml += "<table:covered-table-cell/>";
                col += span - 1;
            }
            xml += "</table:table-row>\n";
        }
        xml += "</table:table>\n";
    }
    return xml + "</office:spreadsheet></office:body></office:document>\n";
}

void InsertRow(workbook::Sheet& sheet, int row) {
    workbook::Sheet moved(sheet.Name());
    // Copies into a new sheet so a shifted cell never lands on one not yet read; inserting at row
    // 3 moves row 3 to 4 and leaves row 2.
    for (const auto& [at, cell] : sheet.Cells()) moved.SetCell(at.first >= row ? at.first + 1 : at.first, at.second, cell);
    sheet = moved;
}

void InsertColumn(workbook::Sheet& sheet, int col) {
    workbook::Sheet moved(sheet.Name());
    for (const auto& [at, cell] : sheet.Cells()) moved.SetCell(at.first, at.second >= col ? at.second + 1 : at.second, cell);
    sheet = moved;
}

std::map<std::string, fs::path> SaveAsTheUser(const std::vector<UserEdit>& edits, const std::string& extension) {
    // Each call gets its own numbered folder, so batches in one program never share files.
    static int batches = 0;
    const fs::path dir = WorkDir() / ("user-edits-" + std::to_string(++batches));
    fs::create_directories(dir);
    std::map<std::string, fs::path> saved;
    const std::string soffice = testenv::Soffice();
    if (soffice.empty()) {
        for (const UserEdit& edit : edits) {
            // Without LibreOffice the file is .xlsx whatever extension was asked for.
            saved[edit.name] = dir / (edit.name + ".xlsx");
            if (!edit.file.empty()) fs::copy_file(edit.file, saved[edit.name], fs::copy_options::overwrite_existing);
            else workbook::WriteXlsx(edit.book, saved[edit.name].string());
        }
        return saved;
    }
    std::string files;
    for (const UserEdit& edit : edits) {
        fs::path input = dir / (edit.name + ".fods");
        if (!edit.file.empty()) {
            // A given file keeps its own extension so the converter reads it as that type.
            input = dir / (edit.name + edit.file.extension().string());
            fs::copy_file(edit.file, input, fs::copy_options::overwrite_existing);
        } else {
            std::ofstream(input) << FlatOds(edit.book, edit.merges);
        }
        files += " " + input.string();
    }
    const fs::path out = dir / "saved";
    // A profile folder under WorkDir() keeps the run apart from any other LibreOffice profile, and
    // timeout ends a hung conversion after 600 seconds.
    const std::string command = "timeout 600 " + soffice + " -env:UserInstallation=file://" +
                                (WorkDir() / "soffice-profile").string() + " --headless --norestore --convert-to " + extension + " --outdir " + out.string() + files + " >/dev/null 2>&1";
    // A failed conversion would otherwise show only later, as a missing file
    // in whichever test reads it first.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    for (const UserEdit& edit : edits) {
        // The converter names each output after its input's stem with the new extension.
        saved[edit.name] = out / (edit.name + "." + extension);
        EXPECT_TRUE(fs::exists(saved[edit.name])) << saved[edit.name];
    }
    return saved;
}

void SaveOver(const fs::path& saved, const std::string& shown) {
    fs::copy_file(saved, shown, fs::copy_options::overwrite_existing);
    // Moves the modification time two seconds past what copy_file left, so the file reads as newer
    // than the export.
    fs::last_write_time(shown, fs::last_write_time(shown) + std::chrono::seconds(2));
}

}  // namespace shelltest
