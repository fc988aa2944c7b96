#pragma once
// Ordered tables of names: the subsystem table that indexes the columns and
// rows of functions, and a plain string list.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace archive {
class Archive;
}

class CVmSubsystemTable {
public:
    CVmSubsystemTable() = default;
    CVmSubsystemTable(std::initializer_list<std::string> names) : names_(names) {}
    explicit CVmSubsystemTable(std::vector<std::string> names) : names_(std::move(names)) {}

    // Appends a name (duplicates are kept); returns its index.
    int Add(std::string name);
    // Appends every name of another table.
    void Append(const CVmSubsystemTable& other);
    void Clear() { names_.clear(); }
    // Deletes the entry at index (std::out_of_range outside the table).
    void Delete(int index);
    int GetCount() const { return static_cast<int>(names_.size()); }
    // Index of the first entry equal to name (exact), or -1.
    int GetIndex(std::string_view name) const;
    // std::out_of_range outside 0..GetCount()-1.
    const std::string& At(int index) const;
    void SetAt(int index, std::string name);
    const std::vector<std::string>& Names() const { return names_; }

    bool operator==(const CVmSubsystemTable& other) const = default;

    // Own project-file form: version byte, count, the names as strings.
    void Serialize(archive::Archive& ar);

private:
    std::vector<std::string> names_;
};

class CVmStringList {
public:
    CVmStringList() = default;
    CVmStringList(std::initializer_list<std::string> items) : items_(items) {}

    int GetCount() const { return static_cast<int>(items_.size()); }
    // Resizes: entries at kept positions stay, new entries are empty.
    void SetCount(int count);
    // Appends; returns the new index.
    int Add(std::string item);
    // std::out_of_range outside 0..GetCount()-1.
    const std::string& operator[](int index) const { return At(index); }
    std::string& operator[](int index);
    const std::string& At(int index) const;
    const std::string& GetAt(int index) const { return At(index); }
    void SetAt(int index, std::string item);
    void RemoveAt(int index);
    void Clear() { items_.clear(); }
    const std::vector<std::string>& Items() const { return items_; }

    bool operator==(const CVmStringList& other) const = default;

    // Own project-file form: version byte, count, the strings.
    void Serialize(archive::Archive& ar);

private:
    std::vector<std::string> items_;
};
