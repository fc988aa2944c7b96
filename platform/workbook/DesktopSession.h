// Showing a workbook to the user: the workbook is written as an xlsx file
// into the process's private temporary folder (mode 0700, removed when the
// program ends), opened in the user's spreadsheet program through the file
// opener, and read back from the saved file when the user says so. The
// program never ends the user's spreadsheet program and never overwrites an
// earlier export: each export gets a new file name.
#pragma once

#include "platform/workbook/Workbook.h"

#include <cstdint>
#include <memory>
#include <string>

namespace workbook {

// Opens a local file in the program the desktop has for it (QDesktopServices
// by default); tests install their own.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool Open(const std::string& path) = 0;
};
FileOpener& Opener();
// Takes ownership; null puts the desktop opener back. Returns the previous one.
std::unique_ptr<FileOpener> InstallFileOpener(std::unique_ptr<FileOpener> opener);

// The private temporary folder of this process (made on first use).
std::string PrivateFolder();

class DesktopSession {
public:
    enum class ReadBack {
        Read,       // the saved file was read
        Unchanged,  // the file is as the export wrote it: the user did not save
        Missing,    // nothing was exported, or the file is gone
        Failed,     // not given by ReadSaved (it throws); for callers that catch
    };

    // Writes the workbook as "<baseName>.xlsx" (or "<baseName>-<n>.xlsx" when
    // that exists) and opens it. Throws Error when it cannot be written
    // (a refused sheet name included: no file is made then) or opened.
    void Show(const Workbook& book, const std::string& baseName);
    // Reads the exported file back after the user saved it. When the user
    // saved it in the spreadsheet program's own format beside it
    // ("<name>.ods"), that newer file is read. Throws Error when unreadable.
    ReadBack ReadSaved(Workbook& book) const;

    bool HasExport() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Forgets the export (the file stays where it is).
    void Forget() { path_.clear(); }

private:
    std::string path_;
    std::int64_t writtenTime_ = 0;  // ms since the epoch
    std::int64_t writtenSize_ = 0;
};

}  // namespace workbook
