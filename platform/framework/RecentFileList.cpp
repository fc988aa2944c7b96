#include "platform/framework/RecentFileList.h"

#include "platform/registry/Store.h"

#include <algorithm>

namespace framework {

void RecentFileList::Add(const std::string& path) {
    if (path.empty() || capacity_ == 0) return;
    RemovePath(path);
    files_.insert(files_.begin(), path);
    if (files_.size() > capacity_) files_.resize(capacity_);
}

void RecentFileList::Remove(std::size_t index) {
    if (index < files_.size()) files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(index));
}

void RecentFileList::RemovePath(const std::string& path) {
    files_.erase(std::remove(files_.begin(), files_.end(), path), files_.end());
}

std::string RecentFileList::KeyPath(const std::string& company, const std::string& application) {
    return "Software\\" + company + "\\" + application + "\\Recent File List";
}

std::string RecentFileList::ValueName(std::size_t index) { return "File" + std::to_string(index + 1); }

void RecentFileList::ReadList(registry::Store& store, const std::string& keyPath) {
    files_.clear();
    for (std::size_t i = 0; i < capacity_; ++i) {
        const auto path = store.ReadString(keyPath, ValueName(i));
        if (path && !path->empty() && std::find(files_.begin(), files_.end(), *path) == files_.end())
            files_.push_back(*path);
    }
}

void RecentFileList::WriteList(registry::Store& store, const std::string& keyPath) const {
    for (std::size_t i = 0; i < files_.size(); ++i) store.WriteString(keyPath, ValueName(i), files_[i]);
    for (std::size_t i = files_.size(); i < capacity_; ++i)
        if (store.ReadString(keyPath, ValueName(i))) store.DeleteValue(keyPath, ValueName(i));
}

}  // namespace framework
