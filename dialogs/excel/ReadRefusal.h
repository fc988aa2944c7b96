// The user's message, in the program's language, for a workbook read refused
// whole: every refusal of ReadWorkbookFile and of the read-back of a shown
// workbook (the file gone, empty, of another kind, cut short, damaged, past a
// limit, too much for the reader's memory or processor time, encrypted, not
// to be read from its disk). Each names the file, says why and what to do.
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace dialogs::excel {

struct ReadRefusal {
    // "The workbook cannot be read: [file]" followed by the body, or a
    // message of its own (an encrypted file, a reader that cannot start).
    QString text;
    // Why, "Nothing was changed." and what to do: the text without its
    // headline ("" when the message is one of its own), for a caller that
    // names the file in its own headline.
    QString body;
    bool encrypted = false;
};

// The refusal that `error` (thrown by ReadWorkbookFile or
// DesktopSession::ReadSaved) says about the file at `path`.
ReadRefusal ReadRefusalOf(const std::exception_ptr& error, const std::string& path);
// The shown workbook's file at `path` is gone.
ReadRefusal GoneRefusal(const std::string& path);

}  // namespace dialogs::excel
