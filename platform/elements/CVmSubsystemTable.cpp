#include "platform/elements/CVmSubsystemTable.h"

#include <stdexcept>

#include "platform/elements/ElementIo.h"

namespace {
constexpr std::uint8_t kTableVersion = 1;
constexpr std::uint8_t kListVersion = 1;

void CheckIndex(const char* what, int index, std::size_t size)
{
    if (index < 0 || static_cast<std::size_t>(index) >= size)
        throw std::out_of_range(std::string(what) + ": index " + std::to_string(index) + " of " +
                                std::to_string(size));
}

// Both tables write a version byte, a count and the strings; an empty string
// takes one byte, so the count is checked against one byte per entry.
void SerializeStrings(archive::Archive& ar, std::vector<std::string>& items, const char* className,
                      std::uint8_t version)
{
    if (ar.IsStoring()) {
        elements::io::WriteVersion(ar, version);
        ar << static_cast<std::int32_t>(items.size());
        for (const std::string& s : items)
            ar << s;
        return;
    }
    elements::io::ReadVersion(ar, className, version);
    const int count = elements::io::ReadCount(ar, 1);
    std::vector<std::string> read;
    read.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        read.push_back(ar.ReadString());
    items = std::move(read);
}
}  // namespace

int CVmSubsystemTable::Add(std::string name)
{
    names_.push_back(std::move(name));
    return GetCount() - 1;
}

void CVmSubsystemTable::Append(const CVmSubsystemTable& other)
{
    const std::vector<std::string> copy = other.names_;  // other may be this table
    names_.insert(names_.end(), copy.begin(), copy.end());
}

void CVmSubsystemTable::Delete(int index)
{
    CheckIndex("CVmSubsystemTable::Delete", index, names_.size());
    names_.erase(names_.begin() + index);
}

int CVmSubsystemTable::GetIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name)
            return static_cast<int>(i);
    }
    return -1;
}

const std::string& CVmSubsystemTable::At(int index) const
{
    CheckIndex("CVmSubsystemTable::At", index, names_.size());
    return names_[static_cast<std::size_t>(index)];
}

void CVmSubsystemTable::SetAt(int index, std::string name)
{
    CheckIndex("CVmSubsystemTable::SetAt", index, names_.size());
    names_[static_cast<std::size_t>(index)] = std::move(name);
}

void CVmSubsystemTable::Serialize(archive::Archive& ar)
{
    SerializeStrings(ar, names_, "CVmSubsystemTable", kTableVersion);
}

void CVmStringList::SetCount(int count)
{
    if (count < 0)
        throw std::invalid_argument("CVmStringList::SetCount: negative count");
    items_.resize(static_cast<std::size_t>(count));
}

int CVmStringList::Add(std::string item)
{
    items_.push_back(std::move(item));
    return GetCount() - 1;
}

std::string& CVmStringList::operator[](int index)
{
    CheckIndex("CVmStringList", index, items_.size());
    return items_[static_cast<std::size_t>(index)];
}

const std::string& CVmStringList::At(int index) const
{
    CheckIndex("CVmStringList", index, items_.size());
    return items_[static_cast<std::size_t>(index)];
}

void CVmStringList::SetAt(int index, std::string item) { (*this)[index] = std::move(item); }

void CVmStringList::RemoveAt(int index)
{
    CheckIndex("CVmStringList::RemoveAt", index, items_.size());
    items_.erase(items_.begin() + index);
}

void CVmStringList::Serialize(archive::Archive& ar) { SerializeStrings(ar, items_, "CVmStringList", kListVersion); }
