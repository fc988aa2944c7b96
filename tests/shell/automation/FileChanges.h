#pragma once
// What users' tools and other programs do to a project file that a program
// has open: backups, restores, changes of rights, links, which leave its
// bytes as they were, and other programs' saves, which do not. The save
// tests of the window and of a program started by a client share them.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace automation_test {

struct FileChange {
    const char* name;
    std::function<void(const std::filesystem::path& file)> make;
    // Another program's bytes are in the file afterwards.
    bool othersBytes = false;
};
const std::vector<FileChange>& FileChanges();

// The whole file, and a file made to hold `bytes` (written in place).
std::string FileBytes(const std::filesystem::path& file);
void PutFileBytes(const std::filesystem::path& file, const std::string& bytes);
// Another program's save of the project in `file`: its bytes with one of
// them changed, written beside it and renamed over it.
std::string SaveOfAnotherProgram(const std::filesystem::path& file);

}  // namespace automation_test
