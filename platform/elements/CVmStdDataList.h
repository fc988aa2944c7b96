#pragma once
// Numbered settings: a list of items, each with an integer id and a value of
// one kind (signed int, unsigned int or string). Several items may share an
// id; lookups give the first, or the n-th, item of an id in list order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace archive {
class Archive;
}

class CVmStdData {
public:
    enum Kind : std::uint8_t { kInt = 1, kUInt = 2, kString = 3 };

    virtual ~CVmStdData() = default;
    int GetId() const { return id_; }
    void SetId(int id) { id_ = id; }
    virtual Kind GetKind() const = 0;
    virtual std::unique_ptr<CVmStdData> Clone() const = 0;

protected:
    explicit CVmStdData(int id) : id_(id) {}

private:
    int id_;
};

class CVmStdIntData : public CVmStdData {
public:
    explicit CVmStdIntData(int id = 0, std::int32_t value = 0) : CVmStdData(id), value_(value) {}
    Kind GetKind() const override { return kInt; }
    std::unique_ptr<CVmStdData> Clone() const override { return std::make_unique<CVmStdIntData>(*this); }
    std::int32_t GetValue() const { return value_; }
    void SetValue(std::int32_t value) { value_ = value; }

private:
    std::int32_t value_;
};

class CVmStdUIntData : public CVmStdData {
public:
    explicit CVmStdUIntData(int id = 0, std::uint32_t value = 0) : CVmStdData(id), value_(value) {}
    Kind GetKind() const override { return kUInt; }
    std::unique_ptr<CVmStdData> Clone() const override { return std::make_unique<CVmStdUIntData>(*this); }
    std::uint32_t GetValue() const { return value_; }
    void SetValue(std::uint32_t value) { value_ = value; }

private:
    std::uint32_t value_;
};

class CVmStdStringData : public CVmStdData {
public:
    explicit CVmStdStringData(int id = 0, std::string value = {}) : CVmStdData(id), value_(std::move(value)) {}
    Kind GetKind() const override { return kString; }
    std::unique_ptr<CVmStdData> Clone() const override { return std::make_unique<CVmStdStringData>(*this); }
    const std::string& GetValue() const { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }

private:
    std::string value_;
};

class CVmStdDataList {
public:
    CVmStdDataList() = default;
    CVmStdDataList(const CVmStdDataList& other);  // deep copy
    CVmStdDataList& operator=(const CVmStdDataList& other);
    CVmStdDataList(CVmStdDataList&&) noexcept = default;
    CVmStdDataList& operator=(CVmStdDataList&&) noexcept = default;
    ~CVmStdDataList() = default;

    // The n-th item (0 = first) of an id in list order, or null.
    CVmStdData* GetData(int id, int nth = 0) const;
    // Typed form: null also when the item is of another kind.
    template <class T>
    T* GetDataAs(int id, int nth = 0) const { return dynamic_cast<T*>(GetData(id, nth)); }
    // Appends every item of the id, in list order, to `list`; returns the
    // number appended.
    int GetDataList(int id, std::vector<CVmStdData*>& list) const;
    int GetCount() const { return static_cast<int>(items_.size()); }
    // std::out_of_range outside 0..GetCount()-1.
    CVmStdData* GetAt(int index) const;

    // Appends an item (owned); returns it.
    CVmStdData* Add(std::unique_ptr<CVmStdData> item);
    // Sets the value of the id's item of kind T, made when there is none. Items
    // of another kind under the id (a damaged file) are deleted first: they
    // would hide the new one from GetDataAs.
    template <class T, class V>
    void Store(int id, V value) {
        if (T* item = GetDataAs<T>(id)) {
            item->SetValue(value);
            return;
        }
        DeleteData(id);
        Add(std::make_unique<T>(id, value));
    }
    // Deletes one item; false when it is not in the list.
    bool Delete(const CVmStdData* item);
    // Deletes every item of an id; returns how many.
    int DeleteData(int id);
    void DeleteAll();

    // Own project-file form: version byte, count, then per item a kind byte,
    // the id (int32) and the value (int32, uint32 or string).
    void Serialize(archive::Archive& ar);

private:
    std::vector<std::unique_ptr<CVmStdData>> items_;
};

// Gives access to an object's standard-data list.
class IVmStdDataAccessor {
public:
    virtual ~IVmStdDataAccessor() = default;
    virtual const CVmStdDataList& GetVmStdDataList() const = 0;
    virtual CVmStdDataList& GetVmStdDataList() = 0;
};
