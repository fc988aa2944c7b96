#include "platform/elements/CVmFuncElement.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/elements/ElementIo.h"

namespace {
constexpr std::uint8_t kVersion = 1;

[[noreturn]] void ThrowIndex(const std::string& what)
{
    throw std::out_of_range(what);
}

std::size_t CheckedProduct(std::size_t a, std::size_t b)
{
    if (b != 0 && a > std::numeric_limits<std::size_t>::max() / sizeof(double) / b)
        throw std::length_error("function of frequency too large");
    return a * b;
}
}  // namespace

CVmFuncElement::CVmFuncElement(std::string name, CMElement* parent, int type, int count, int width)
    : CMElement(std::move(name), parent, type)
{
    Reshape(count, width);
}

void CVmFuncElement::Reshape(int count, int width)
{
    if (count < 0 || width < 0)
        throw std::invalid_argument("function of frequency with a negative size");
    const std::size_t cells = CheckedProduct(static_cast<std::size_t>(count), static_cast<std::size_t>(width));
    x_.assign(static_cast<std::size_t>(count), 0.0);
    values_.assign(cells, 0.0);
    count_ = count;
    width_ = width;
}

void CVmFuncElement::CheckPoint(int i) const
{
    if (i < 0 || i >= count_)
        ThrowIndex(std::string(ClassName()) + " \"" + GetName() + "\": point " + std::to_string(i) + " of " +
                   std::to_string(count_));
}

double CVmFuncElement::DataIndex(int i) const
{
    CheckPoint(i);
    return x_[static_cast<std::size_t>(i)];
}

double& CVmFuncElement::DataIndex(int i)
{
    CheckPoint(i);
    return x_[static_cast<std::size_t>(i)];
}

void CVmFuncElement::SetDataIndexes(const std::vector<double>& xs)
{
    const std::size_t n = xs.size() < x_.size() ? xs.size() : x_.size();
    for (std::size_t i = 0; i < n; ++i)
        x_[i] = xs[i];
}

void CVmFuncElement::AssignData(std::vector<double> xs, std::vector<double> values)
{
    if (xs.size() != x_.size() || values.size() != values_.size())
        throw std::invalid_argument("CVmFuncElement::AssignData: data of another shape");
    x_ = std::move(xs);
    values_ = std::move(values);
}

void CVmFuncElement::AdoptData(std::vector<double> xs, std::vector<double> values)
{
    if (values.size() != xs.size() * static_cast<std::size_t>(width_))
        throw std::invalid_argument("CVmFuncElement::AdoptData: data of another shape");
    count_ = static_cast<int>(xs.size());
    x_ = std::move(xs);
    values_ = std::move(values);
}

void CVmFuncElement::Empty() { SetAllValues(0.0); }

void CVmFuncElement::SetAllValues(double v)
{
    for (double& value : values_)
        value = v;
}

bool CVmFuncElement::CopyValuesFrom(const CVmFuncElement& other)
{
    if (other.count_ != count_ || other.width_ != width_) return false;
    std::copy(other.x_.begin(), other.x_.end(), x_.begin());
    std::copy(other.values_.begin(), other.values_.end(), values_.begin());
    return true;
}

bool CVmFuncElement::CopyValuesFrom(const CVmFuncElement& other, int k)
{
    if (other.count_ != count_ || other.width_ != width_ || k < 0 || k >= width_) return false;
    for (int i = 0; i < count_; ++i) {
        const auto at = static_cast<std::size_t>(i) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(k);
        values_[at] = other.values_[at];
    }
    return true;
}

double* CVmFuncElement::GetDataPointer(int i)
{
    CheckPoint(i);
    return values_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width_);
}

const double* CVmFuncElement::GetDataPointer(int i) const
{
    CheckPoint(i);
    return values_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width_);
}

double& CVmFuncElement::Cell(int i, int k)
{
    CheckPoint(i);
    if (k < 0 || k >= width_)
        ThrowIndex(std::string(ClassName()) + " \"" + GetName() + "\": value " + std::to_string(k) + " of " +
                   std::to_string(width_));
    return values_[static_cast<std::size_t>(i) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(k)];
}

double CVmFuncElement::Cell(int i, int k) const { return const_cast<CVmFuncElement*>(this)->Cell(i, k); }

void CVmFuncElement::Serialize(archive::Archive& ar)
{
    using namespace elements::io;
    if (ar.IsStoring()) {
        WriteVersion(ar, kVersion);
        ar << static_cast<std::int32_t>(count_) << static_cast<std::int32_t>(width_);
        for (double x : x_)
            ar << x;
        for (double v : values_)
            ar << v;
        CMElement::Serialize(ar);
        return;
    }
    ReadVersion(ar, "CVmFuncElement", kVersion);
    const std::size_t at = ar.Position();
    const std::int32_t count = ar.ReadInt32();
    const std::int32_t width = ar.ReadInt32();
    if (count < 0 || width < 0)
        ar.Fail(archive::ErrorKind::BadCount, at, "negative size of a function of frequency");
    if (width != ExpectedWidth())
        ar.Fail(archive::ErrorKind::BadData, at,
                std::string(ClassName()) + ": " + std::to_string(width) + " values per point, " +
                    std::to_string(ExpectedWidth()) + " expected");
    // x values and values together: count * (1 + width) doubles.
    const auto needed = static_cast<unsigned long long>(count) * (1ULL + static_cast<unsigned long long>(width)) * 8ULL;
    if (needed > ar.BytesLeft())
        ar.Fail(archive::ErrorKind::BadCount, at,
                "function of frequency larger than the bytes left (" + std::to_string(count) + " points of " +
                    std::to_string(width) + " values)");
    Reshape(count, width);
    for (double& x : x_)
        x = ar.ReadDouble();
    for (double& v : values_)
        v = ar.ReadDouble();
    CMElement::Serialize(ar);
}
