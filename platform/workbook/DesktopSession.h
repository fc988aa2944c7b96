// Showing a workbook to the user: the workbook is written as an xlsx file
// into a folder the user can see (beside the project), opened in the user's
// spreadsheet program through the file opener, and read back from the saved
// file when the user says so. The program never ends the user's spreadsheet
// program, never overwrites an earlier export (each export gets a new file
// name) and never deletes one: the user may have saved edits into it.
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

// The folder exports go to: "Workbooks" inside `beside` (the project's
// folder), or inside the user's documents folder when `beside` is empty.
// Made when missing; throws Error when it cannot be made.
std::string ExportFolder(const std::string& beside);

class DesktopSession {
public:
    enum class ReadBack {
        Read,       // the saved file was read
        Unchanged,  // the file is as the export wrote it: the user did not save
        Missing,    // nothing was exported, or the file is gone
        Failed,     // not given by ReadSaved (it throws); for callers that catch
    };

    // Writes the workbook into `folder` as "<baseName>.xlsx" (or
    // "<baseName>-<n>.xlsx" when a workbook of that name, xlsx or ods, is
    // there already) and opens it. True when the opener opened it; false
    // when no program could: the file is written and held all the same, for
    // the user to open with any program and to be read back as usual.
    // Throws Error when it cannot be written (a refused sheet name included:
    // no file is made then).
    bool Show(const Workbook& book, const std::string& folder, const std::string& baseName);
    // Reads the exported file back after the user saved it; each call reads
    // the same file again (a retry after the user saved reads the edits).
    // When the user saved it in the spreadsheet program's own format beside
    // it ("<name>.ods"), that newer file is read. Throws Error when unreadable.
    ReadBack ReadSaved(Workbook& book);
    // The file the last ReadSaved read or tried to read ("" before one).
    const std::string& ReadPath() const { return readPath_; }

    bool HasExport() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // Forgets the export (the file stays where it is).
    void Forget() { path_.clear(), readPath_.clear(); }

private:
    std::string path_;
    std::string readPath_;
    std::int64_t writtenTime_ = 0;  // ms since the epoch
    std::int64_t writtenSize_ = 0;
};

}  // namespace workbook
