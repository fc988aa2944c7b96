// The look and behaviour of grid cells. A style names only the attributes it sets; applying it to
// a range changes those attributes and keeps the others, so a table can lay a prepared style on
// a range and then change only the alignment of part of it.
#pragma once

#include <QColor>
#include <QFont>

#include <optional>

namespace grid {

// What a cell holds when the user types into it.
enum class ValueType {
    Text,
    Number, // the editor refuses text that is not a number
};

// The control a cell shows.
enum class CellControl {
    Edit,     // text, edited in place
    CheckBox, // a check box whose value is the grid's checked or unchecked text
    Image,    // a picture registered with the model, named by the value ("#BMP(\"NAME\")" or
              // "NAME"), drawn centred without text
};

struct CellStyle {
    std::optional<QColor> background;
    std::optional<QColor> textColor;
    std::optional<QFont> font;
    std::optional<Qt::Alignment> alignment; // horizontal and vertical flags
    std::optional<bool> readOnly;           // the user cannot change the value
    std::optional<bool> enabled;            // false: the cell cannot become current
    std::optional<ValueType> valueType;
    std::optional<CellControl> control;

    // Attributes set in `over` replace those of this style.
    CellStyle& Merge(const CellStyle& over) {
        if (over.background) background = over.background;
        if (over.textColor) textColor = over.textColor;
        if (over.font) font = over.font;
        if (over.alignment) alignment = over.alignment;
        if (over.readOnly) readOnly = over.readOnly;
        if (over.enabled) enabled = over.enabled;
        if (over.valueType) valueType = over.valueType;
        if (over.control) control = over.control;
        return *this;
    }

    bool IsReadOnly() const { return readOnly.value_or(false); }
    bool IsEnabled() const { return enabled.value_or(true); }
    bool IsNumber() const { return valueType.value_or(ValueType::Text) == ValueType::Number; }
    bool IsCheckBox() const { return control.value_or(CellControl::Edit) == CellControl::CheckBox; }
    bool IsImage() const { return control.value_or(CellControl::Edit) == CellControl::Image; }
};

// A rectangle of cells in grid coordinates, corners included.
struct CellRange {
    int top = 0;
    int left = 0;
    int bottom = -1;
    int right = -1;

    static CellRange Cell(int row, int col) { return {row, col, row, col}; }
    static CellRange Cells(int top, int left, int bottom, int right) {
        return {top, left, bottom, right};
    }
    bool IsEmpty() const { return bottom < top || right < left; }
    bool Contains(int row, int col) const {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
    bool operator==(const CellRange&) const = default;
};

} // namespace grid
