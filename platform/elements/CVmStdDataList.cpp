#include "platform/elements/CVmStdDataList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/elements/ElementIo.h"

namespace {
constexpr std::uint8_t kVersion = 1;
// kind byte + id + the smallest value (an empty string's length byte)
constexpr std::size_t kMinItemBytes = 1 + 4 + 1;
}  // namespace

CVmStdDataList::CVmStdDataList(const CVmStdDataList& other)
{
    items_.reserve(other.items_.size());
    for (const auto& item : other.items_)
        items_.push_back(item->Clone());
}

CVmStdDataList& CVmStdDataList::operator=(const CVmStdDataList& other)
{
    if (this != &other) {
        CVmStdDataList copy(other);
        items_ = std::move(copy.items_);
    }
    return *this;
}

CVmStdData* CVmStdDataList::GetData(int id, int nth) const
{
    for (const auto& item : items_) {
        if (item->GetId() == id && nth-- == 0)
            return item.get();
    }
    return nullptr;
}

int CVmStdDataList::GetDataList(int id, std::vector<CVmStdData*>& list) const
{
    int added = 0;
    for (const auto& item : items_) {
        if (item->GetId() == id) {
            list.push_back(item.get());
            ++added;
        }
    }
    return added;
}

CVmStdData* CVmStdDataList::GetAt(int index) const
{
    if (index < 0 || index >= GetCount())
        throw std::out_of_range("CVmStdDataList: index " + std::to_string(index) + " of " +
                                std::to_string(GetCount()));
    return items_[static_cast<std::size_t>(index)].get();
}

CVmStdData* CVmStdDataList::Add(std::unique_ptr<CVmStdData> item)
{
    if (!item)
        throw std::invalid_argument("CVmStdDataList::Add: null item");
    items_.push_back(std::move(item));
    return items_.back().get();
}

bool CVmStdDataList::Delete(const CVmStdData* item)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

int CVmStdDataList::DeleteData(int id)
{
    const auto before = items_.size();
    std::erase_if(items_, [id](const auto& p) { return p->GetId() == id; });
    return static_cast<int>(before - items_.size());
}

void CVmStdDataList::DeleteAll() { items_.clear(); }

void CVmStdDataList::Serialize(archive::Archive& ar)
{
    using namespace elements::io;
    if (ar.IsStoring()) {
        WriteVersion(ar, kVersion);
        ar << static_cast<std::int32_t>(items_.size());
        for (const auto& item : items_) {
            ar << static_cast<std::uint8_t>(item->GetKind()) << static_cast<std::int32_t>(item->GetId());
            switch (item->GetKind()) {
            case CVmStdData::kInt:
                ar << static_cast<const CVmStdIntData&>(*item).GetValue();
                break;
            case CVmStdData::kUInt:
                ar << static_cast<const CVmStdUIntData&>(*item).GetValue();
                break;
            case CVmStdData::kString:
                ar << static_cast<const CVmStdStringData&>(*item).GetValue();
                break;
            }
        }
        return;
    }
    ReadVersion(ar, "CVmStdDataList", kVersion);
    const int count = ReadCount(ar, kMinItemBytes);
    std::vector<std::unique_ptr<CVmStdData>> read;
    read.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::size_t at = ar.Position();
        const std::uint8_t kind = ar.ReadUInt8();
        const std::int32_t id = ar.ReadInt32();
        switch (kind) {
        case CVmStdData::kInt:
            read.push_back(std::make_unique<CVmStdIntData>(id, ar.ReadInt32()));
            break;
        case CVmStdData::kUInt:
            read.push_back(std::make_unique<CVmStdUIntData>(id, ar.ReadUInt32()));
            break;
        case CVmStdData::kString:
            read.push_back(std::make_unique<CVmStdStringData>(id, ar.ReadString()));
            break;
        default:
            ar.Fail(archive::ErrorKind::BadData, at, "standard data item of unknown kind " + std::to_string(kind));
        }
    }
    items_ = std::move(read);
}
