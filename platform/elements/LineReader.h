#pragma once
// Line-by-line reader of the HSEA export text (docs/hsea-text.md) with one
// line of push-back. Every reader of that text shares it, so line numbers in
// error messages count the same way everywhere.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace elements {

// A damaged text file: the message names the line ("line 12: ...").
class TextFormatError : public std::runtime_error {
public:
    TextFormatError(int line, const std::string& what);
    int Line() const { return line_; }

private:
    int line_;
};

class LineReader {
public:
    // A line longer than this is taken as damage, not read into memory.
    static constexpr std::size_t kMaxLineLength = 16u << 20;

    // Reads from a stream that outlives the reader.
    explicit LineReader(std::istream& in);
    // Opens a file as every file a user can place is read (sys::UserFile:
    // a regular file only, opened without waiting, no larger than
    // kMaxFileBytes, read no further than its size at opening); IsOpen()
    // tells whether that worked, OpenError() why not.
    explicit LineReader(const std::filesystem::path& path);
    ~LineReader();

    // The largest file read: the HSEA export of a model far larger than any
    // vehicle (the text is read line by line, never held whole).
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t{4} << 30;

    bool IsOpen() const;
    // Why the file could not be opened (it names the file); empty when it was.
    const std::string& OpenError() const { return openError_; }

    // The next line without its line end ("\n", a trailing "\r" removed).
    // False at the end of the input. Throws TextFormatError on an overlong
    // line or a read error.
    bool ReadLine(std::string& line);
    // Makes the last line read the next one ReadLine gives back again (one
    // line deep: a second PushBack without a ReadLine in between is a logic
    // error and throws std::logic_error).
    void PushBack();
    // True at the end of the input (nothing pushed back and no more lines).
    bool AtEnd();

    // Number (1-based) of the last line handed out; 0 before the first.
    int LineNumber() const { return lineNo_; }

    // Throws TextFormatError for the last line handed out.
    [[noreturn]] void Fail(const std::string& what) const;

private:
    std::unique_ptr<std::streambuf> file_;
    std::istream* in_ = nullptr;
    std::unique_ptr<std::istream> fileStream_;
    std::string openError_;
    std::string last_;
    bool pushed_ = false;
    bool haveLast_ = false;
    int lineNo_ = 0;
};

// Splits a line at tab characters (an empty field between two tabs is kept).
std::vector<std::string_view> SplitTabs(std::string_view line);
// Parses a whole field as a finite double in the C locale; false otherwise.
bool ParseDouble(std::string_view field, double& value);
// Parses a whole field as a decimal int; false otherwise (or out of range).
bool ParseInt(std::string_view field, int& value);

}  // namespace elements
