#pragma once
// Small parsing steps shared by the HSEA text readers of this library.

#include <string>
#include <string_view>
#include <vector>

#include "platform/elements/LineReader.h"

namespace elements::text {

// Reads the next line and, when its first field is `keyword`, returns its
// fields; otherwise pushes the line back (when there was one) and returns an
// empty vector.
std::vector<std::string_view> OpenSection(LineReader& in, std::string& line, std::string_view keyword);
// Field `index` as an int in [lo, hi]; fails the line otherwise.
int IntField(const LineReader& in, const std::vector<std::string_view>& fields, std::size_t index, int lo, int hi,
             const char* what);
// A number field; fails the line when it is not a finite number.
double NumberField(const LineReader& in, std::string_view field, const char* what);
// Fails unless the line has exactly `count` fields.
void ExpectFields(const LineReader& in, const std::vector<std::string_view>& fields, std::size_t count,
                  const char* what);
// Reads the next line or fails with "unexpected end of file (what)".
std::string& NextLine(LineReader& in, std::string& line, const char* what);
// Reads `count` lines "x<TAB>v0<TAB>...": x values into xs, values appended
// to values (width per line).
void ReadPointLines(LineReader& in, int count, int width, std::vector<double>& xs, std::vector<double>& values);

}  // namespace elements::text
