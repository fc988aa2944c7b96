// The content of an ods file as orcus is given it: runs of empty cells that
// the file writes one element a cell merged into one element a run, and the
// empty cells that end a row left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace workbook::parse {

// `xml` (an ods content that passed CheckXml) with every run of empty cells
// written one after the other merged into one element that repeats over the
// run's columns, and the empty cells that end a row (with only blanks
// between them and the row's end) left out; nullopt when it holds neither,
// or when this takes out less than a quarter of it and leaves out fewer
// columns than it has bytes. A cell is empty when it is written as an empty
// element whose only attributes are its repeat count and its style; a run is
// of one kind (table-cell or covered-table-cell) and one style, with nothing
// but blanks between its elements. orcus's parser keeps every element of the
// part until the parse ends (some 11 bytes a byte of XML on its thread): a
// row of 16 000 empty cells written one by one costs it 3 MB, merged it
// costs one element. And it steps through every column an empty cell
// repeats over: LibreOffice pads every row of a sheet that has a style to
// its last column (an element repeated over 16 000 columns), which took it
// 2 ns a column, 3.5 s for a sheet of 105 000 rows. What orcus reads from
// the sheet is the same either way.
std::optional<std::string> CompactEmptyCells(std::string_view xml);

}  // namespace workbook::parse
