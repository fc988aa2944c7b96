#include "platform/elements/CMElement.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "platform/elements/ElementIo.h"

namespace {
constexpr std::uint8_t kVersion = 1;
// Smallest archive object: a 2-byte null tag.
constexpr std::size_t kMinObjectBytes = 2;

[[noreturn]] void ThrowIndex(const char* what, int index, int size)
{
    throw std::out_of_range(std::string(what) + ": index " + std::to_string(index) + " of " +
                            std::to_string(size));
}
}  // namespace

// --- CMElementList ----------------------------------------------------------

CMElementList::~CMElementList() { Clear(); }

CMElementList::CMElementList(CMElementList&& other) noexcept : owning_(other.owning_), items_(std::move(other.items_))
{
    other.items_.clear();
}

CMElementList& CMElementList::operator=(CMElementList&& other) noexcept
{
    if (this != &other) {
        Clear();
        owning_ = other.owning_;
        items_ = std::move(other.items_);
        other.items_.clear();
    }
    return *this;
}

int CMElementList::Add(CMElement* element)
{
    items_.push_back(element);
    return GetSize() - 1;
}

int CMElementList::Add(std::unique_ptr<CMElement> element) { return Add(element.release()); }

void CMElementList::InsertAt(int index, CMElement* element)
{
    if (index < 0 || index > GetSize())
        ThrowIndex("CMElementList::InsertAt", index, GetSize());
    items_.insert(items_.begin() + index, element);
}

void CMElementList::CheckIndex(int index) const
{
    if (index < 0 || index >= GetSize())
        ThrowIndex("CMElementList", index, GetSize());
}

CMElement* CMElementList::GetAt(int index) const
{
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

int CMElementList::Find(const CMElement* element) const
{
    const auto it = std::find(items_.begin(), items_.end(), element);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

CMElement* CMElementList::Detach(int index)
{
    CheckIndex(index);
    CMElement* element = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return element;
}

void CMElementList::Remove(int index)
{
    CMElement* element = Detach(index);
    if (owning_)
        delete element;
}

bool CMElementList::Remove(CMElement* element)
{
    const int index = Find(element);
    if (index < 0)
        return false;
    Remove(index);
    return true;
}

void CMElementList::Clear()
{
    std::vector<CMElement*> items;
    items.swap(items_);
    if (owning_) {
        for (CMElement* element : items)
            delete element;
    }
}

// --- CMElement --------------------------------------------------------------

CMElement::CMElement() = default;

CMElement::CMElement(std::string name, CMElement* parent, int type)
    : type_(type), name_(std::move(name)), parent_(parent)
{
}

CMElement::CMElement(const CMElement& other) : archive::Object(other), type_(other.type_), name_(other.name_), parent_(other.parent_)
{
}

CMElement::~CMElement() = default;

CMElement* CMElement::GetChild(int index) const
{
    if (index < 0 || index >= GetChildCount())
        ThrowIndex("CMElement::GetChild", index, GetChildCount());
    return children_[static_cast<std::size_t>(index)].get();
}

int CMElement::IndexOfChild(const CMElement* child) const
{
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == child)
            return static_cast<int>(i);
    }
    return -1;
}

CMElement* CMElement::AddChild(CMElement* child) { return InsertChild(GetChildCount(), child); }

CMElement* CMElement::InsertChild(int index, CMElement* child)
{
    if (!child)
        return nullptr;
    if (index < 0 || index > GetChildCount())
        ThrowIndex("CMElement::InsertChild", index, GetChildCount());
    // A cycle would make the tree delete itself; a child still held by another
    // element would be deleted twice.
    for (const CMElement* e = this; e; e = e->parent_) {
        if (e == child)
            throw std::invalid_argument("CMElement::AddChild: an element cannot contain itself");
    }
    if (child->parent_ && child->parent_ != this && child->parent_->IndexOfChild(child) >= 0)
        throw std::invalid_argument("CMElement::AddChild: the element is a child of another element");
    if (IndexOfChild(child) >= 0)
        throw std::invalid_argument("CMElement::AddChild: the element is already a child");
    child->parent_ = this;
    children_.insert(children_.begin() + index, std::unique_ptr<CMElement>(child));
    return child;
}

std::unique_ptr<CMElement> CMElement::RemoveChild(CMElement* child)
{
    const int index = IndexOfChild(child);
    if (index < 0)
        return nullptr;
    std::unique_ptr<CMElement> owned = std::move(children_[static_cast<std::size_t>(index)]);
    children_.erase(children_.begin() + index);
    return owned;
}

