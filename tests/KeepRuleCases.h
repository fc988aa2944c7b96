// The one table of the keep rule (text::KeepWrittenValue for a text field,
// text::KeepWrittenNumber for a workbook cell) that the rule itself, the text
// readers and the workbook read-backs are run through. Each row is a weight:
// the text files write it "%.2f", a workbook cell holds its number; `field`
// and `cell` are what another program left there. A kept row stores the
// stored weight with all its digits; any other stores what was read.
#pragma once

#include <cfloat>

namespace keeprule {

struct Case {
    const char* what;
    double stored;      // the weight before the read
    const char* field;  // the text file's field
    bool fieldKept;
    double cell;        // the workbook cell's number
    bool cellKept;
};

inline constexpr Case kCases[] = {
    {"as written", 0.704, "0.70", true, 0.704, true},
    {"\"10\" for \"10.00\"", 10.004, "10", true, 10.004, true},
    {"\"0.7\" for \"0.70\"", 0.701, "0.7", true, 0.701, true},
    {"more digits: \"57.350\" over \"57.35\"", 57.354, "57.350", false, 57.35, false},
    {"another number", 0.701, "0.8", false, 0.8, false},
    {"blanks and a CR around", 0.701, " 0.70 \r", true, 0.701, true},
    {"U+2212 minus sign", -1.504, "\xE2\x88\x92" "1.50", true, -1.504, true},
    // Excel and LibreOffice keep 15 significant digits of the 16 a cell is
    // written with.
    {"15 digits of a 17-digit weight", 0.12345678901234568, "0.12", true, 0.123456789012346, true},
    {"15 digits of DBL_MIN (a subnormal)", DBL_MIN, "0.00", true, 2.2250738585072e-308, true},
    // Written "1.126221703511515", whose double lies just below the tie:
    // LibreOffice rounds the text half up, not the double down.
    {"15 digits half up of a 17-digit weight at a 5 tie", 1.1262217035115154, "1.13", true, 1.12622170351152, true},
    // Gnumeric reads the written "0.1590235444270338" an ulp off and writes
    // back all 17 digits of what it read.
    {"the written digits read an ulp off", 0.15902354442703384, "0.16", true, 0.15902354442703379, true},
    // LibreOffice's ods keeps at most 20 decimal places: 14 digits here.
    {"20 decimal places of a small weight", 1.3007201553147678e-07, "0.00", true, 1.3007201553148e-07, true},
    {"another small weight", 1.3007201553147678e-07, "0.00", true, 1.3007201553149e-07, false},
    {"zero with more digits", 0.001, "0.000", false, 0.0, false},
};

}  // namespace keeprule
