#pragma once
// Texts taken from a file and quoted in a message (a sheet, part, leak or
// group name, a cell's text or reference) are cut to a length a message box
// shows at once: a file may hold a name of many megabytes, which would take
// the window minutes to lay out.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The most characters of a quoted text.
inline constexpr std::size_t kMostQuotedChars = 200;

// `text` when it holds at most `most` characters, else its first `most`
// characters followed by "…". Never cuts inside a UTF-8 sequence; a byte that
// is no UTF-8 counts as one character and is kept as it is.
std::string CutForMessage(std::string_view text, std::size_t most = kMostQuotedChars);

}  // namespace text
