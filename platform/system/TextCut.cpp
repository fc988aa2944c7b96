#include "platform/system/TextCut.h"

#include "platform/system/Utf8.h"

namespace text {

std::string CutForMessage(std::string_view text, std::size_t most) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size(); ++chars) {
    if (chars == most) return std::string(text.substr(0, at)) + "\u2026";
    const std::size_t n = Utf8SequenceLength(text, at);
    at += n == 0 ? 1 : n;
  }
  return std::string(text);
}

}  // namespace text
