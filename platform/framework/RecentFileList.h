#pragma once
// The recent-file list: the last opened or saved project files, most recent
// first, kept in the registry under "Software\<company>\<application>\Recent
// File List" as "File1", "File2", ... (no Qt: the list is plain data).
//
// Several programs may run at once, each with its own list: a program saves
// what it changed (a file put first, a file taken out) into the list as the
// registry holds it then, never its whole list over another program's.

#include <cstddef>
#include <string>
#include <vector>

namespace registry {
class Store;
}

namespace framework {

class RecentFileList {
public:
    explicit RecentFileList(std::size_t capacity = 10) : capacity_(capacity) {}

    std::size_t Capacity() const { return capacity_; }
    const std::vector<std::string>& Files() const { return files_; }
    std::size_t Size() const { return files_.size(); }

    // Puts a path first (moving it when listed already; the oldest drops out
    // when the list is full).
    void Add(const std::string& path);
    // Removes the entry at index (0 = most recent); nothing when out of range.
    void Remove(std::size_t index);
    // Removes the path when listed.
    void RemovePath(const std::string& path);

    // Registry key and value names of the list.
    static std::string KeyPath(const std::string& company, const std::string& application);
    static std::string ValueName(std::size_t index);  // "File1" for index 0

    // Reads the list (missing key: empty list; never creates the key); the
    // changes not saved yet stay applied over it.
    void ReadList(registry::Store& store, const std::string& keyPath);
    // Saves the changes made since the last save: applied to the list as the
    // registry holds it now and written in one change of the file, under its
    // lock (another program's entries are kept, and a program killed halfway
    // leaves the old list or the new one, whole). The list becomes what was
    // saved. Nothing is written when nothing changed. Throws
    // registry::RegistryError when the file cannot be written; the changes
    // are then kept for the next save.
    void Save(registry::Store& store, const std::string& keyPath);

private:
    struct Change {
        bool add = false;  // put first; else taken out
        std::string path;
    };
    void Apply(std::vector<std::string>& files, const Change& change) const;
    void Record(Change change);

    std::size_t capacity_;
    std::vector<std::string> files_;
    std::vector<Change> changes_;  // not saved yet, oldest first
};

}  // namespace framework