bool CMElement::DeleteChild(CMElement* child) { return RemoveChild(child) != nullptr; }

void CMElement::DeleteChildAt(int index)
{
    if (index < 0 || index >= GetChildCount())
        ThrowIndex("CMElement::DeleteChildAt", index, GetChildCount());
    children_.erase(children_.begin() + index);
}

void CMElement::RemoveAll()
{
    // Detach first so that a destructor looking at its parent sees a
    // consistent tree.
    std::vector<std::unique_ptr<CMElement>> gone;
    gone.swap(children_);
}

void CMElement::SortChildren(const std::function<bool(const CMElement*, const CMElement*)>& less)
{
    std::stable_sort(children_.begin(), children_.end(),
                     [&less](const std::unique_ptr<CMElement>& a, const std::unique_ptr<CMElement>& b) {
                         return less(a.get(), b.get());
                     });
}

CMElement* CMElement::FindFirst(const std::function<bool(const CMElement*)>& match, bool deep) const
{
    for (const auto& child : children_) {
        if (match(child.get()))
            return child.get();
        if (deep) {
            if (CMElement* found = child->FindFirst(match, true))
                return found;
        }
    }
    return nullptr;
}

CMElement* CMElement::FindOneChild(int type, bool deep) const
{
    return FindFirst([type](const CMElement* e) { return e->type_ == type; }, deep);
}

CMElement* CMElement::FindOneChild(std::string_view name, bool deep) const
{
    return FindFirst([name](const CMElement* e) { return e->name_ == name; }, deep);
}

CMElement* CMElement::FindOneChild(int type, std::string_view name, bool deep) const
{
    return FindFirst([type, name](const CMElement* e) { return e->type_ == type && e->name_ == name; }, deep);
}

CMElement* CMElement::FindOneChildByClass(std::string_view className, bool deep) const
{
    return FindFirst([className](const CMElement* e) { return e->ClassName() == className; }, deep);
}

void CMElement::ForEach(const std::function<void(CMElement*)>& f) const
{
    f(const_cast<CMElement*>(this));
    for (const auto& child : children_)
        child->ForEach(f);
}

int CMElement::Find(std::string_view className, CMElementList& list) const
{
    const int before = list.GetSize();
    ForEach([&](CMElement* e) {
        if (e->ClassName() == className)
            list.Add(e);
    });
    return list.GetSize() - before;
}

int CMElement::FindAllOfType(int type, CMElementList& list) const
{
    const int before = list.GetSize();
    for (const auto& child : children_) {
        child->ForEach([&](CMElement* e) {
            if (e->type_ == type)
                list.Add(e);
        });
    }
    return list.GetSize() - before;
}

CMElement* CMElement::FindParent(int type) const
{
    for (CMElement* e = parent_; e; e = e->parent_) {
        if (e->type_ == type)
            return e;
    }
    return nullptr;
}

std::unique_ptr<CMElement> CMElement::Clone() const { return std::unique_ptr<CMElement>(new CMElement(*this)); }

std::unique_ptr<CMElement> CMElement::Duplicate(CMElement* parent) const
{
    std::unique_ptr<CMElement> copy = Clone();
    if (!copy || typeid(*copy) != typeid(*this))
        throw std::logic_error(std::string("CMElement::Duplicate: ") + std::string(ClassName()) +
                               " does not clone itself");
    copy->parent_ = parent;
    copy->children_.clear();
    copy->children_.reserve(children_.size());
    for (const auto& child : children_)
        copy->children_.push_back(child->Duplicate(copy.get()));
    return copy;
}

void CMElement::Serialize(archive::Archive& ar)
{
    using namespace elements::io;
    if (ar.IsStoring()) {
        WriteVersion(ar, kVersion);
        ar << static_cast<std::int32_t>(type_) << name_ << static_cast<std::int32_t>(children_.size());
        for (const auto& child : children_)
            ar.WriteObject(child.get());
        return;
    }
    ReadVersion(ar, kClassName, kVersion);
    type_ = ar.ReadInt32();
    name_ = ar.ReadString();
    const int count = ReadCount(ar, kMinObjectBytes);
    RemoveAll();
    children_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CMElement> child = ar.ReadObjectAs<CMElement>();
        if (!child)
            continue;  // a null entry holds nothing to keep
        child->parent_ = this;
        children_.push_back(std::move(child));
    }
}
