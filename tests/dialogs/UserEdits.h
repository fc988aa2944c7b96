#pragma once
// Workbooks as a user's spreadsheet program saves them: each edit is written
// as a flat ODS document (numbers, texts, formulas, merged cells) and all of
// a program's edits are saved as xlsx by LibreOffice in one run (it is slow to
// start). Without LibreOffice (testenv::Soffice() empty) the workbook is written
// directly and a formula stays its text.

#include "platform/workbook/Workbook.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace shelltest {

// Cells the user merged: `span` columns from (row, col) of a sheet.
struct Merge {
    std::string sheet;
    int row = 0, col = 0, span = 2;
};

struct UserEdit {
    std::string name;  // a file name without extension, unique in the program
    workbook::Workbook book;
    std::vector<Merge> merges;
    // A file the program wrote, opened and saved as it is (`book` unused).
    std::filesystem::path file = {};
};

// The flat ODS text of a workbook: a text cell beginning with "=" is that
// formula, evaluated by the spreadsheet program when it saves.
std::string FlatOds(const workbook::Workbook& book, const std::vector<Merge>& merges = {});
// Inserts an empty row before `row`: every cell at or below it moves down one.
void InsertRow(workbook::Sheet& sheet, int row);
// Inserts an empty column before `col`: every cell at or right of it moves right one.
void InsertColumn(workbook::Sheet& sheet, int col);
// Saves every edit as xlsx or ods (LibreOffice, one run: each start of it
// costs seconds of processor time, so a test program gathers its workbooks
// into one call): the files by name.
std::map<std::string, std::filesystem::path> SaveAsTheUser(const std::vector<UserEdit>& edits,
                                                           const std::string& extension = "xlsx");
// Copies a saved file over a shown one, newer than the export, as a save would.
void SaveOver(const std::filesystem::path& saved, const std::string& shown);

}  // namespace shelltest
