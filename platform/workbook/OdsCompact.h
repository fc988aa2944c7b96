// The content of an ods file as orcus is given it: runs of empty cells that
// the file writes one element a cell merged into one element a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace workbook::parse {

// `xml` (an ods content that passed CheckXml) with every run of empty cells
// written one after the other merged into one element that repeats over the
// run's columns; nullopt when it holds no such run, or when merging them
// takes out less than a quarter of it. A cell is empty when it
// is written as an empty element whose only attributes are its repeat count
// and its style; a run is of one kind (table-cell or covered-table-cell)
// and one style, with nothing but blanks between its elements. orcus's
// parser keeps every element of the part until the parse ends (some 11 bytes
// a byte of XML on its thread): a row of 16 000 empty cells written one by
// one costs it 3 MB, merged it costs one element, and what orcus reads from
// the sheet is the same.
std::optional<std::string> MergeEmptyCells(std::string_view xml);

}  // namespace workbook::parse
