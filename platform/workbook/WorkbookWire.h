// The form in which the workbook reader process hands a workbook, or its
// refusal, back to the program (ReadWorkbookFile). The program decodes it
// strictly: every count is checked against the bytes left and against the
// read bounds of WorkbookFile.h, so nothing the reader process sends, damaged
// or not, can make the program take more than those bounds allow.
#pragma once

#include "platform/workbook/Workbook.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace workbook::wire {

// The reader process's exit code when it reached its memory bound (it
// answers nothing then).
inline constexpr int kReaderOutOfMemory = 3;

// What the reader process answers.
enum class Answer : unsigned char {
    Book = 0,       // a workbook follows
    Refused = 1,    // the file is refused (RefusedError): why, the reason and its detail follow
    Encrypted = 2,  // the file is encrypted (workbook::EncryptedError); the reason follows
    Damaged = 3,    // the parser failed without a reason (UnreadableError); the reason follows
    PastLimit = 4,  // the file is past a limit (LimitError): which, and the reason follow
};

std::string EncodeBook(const Workbook& book);
// The refusal as the reader process answers it: its kind (an Error that is
// none of the above is a RefusedError of a damaged file), with its words.
std::string EncodeRefusal(const Error& refusal);

// Decodes the answer about the file at `path`: the workbook, or throws the
// refusal it carries (RefusedError, LimitError, EncryptedError or
// UnreadableError with the reason sent). A damaged answer, or one past the
// bounds, throws
// DamagedAnswer. The answer is decoded as it arrives, straight into the
// workbook's cells: its bytes are never held whole.
struct DamagedAnswer : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Where the answer comes from: up to `size` bytes into `into`; 0 only at
// its end.
using Source = std::function<size_t(char* into, size_t size)>;
Workbook Decode(const Source& source, const std::string& path);
Workbook Decode(const std::string& bytes, const std::string& path);

}  // namespace workbook::wire
