#pragma once
// Base of every model element: an integer type id, a name, a parent and owned,
// ordered children. Elements are archive objects: Serialize writes the
// element's own data and then its children as objects, recreated by class name
// on reading. An element owns its children and deletes them with itself.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"

class CMElement;

// A list of element pointers. An owning list deletes its elements when they
// are removed or when the list dies; a borrowing list (the default) never does.
class CMElementList {
public:
    explicit CMElementList(bool owning = false) : owning_(owning) {}
    ~CMElementList();
    CMElementList(const CMElementList&) = delete;
    CMElementList& operator=(const CMElementList&) = delete;
    CMElementList(CMElementList&& other) noexcept;
    CMElementList& operator=(CMElementList&& other) noexcept;

    bool IsOwning() const { return owning_; }
    // Appends (an owning list takes ownership); returns the new index.
    int Add(CMElement* element);
    int Add(std::unique_ptr<CMElement> element);
    void InsertAt(int index, CMElement* element);
    int GetSize() const { return static_cast<int>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    // std::out_of_range outside 0..GetSize()-1.
    CMElement* GetAt(int index) const;
    CMElement* operator[](int index) const { return GetAt(index); }
    // Index of the element, or -1.
    int Find(const CMElement* element) const;
    // Removes the entry at index (an owning list deletes the element).
    void Remove(int index);
    // Removes the entry of the element if present (an owning list deletes it).
    bool Remove(CMElement* element);
    // Removes the entry at index without deleting it; the caller owns it.
    CMElement* Detach(int index);
    // Removes every entry (an owning list deletes them).
    void Clear();

    std::vector<CMElement*>::const_iterator begin() const { return items_.begin(); }
    std::vector<CMElement*>::const_iterator end() const { return items_.end(); }

private:
    void CheckIndex(int index) const;

    bool owning_;
    std::vector<CMElement*> items_;
};

class CMElement : public archive::Object {
public:
    static constexpr const char* kClassName = "CMElement";

    // Empty name, no parent, type 0 (the archive's factory form).
    CMElement();
    // The parent is only referred to: the new element is not added to its
    // children (AddChild does that).
    CMElement(std::string name, CMElement* parent, int type);
    ~CMElement() override;
    CMElement& operator=(const CMElement&) = delete;

    // --- identity ---------------------------------------------------------
    int GetType() const { return type_; }
    void SetType(int type) { type_ = type; }
    const std::string& GetName() const { return name_; }
    const std::string& GetElementName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    CMElement* GetParent() const { return parent_; }
    void SetParent(CMElement* parent) { parent_ = parent; }
    template <class T>
    bool IsKindOf() const { return dynamic_cast<const T*>(this) != nullptr; }

    // --- children ---------------------------------------------------------
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    // std::out_of_range outside 0..GetChildCount()-1.
    CMElement* GetChild(int index) const;
    CMElement* GetChildAt(int index) const { return GetChild(index); }
    // Index of a direct child, or -1.
    int IndexOfChild(const CMElement* child) const;

    // Appends a child and takes ownership; its parent becomes this element.
    // Returns the child. A null child is ignored (returns null); adding an
    // element to itself or to one of its own descendants throws
    // std::invalid_argument.
    CMElement* AddChild(CMElement* child);
    template <class T>
    T* AddChild(std::unique_ptr<T> child)
    {
        T* raw = child.get();
        AddChild(static_cast<CMElement*>(child.release()));
        return raw;
    }
    // Inserts a child at index (0..count) and takes ownership.
    CMElement* InsertChild(int index, CMElement* child);

    // Removes a direct child and gives its ownership to the caller (its
    // parent pointer is kept); null when it is not a child.
    std::unique_ptr<CMElement> RemoveChild(CMElement* child);
    // Removes and deletes a direct child; false when it is not a child.
    bool DeleteChild(CMElement* child);
    void DeleteChildAt(int index);
    // Removes and deletes all children.
    void RemoveAll();
    // Orders the children by a "less than" comparison (stable).
    void SortChildren(const std::function<bool(const CMElement*, const CMElement*)>& less);

    // --- finding ----------------------------------------------------------
    // First direct child (with deep: first in depth-first pre-order among all
    // descendants) of the type / of the name (exact, case-sensitive) / of both
    // / of the class; null when none.
    CMElement* FindOneChild(int type, bool deep = false) const;
    CMElement* FindOneChild(std::string_view name, bool deep = false) const;
    CMElement* FindOneChild(int type, std::string_view name, bool deep = false) const;
    // (A string literal would otherwise turn into the bool of (type, deep).)
    CMElement* FindOneChild(int type, const char* name, bool deep = false) const
    {
        return FindOneChild(type, std::string_view(name ? name : ""), deep);
    }
    CMElement* FindOneChildByClass(std::string_view className, bool deep = false) const;
    template <class T>
    T* FindOneChild(bool deep = false) const
    {
        return static_cast<T*>(FindFirst([](const CMElement* e) { return e->IsKindOf<T>(); }, deep));
    }
    // The element itself when it is of the class, then every descendant of the
    // class in depth-first pre-order, appended to the list; returns the count
    // appended. By class name the match is exact (no base classes).
    int Find(std::string_view className, CMElementList& list) const;
    template <class T>
    std::vector<T*> Find() const
    {
        std::vector<T*> out;
        ForEach([&out](CMElement* e) {
            if (auto* t = dynamic_cast<T*>(e))
                out.push_back(t);
        });
        return out;
    }
    // Every descendant (not the element itself) of the type, pre-order.
    int FindAllOfType(int type, CMElementList& list) const;
    // Nearest ancestor (not the element itself) of the type, or null.
    CMElement* FindParent(int type) const;
    // Calls f for the element itself and every descendant, pre-order.
    void ForEach(const std::function<void(CMElement*)>& f) const;

    // --- copying ----------------------------------------------------------
    // Deep copy: the element's own data (Clone) and duplicates of all its
    // children; the copy's parent is `parent` (it is not added to it).
    std::unique_ptr<CMElement> Duplicate(CMElement* parent = nullptr) const;
    template <class T>
    std::unique_ptr<T> DuplicateAs(CMElement* parent = nullptr) const
    {
        std::unique_ptr<CMElement> copy = Duplicate(parent);
        return std::unique_ptr<T>(static_cast<T*>(copy.release()));
    }

    // --- archive ----------------------------------------------------------
    std::string_view ClassName() const override { return kClassName; }
    // Writes/reads: version byte, type, name, child count, then each child as
    // an archive object. Reading deletes existing children first.
    void Serialize(archive::Archive& ar) override;

protected:
    // Copies type, name and parent, never the children (Duplicate adds them).
    CMElement(const CMElement& other);
    // A copy of this element's own data without children. Every class below
    // CMElement that can be duplicated overrides it (typically
    // `return std::unique_ptr<CMElement>(new Self(*this));`); Duplicate
    // refuses a clone of another class with std::logic_error.
    virtual std::unique_ptr<CMElement> Clone() const;

    CMElement* FindFirst(const std::function<bool(const CMElement*)>& match, bool deep) const;

private:
    int type_ = 0;
    std::string name_;
    CMElement* parent_ = nullptr;
    std::vector<std::unique_ptr<CMElement>> children_;
};

// Registers every element class of this library with the archive's class
// registry (call once at start; safe to call again).
void RegisterElementClasses();
