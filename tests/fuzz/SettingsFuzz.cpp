// Fuzz target of the settings file parse: the input is the text of a
// settings file as the store reads it (registry::RegFile::Parse), then
// changed as the program changes it and written again (Format). Any text is
// read: a line that cannot be read is skipped and counted. Beyond a crash, a
// hang, a leak or a sanitizer report, these trap:
// - the text written is not read back whole: read and written again it
//   differs, or a line of it is skipped (the next program would lose values);
// - a comment line of the input is lost or one is made up by a rewrite,
//   before or after a change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/RegFile.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Lines that begin with ';' once leading blanks are passed over.
std::size_t CommentLines(std::string_view text) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) eol = text.size();
    const std::size_t first = text.find_first_not_of(" \t", at);
    if (first < eol && text[first] == ';') ++count;
    at = eol + 1;
  }
  return count;
}

// Written, read back and written again: the same text, nothing skipped.
void RequireWholeRoundTrip(const std::string& written) {
  const registry::RegFile again = registry::RegFile::Parse(written);
  Require(again.SkippedLines() == 0);
  Require(again.Format() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t comments = CommentLines(text);
  registry::RegFile file = registry::RegFile::Parse(text);
  const std::string written = file.Format();
  Require(CommentLines(written) == comments);
  RequireWholeRoundTrip(written);

  // The changes the program makes: a value set, a key made, a value of the
  // company key deleted (with the comments above it).
  const std::string company = "Software\\Velmora";
  file.Set(company, "Language", registry::Value::DWord(9));
  file.Set(company + "\\TRELVA\\Recent File List", "File1", registry::Value::String(std::string(text, 0, 40)));
  for (const std::string& name : file.ValueNames(company))
    if (name != "Language") {
      Require(file.Erase(company, name));
      break;
    }
  file.CreateKey("Software\\Velmora\\TRELVA2\\Settings");
  const std::string changed = file.Format();
  Require(CommentLines(changed) == comments);
  RequireWholeRoundTrip(changed);
  return 0;
}
