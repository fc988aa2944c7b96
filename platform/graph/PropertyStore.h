// The properties of one graph control, keyed by the numeric ids the views set, and the log of
// every write. Values stay until they are written again: a rebuild that leaves an id alone keeps
// the value an earlier rebuild gave it.
//
// The y-axis properties (label, scale, range mode, minimum, maximum) belong to the working axis
// (property WorkingAxis at the time of the write or read); every other id has one value.
#pragma once

#include "platform/graph/GraphProperty.h"

#include <QString>
#include <QStringList>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace graph {

// One write to the store, as the view made it.
struct PropertyWrite {
    enum class Op { Int, Text, TextElement, IntArray, FloatArray, DoubleArray, ColorArray,
                    FloatCell, Command };
    Op op = Op::Int;
    int id = 0;     // the property id; 0 for a command
    int index = -1; // the element of a text array, or the subset of a cell
    int point = -1; // the point of a cell
    QString value;  // the value as text (C locale); the command's name

    // "2155 = 1", "2105 = \"TL\"", "2125[1] = \"Base\"", "3271 = int{6, 1, 0}",
    // "3007 = float{0.8, 0.2}", "3620 = double{100}", "2190 = rgb{(0,128,255)}",
    // "2140[0][3] = 12.5", "reinitialize".
    QString ToString() const;
    bool operator==(const PropertyWrite&) const = default;
};

class PropertyStore {
public:
    // Ordinal 7 / 8.
    void SetInt(int id, int value);
    int GetInt(int id, int fallback = 0) const;
    bool HasInt(int id) const;
    // Ordinal 9.
    void SetText(int id, const QString& text);
    QString GetText(int id) const;
    // Ordinal 5: one element of a text array; the array grows as needed.
    void SetTextElement(int id, int index, const QString& text);
    QString GetTextElement(int id, int index) const;
    // Ordinal 3, by element type.
    void SetIntArray(int id, std::vector<int> values);
    void SetFloatArray(int id, std::vector<float> values);
    void SetDoubleArray(int id, std::vector<double> values);
    void SetColorArray(int id, std::vector<ColorRef> values);
    const std::vector<int>& GetIntArray(int id) const;
    const std::vector<float>& GetFloatArray(int id) const;
    const std::vector<double>& GetDoubleArray(int id) const;
    const std::vector<ColorRef>& GetColorArray(int id) const;
    // Ordinal 50 / 51: a cell per subset and point. Get delivers (returns true) only a cell
    // that was set and lies within the current subset and point counts.
    void SetFloatCell(int id, int subset, int point, float value);
    bool GetFloatCell(int id, int subset, int point, float& value) const;

    // Reading the y-axis properties of a given axis, whatever the working axis.
    int GetIntOnAxis(int id, int axis, int fallback = 0) const;
    QString GetTextOnAxis(int id, int axis) const;
    const std::vector<double>& GetDoubleArrayOnAxis(int id, int axis) const;

    // The operations the view asks of the control (take up, regenerate, point moved) are
    // logged too, so that a test sees where a rebuild ended.
    void LogCommand(const QString& name);

    const std::vector<PropertyWrite>& Log() const { return log_; }
    QStringList LogLines() const;
    void ClearLog() { log_.clear(); }

    // Whether id is one of the y-axis properties kept per axis.
    static bool IsAxisProperty(int id);

private:
    using Key = std::pair<int, int>; // id, axis (0 for ids that are not per axis)
    Key KeyOf(int id) const;
    static Key KeyOn(int id, int axis);
    void Append(PropertyWrite::Op op, int id, QString value, int index = -1, int point = -1);

    std::map<Key, int> ints_;
    std::map<Key, QString> texts_;
    std::map<int, std::vector<QString>> textArrays_;
    std::map<Key, std::vector<int>> intArrays_;
    std::map<Key, std::vector<float>> floatArrays_;
    std::map<Key, std::vector<double>> doubleArrays_;
    std::map<Key, std::vector<ColorRef>> colorArrays_;
    std::map<std::tuple<int, int, int>, float> cells_;
    std::vector<PropertyWrite> log_;
};

// Shortest round-trip text of a number in the C locale.
QString FormatNumber(double value);
QString FormatNumber(float value);

} // namespace graph
