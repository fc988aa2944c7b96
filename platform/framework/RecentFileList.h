#pragma once
// The recent-file list: the last opened or saved project files, most recent
// first, kept in the registry under "Software\<company>\<application>\Recent
// File List" as "File1", "File2", ... (no Qt: the list is plain data).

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

    // Reads the list (missing key: empty list; never creates the key).
    void ReadList(registry::Store& store, const std::string& keyPath);
    // Writes the list (removes values beyond its end).
    void WriteList(registry::Store& store, const std::string& keyPath) const;

private:
    std::size_t capacity_;
    std::vector<std::string> files_;
};

}  // namespace framework
