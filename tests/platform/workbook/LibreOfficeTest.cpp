// The workbook layer against LibreOffice: an exported workbook, edited by the
// test's "user" with the layer, is re-saved by LibreOffice as ods and read
// back (one soffice run for the program).
#include "TestEnv.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(LibreOfficeTest, EditedWorkbookReadsBackAfterLibreOfficeSavedIt) {
    const fs::path dir = fs::temp_directory_path() / ("workbook_lo_" + std::to_string(::getpid()));
    fs::create_directories(dir / "out");
    struct Remove {
        fs::path dir;
        ~Remove() {
            std::error_code error;
            fs::remove_all(dir, error);
        }
    } remove{dir};

    workbook::Workbook book;
    workbook::Sheet& sheet = book.AddSheet("001");
    sheet.SetText(2, 2, "001");
    sheet.SetText(2, 3, "前ドア 左");
    sheet.SetText(3, 2, "Freq.[Hz]");
    sheet.SetText(3, 3, "Door Seal Upper_L");
    sheet.SetNumber(4, 2, 100, "0.0");
    sheet.SetNumber(4, 3, 0.125, "0.00");
    sheet.SetNumber(5, 2, 125, "0.0");
    sheet.SetNumber(5, 3, 1e-20, "0.00E+00");
    sheet.SetText(6, 3, "line\rnext");
    book.AddSheet("Target Cavity").SetText(2, 2, "Freq.[Hz]");
    const fs::path exported = dir / "export.xlsx";
    workbook::WriteXlsx(book, exported.string());

    // The user's edit: read the export, change one weight, save.
    workbook::Workbook edited = workbook::ReadWorkbookFile(exported.string());
    edited.FindSheet("001")->SetNumber(5, 3, 2.5, "0.00");
    const fs::path user = dir / "user.xlsx";
    workbook::WriteXlsx(edited, user.string());

    const std::string soffice = testenv::Soffice();
    ASSERT_FALSE(soffice.empty()) << "no LibreOffice program: TRELVA_SOFFICE names none";
    const std::string command = "timeout 240 " + soffice +
                                " -env:UserInstallation=file://" + (dir / "profile").string() +
                                " --headless --norestore --convert-to ods --outdir " + (dir / "out").string() +
                                " " + user.string() + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const workbook::Workbook back = workbook::ReadWorkbookFile((dir / "out" / "user.ods").string());
    ASSERT_EQ(back.SheetCount(), 2);
    EXPECT_EQ(back.GetSheet(0)->Name(), "001");
    EXPECT_EQ(back.GetSheet(1)->Name(), "Target Cavity");
    const workbook::Sheet& s = *back.GetSheet(0);
    EXPECT_EQ(s.GetText(2, 2), "001");
    EXPECT_TRUE(s.Get(2, 2).IsText());
    EXPECT_EQ(s.GetText(2, 3), "前ドア 左");
    EXPECT_EQ(s.GetText(3, 3), "Door Seal Upper_L");
    const std::vector<std::tuple<int, int, double>> numbers = {{4, 2, 100}, {4, 3, 0.125}, {5, 2, 125}, {5, 3, 2.5}};
    for (const auto& [row, col, expected] : numbers) {
        double value = -1;
        EXPECT_TRUE(s.GetNumber(row, col, value)) << row << "," << col;
        EXPECT_EQ(value, expected) << row << "," << col;
    }
    EXPECT_EQ(s.GetText(6, 3), "line\rnext");
}

}  // namespace
