#include "platform/workbook/ReadCells.h"

#include <cmath>
#include <cstdio>

namespace workbook::parse {

std::string CellName(std::int64_t row, std::int64_t col) {  // 0-based
    std::string letters;
    for (std::int64_t c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

Cell HeldCell(Cell::Held held, std::string shown) {
    Cell cell;
    cell.kind = Cell::Kind::Text;
    cell.held = held;
    cell.text = std::move(shown);
    return cell;
}

Cell FormulaWithoutResult(std::string formula, Cell::Held held) {
    if (formula.rfind("of:", 0) == 0) formula.erase(0, 3);
    if (formula.rfind('=', 0) == 0) formula.erase(0, 1);
    return HeldCell(held, "=" + (formula.empty() ? std::string("(formula)") : formula));
}

// Whether a number format shows its number as a date or a time: a date or
// time code (y, m, d, h, s, AM/PM) outside quoted texts, escaped characters
// and bracketed colours, conditions and locales; "[h]", "[mm]", "[ss]" are
// elapsed times. A lone "m" is a month. Date and time together is a date.
Cell::Held HeldOfFormat(const std::string& code) {
    bool date = false, time = false, month = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            if (close == std::string::npos) break;
            i = close;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown as it is (or is a fill or a space)
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            if (close == std::string::npos) break;
            const std::string inside = code.substr(i + 1, close - i - 1);
            if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string::npos) time = true;
            i = close;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == 'm') {
            month = true;
        } else if (c == 'a' && (code.compare(i, 5, "AM/PM") == 0 || code.compare(i, 5, "am/pm") == 0 ||
                                code.compare(i, 3, "A/P") == 0 || code.compare(i, 3, "a/p") == 0)) {
            time = true;
        }
    }
    if (date || (month && !time)) return Cell::Held::Date;
    if (time) return Cell::Held::Time;
    return Cell::Held::Value;
}

// A spreadsheet's day number as a date "YYYY-MM-DD" (with " HH:MM:SS" when
// it has a time of day) or a time "HH:MM:SS" (hours past 24 for a duration).
// Day 1 is 1900-01-01 and day 60 the 29th of February 1900 that spreadsheets
// count for compatibility; a number outside the years 1900 to 9999 is shown
// as the number it is.
std::string DayNumberText(double days, Cell::Held held) {
    if (!std::isfinite(days) || days < 0.0 || days >= 2958466.0) return FormatNumber(days);
    auto seconds = static_cast<std::int64_t>(std::llround(days * 86400.0));
    const std::int64_t day = seconds / 86400;
    seconds %= 86400;
    char clock[32];
    const std::int64_t hours = held == Cell::Held::Time ? day * 24 + seconds / 3600 : seconds / 3600;
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    if (held == Cell::Held::Time) return clock;
    std::int64_t y = 1900, m = 2, d = 29;
    if (day != 60) {
        // Days since 1970-01-01 to a civil date (H. Hinnant's days_from_civil inverse).
        std::int64_t z = day - (day < 60 ? 25568 : 25569) + 719468;
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const std::int64_t doe = z - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        d = doy - (153 * mp + 2) / 5 + 1;
        m = mp < 10 ? mp + 3 : mp - 9;
        y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    }
    char date[48];
    std::snprintf(date, sizeof date, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return seconds ? std::string(date) + " " + clock : std::string(date);
}

// The code of an xlsx built-in number format, which a file need not list
// ("" for general and for the ones the reader does not tell apart). Ids 27
// to 36 and 50 to 58 are the East Asian dates and times; their codes depend
// on the language Excel runs in, and these are Japanese Excel's (Chinese and
// Korean Excel's are dates and times at the same ids, but for 34, 35, 55 and
// 56, which Chinese Excel shows as times of day).
std::string BuiltInFormat(size_t id) {
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 11: return "0.00E+00";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 27: case 36: case 50: case 57: return "[$-411]ge.m.d";
    case 28: case 29: case 51: case 54: case 58: return "[$-411]ggge\"年\"m\"月\"d\"日\"";
    case 30: return "m/d/yy";
    case 31: return "yyyy\"年\"m\"月\"d\"日\"";
    case 32: return "h\"時\"mm\"分\"";
    case 33: return "h\"時\"mm\"分\"ss\"秒\"";
    case 34: case 52: case 55: return "yyyy\"年\"m\"月\"";
    case 35: case 53: case 56: return "m\"月\"d\"日\"";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mmss.0";
    default: return {};
    }
}

// "A1", "$B$12", "Sheet!C3" to a 0-based address (sheet 0); a text that is
// no address gives row and column -1.
ss::src_address_t ParseA1(std::string_view text) {
    const size_t bang = text.rfind('!');
    if (bang != std::string_view::npos) text.remove_prefix(bang + 1);
    ss::src_address_t address{0, -1, -1};
    size_t pos = 0;
    if (pos < text.size() && text[pos] == '$') ++pos;
    int col = 0;
    const size_t colStart = pos;
    while (pos < text.size() && ((text[pos] >= 'A' && text[pos] <= 'Z') || (text[pos] >= 'a' && text[pos] <= 'z'))) {
        col = col * 26 + ((text[pos] | 0x20) - 'a' + 1);
        if (col > kMaxCols) return address;
        ++pos;
    }
    if (pos == colStart) return address;
    if (pos < text.size() && text[pos] == '$') ++pos;
    int row = 0;
    const size_t rowStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        row = row * 10 + (text[pos] - '0');
        if (row > kMaxRows) return address;
        ++pos;
    }
    if (pos == rowStart || pos != text.size() || row < 1) return address;
    address.row = row - 1;
    address.column = col - 1;
    return address;
}

}  // namespace workbook::parse
