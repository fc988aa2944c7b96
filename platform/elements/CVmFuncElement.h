#pragma once
// Functions of frequency: one point per band, each point an x value (the
// band's centre frequency) and a fixed number of values. Values are stored
// point-major in one std::vector<double>; there are no caches, so band
// workers may write different points of one function at the same time. Every
// accessor checks its indexes and throws std::out_of_range.

#include <vector>

#include "platform/elements/CMElement.h"

class CVmFuncElement : public CMElement {
public:
    // Number of points (bands).
    int GetDataCount() const { return count_; }
    // Number of values per point.
    int GetValueCount() const { return width_; }

    // The x value of point i (band centre frequency in Hz).
    double DataIndex(int i) const;
    double& DataIndex(int i);
    void SetDataIndex(int i, double x) { DataIndex(i) = x; }
    // Sets the x values of the first min(count, xs.size()) points.
    void SetDataIndexes(const std::vector<double>& xs);
    const std::vector<double>& GetDataIndexes() const { return x_; }

    // Sets every value to 0 (the x values stay).
    void Empty();
    // Sets every value to v.
    void SetAllValues(double v);

    // Copies the x values and values of a function of the same shape (point
    // count and values per point) into this one, in place, so that pointers
    // to this function and its values stay valid. False, and nothing copied,
    // when the shapes differ.
    bool CopyValuesFrom(const CVmFuncElement& other);
    // The same for value k of every point only.
    bool CopyValuesFrom(const CVmFuncElement& other, int k);

    // The GetValueCount() values of point i, writable.
    double* GetDataPointer(int i);
    const double* GetDataPointer(int i) const;
    // All values, point-major (count x width).
    const std::vector<double>& GetValues() const { return values_; }

    // Own form: version byte, point count, values per point, the x values,
    // the values; then the element part. Reading checks the counts against
    // the bytes left and the values per point against the class's shape.
    void Serialize(archive::Archive& ar) override;

protected:
    CVmFuncElement() = default;
    CVmFuncElement(std::string name, CMElement* parent, int type, int count, int width);
    CVmFuncElement(const CVmFuncElement&) = default;

    // New shape; every x value and value becomes 0. Negative sizes throw
    // std::invalid_argument.
    void Reshape(int count, int width);
    // Replaces all x values and values at once (sizes must fit the shape:
    // std::invalid_argument otherwise).
    void AssignData(std::vector<double> xs, std::vector<double> values);
    // Takes a new point count with all its x values and values at once, the
    // values per point staying (std::invalid_argument when the sizes do not fit).
    void AdoptData(std::vector<double> xs, std::vector<double> values);
    // Value k of point i, checked.
    double& Cell(int i, int k);
    double Cell(int i, int k) const;
    // The values per point the class's own data calls for (checked when read).
    virtual int ExpectedWidth() const { return width_; }

private:
    void CheckPoint(int i) const;

    int count_ = 0;
    int width_ = 0;
    std::vector<double> x_;
    std::vector<double> values_;
};
