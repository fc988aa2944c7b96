#include "platform/framework/RecentFileList.h"

#include "platform/registry/Store.h"

#include <algorithm>

namespace framework {

namespace {

// The list as the file holds it: "File1" on, each name once.
std::vector<std::string> ListIn(const registry::RegFile& file, const std::string& key, std::size_t capacity) {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < capacity; ++i) {
        auto value = file.Find(key, RecentFileList::ValueName(i));
        if (value && value->type == registry::ValueType::String && !value->text.empty() &&
            std::find(files.begin(), files.end(), value->text) == files.end())
            files.push_back(std::move(value->text));
    }
    return files;
}

}  // namespace

void RecentFileList::Apply(std::vector<std::string>& files, const Change& change) const {
    files.erase(std::remove(files.begin(), files.end(), change.path), files.end());
    if (!change.add) return;
    files.insert(files.begin(), change.path);
    if (files.size() > capacity_) files.resize(capacity_);
}

void RecentFileList::Record(Change change) {
    Apply(files_, change);
    // Only the last change of a path counts.
    std::erase_if(changes_, [&](const Change& c) { return c.path == change.path; });
    changes_.push_back(std::move(change));
}

void RecentFileList::Add(const std::string& path) {
    if (path.empty() || capacity_ == 0) return;
    Record({true, path});
}

void RecentFileList::Remove(std::size_t index) {
    if (index < files_.size()) RemovePath(files_[index]);
}

void RecentFileList::RemovePath(const std::string& path) {
    if (std::find(files_.begin(), files_.end(), path) != files_.end()) Record({false, path});
}

std::string RecentFileList::KeyPath(const std::string& company, const std::string& application) {
    return "Software\\" + company + "\\" + application + "\\Recent File List";
}

std::string RecentFileList::ValueName(std::size_t index) { return "File" + std::to_string(index + 1); }

void RecentFileList::ReadList(registry::Store& store, const std::string& keyPath) {
    files_ = ListIn(*store.File(), registry::NormalizeKeyPath(keyPath), capacity_);
    for (const Change& change : changes_) Apply(files_, change);
}

void RecentFileList::Save(registry::Store& store, const std::string& keyPath) {
    if (changes_.empty()) return;
    const std::string key = registry::NormalizeKeyPath(keyPath);
    std::vector<std::string> saved;
    store.Change([&](registry::RegFile& file) {
        saved = ListIn(file, key, capacity_);
        for (const Change& change : changes_) Apply(saved, change);
        bool changed = false;
        for (std::size_t i = 0; i < capacity_; ++i) {
            const std::string name = ValueName(i);
            if (i >= saved.size()) {
                changed = file.Erase(key, name) || changed;
                continue;
            }
            const registry::Value value = registry::Value::String(saved[i]);
            if (file.Holds(key, name, value)) continue;
            file.Set(key, name, value);
            changed = true;
        }
        return changed;
    });
    files_ = std::move(saved);
    changes_.clear();
}

}  // namespace framework
