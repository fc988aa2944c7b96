#include "platform/graph/PropertyStore.h"

#include <QStringList>

#include <charconv>

namespace graph {

namespace {

template <typename T>
QString FormatShortest(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

template <typename T, typename Format>
QString JoinValues(const char* type, const std::vector<T>& values, Format format) {
    QStringList parts;
    for (const T& v : values) parts << format(v);
    return QString::fromLatin1(type) + QLatin1Char('{') + parts.join(QLatin1String(", ")) +
           QLatin1Char('}');
}

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

const QString kEmptyText;

} // namespace

QString FormatNumber(double value) { return FormatShortest(value); }
QString FormatNumber(float value) { return FormatShortest(value); }

QString PropertyWrite::ToString() const {
    const QString name = QString::number(id);
    switch (op) {
    case Op::Command:
        return value;
    case Op::TextElement:
        return QStringLiteral("%1[%2] = %3").arg(name).arg(index).arg(value);
    case Op::FloatCell:
        return QStringLiteral("%1[%2][%3] = %4").arg(name).arg(index).arg(point).arg(value);
    default:
        return name + QLatin1String(" = ") + value;
    }
}

bool PropertyStore::IsAxisProperty(int id) {
    return id == prop::YAxisLabel || id == prop::YScale || id == prop::YRangeMode ||
           id == prop::YMin || id == prop::YMax;
}

PropertyStore::Key PropertyStore::KeyOn(int id, int axis) {
    return {id, IsAxisProperty(id) ? axis : 0};
}

PropertyStore::Key PropertyStore::KeyOf(int id) const {
    if (!IsAxisProperty(id)) return {id, 0};
    const auto it = ints_.find({prop::WorkingAxis, 0});
    return {id, it == ints_.end() ? 0 : it->second};
}

void PropertyStore::Append(PropertyWrite::Op op, int id, QString value, int index, int point) {
    log_.push_back(PropertyWrite{op, id, index, point, std::move(value)});
}

void PropertyStore::SetInt(int id, int value) {
    ints_[KeyOf(id)] = value;
    Append(PropertyWrite::Op::Int, id, QString::number(value));
}

int PropertyStore::GetInt(int id, int fallback) const {
    const auto it = ints_.find(KeyOf(id));
    return it == ints_.end() ? fallback : it->second;
}

bool PropertyStore::HasInt(int id) const { return ints_.count(KeyOf(id)) != 0; }

void PropertyStore::SetText(int id, const QString& text) {
    texts_[KeyOf(id)] = text;
    Append(PropertyWrite::Op::Text, id, Quoted(text));
}

QString PropertyStore::GetText(int id) const {
    const auto it = texts_.find(KeyOf(id));
    return it == texts_.end() ? QString() : it->second;
}

void PropertyStore::SetTextElement(int id, int index, const QString& text) {
    if (index < 0) return;
    auto& array = textArrays_[id];
    if (static_cast<int>(array.size()) <= index) array.resize(static_cast<size_t>(index) + 1);
    array[static_cast<size_t>(index)] = text;
    Append(PropertyWrite::Op::TextElement, id, Quoted(text), index);
}

QString PropertyStore::GetTextElement(int id, int index) const {
    const auto it = textArrays_.find(id);
    if (it == textArrays_.end() || index < 0 || index >= static_cast<int>(it->second.size()))
        return kEmptyText;
    return it->second[static_cast<size_t>(index)];
}

void PropertyStore::SetIntArray(int id, std::vector<int> values) {
    Append(PropertyWrite::Op::IntArray, id,
           JoinValues("int", values, [](int v) { return QString::number(v); }));
    intArrays_[KeyOf(id)] = std::move(values);
}

void PropertyStore::SetFloatArray(int id, std::vector<float> values) {
    Append(PropertyWrite::Op::FloatArray, id,
           JoinValues("float", values, [](float v) { return FormatNumber(v); }));
    floatArrays_[KeyOf(id)] = std::move(values);
}

void PropertyStore::SetDoubleArray(int id, std::vector<double> values) {
    Append(PropertyWrite::Op::DoubleArray, id,
           JoinValues("double", values, [](double v) { return FormatNumber(v); }));
    doubleArrays_[KeyOf(id)] = std::move(values);
}

void PropertyStore::SetColorArray(int id, std::vector<ColorRef> values) {
    Append(PropertyWrite::Op::ColorArray, id, JoinValues("rgb", values, [](ColorRef c) {
               return QStringLiteral("(%1,%2,%3)").arg(RedOf(c)).arg(GreenOf(c)).arg(BlueOf(c));
           }));
    colorArrays_[KeyOf(id)] = std::move(values);
}

namespace {
template <typename Map>
const typename Map::mapped_type& FindOrEmpty(const Map& map, const typename Map::key_type& key) {
    static const typename Map::mapped_type empty;
    const auto it = map.find(key);
    return it == map.end() ? empty : it->second;
}
} // namespace

const std::vector<int>& PropertyStore::GetIntArray(int id) const {
    return FindOrEmpty(intArrays_, KeyOf(id));
}
const std::vector<float>& PropertyStore::GetFloatArray(int id) const {
    return FindOrEmpty(floatArrays_, KeyOf(id));
}
const std::vector<double>& PropertyStore::GetDoubleArray(int id) const {
    return FindOrEmpty(doubleArrays_, KeyOf(id));
}
const std::vector<ColorRef>& PropertyStore::GetColorArray(int id) const {
    return FindOrEmpty(colorArrays_, KeyOf(id));
}

void PropertyStore::SetFloatCell(int id, int subset, int point, float value) {
    if (subset < 0 || point < 0) return;
    cells_[{id, subset, point}] = value;
    Append(PropertyWrite::Op::FloatCell, id, FormatNumber(value), subset, point);
}

bool PropertyStore::GetFloatCell(int id, int subset, int point, float& value) const {
    if (subset < 0 || point < 0 || subset >= GetInt(prop::SubsetCount) ||
        point >= GetInt(prop::PointCount))
        return false;
    const auto it = cells_.find({id, subset, point});
    if (it == cells_.end()) return false;
    value = it->second;
    return true;
}

int PropertyStore::GetIntOnAxis(int id, int axis, int fallback) const {
    const auto it = ints_.find(KeyOn(id, axis));
    return it == ints_.end() ? fallback : it->second;
}

QString PropertyStore::GetTextOnAxis(int id, int axis) const {
    const auto it = texts_.find(KeyOn(id, axis));
    return it == texts_.end() ? QString() : it->second;
}

const std::vector<double>& PropertyStore::GetDoubleArrayOnAxis(int id, int axis) const {
    return FindOrEmpty(doubleArrays_, KeyOn(id, axis));
}

void PropertyStore::LogCommand(const QString& name) {
    Append(PropertyWrite::Op::Command, 0, name);
}

QStringList PropertyStore::LogLines() const {
    QStringList lines;
    for (const PropertyWrite& w : log_) lines << w.ToString();
    return lines;
}

} // namespace graph
