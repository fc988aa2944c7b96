// The loss-factor edits shared by the HBX manager and the band model: the
// diagonal margin rule, the plate-cavity cases, the cavity-pair entry and the
// refusal of indices outside the matrix and of non-finite results.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/hbx/EtaEdits.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

using hbx::EtaEditError;
using hbx::RowMajorEtaView;

struct Matrix {
    explicit Matrix(int n, double diagonal = 100.0, double offDiagonal = -1.0)
        : size(n), values(static_cast<std::size_t>(n * n), offDiagonal), density(static_cast<std::size_t>(n), 1.0)
    {
        for (int i = 0; i < n; ++i)
            at(i, i) = diagonal;
    }
    double& at(int r, int c) { return values[static_cast<std::size_t>(r * size + c)]; }
    RowMajorEtaView view() { return RowMajorEtaView(values.data(), density.data(), size); }
    double columnSum(int c)
    {
        double s = 0;
        for (int r = 0; r < size; ++r)
            s += at(r, c);
        return s;
    }
    int size;
    std::vector<double> values;
    std::vector<double> density;
};

TEST(EtaEdits, FactorsOfADecibelChange)
{
    EXPECT_DOUBLE_EQ(hbx::EnergyFactor(10.0), 10.0);
    EXPECT_DOUBLE_EQ(hbx::AmplitudeFactor(20.0), 10.0);
    EXPECT_DOUBLE_EQ(hbx::EnergyFactor(-3.0), std::pow(10.0, -0.3));
}

// Column 0 of a 3 x 3 matrix: diagonal d, entries (1, 0) and (2, 0); entry
// (1, 0) is scaled.
struct MarginCase {
    const char* name;
    double diagonal, e10, e20, factor;
    bool marginRule;
    double expected;
};

TEST(EtaEdits, DiagonalMarginRuleCapsAGrowingEntry)
{
    const MarginCase cases[] = {
        {"column sum stays positive: doubled", 10, -3, -2, 2.0, true, -6.0},
        {"column sum would turn negative: sum becomes 1 % of the diagonal", 10, -3, -2, 4.0, true, -7.9},
        {"old value more negative than the cap: old value stays", 10, -3, -6.95, 2.0, true, -3.0},
        {"factor below 1: no margin even with a negative sum", 1, -3, 0, 0.5, true, -1.5},
        {"factor of exactly 1: no margin", 1, -3, 0, 1.0, true, -3.0},
        {"rule off: plain product", 10, -3, -2, 4.0, false, -12.0},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m(3);
        m.at(0, 0) = c.diagonal;
        m.at(1, 0) = c.e10;
        m.at(2, 0) = c.e20;
        RowMajorEtaView v = m.view();
        hbx::ScaleEtaEntry(v, 0, 1, c.factor, c.marginRule);
        EXPECT_NEAR(m.at(1, 0), c.expected, 1e-12);
    }
    Matrix m(3);
    m.at(0, 0) = 10;
    m.at(1, 0) = -3;
    m.at(2, 0) = -2;
    RowMajorEtaView v = m.view();
    hbx::ScaleEtaEntry(v, 0, 1, 4.0, true);
    EXPECT_NEAR(m.columnSum(0), 0.01 * 10, 1e-12);
}

TEST(EtaEdits, DiagonalMarginIsZeroForAPositiveColumnSum)
{
    Matrix m(2, 5.0, -1.0);
    EXPECT_EQ(hbx::GetDiagonalMargin(m.view(), 0), 0.0);
    m.at(1, 0) = -6.0;  // sum -1
    EXPECT_NEAR(hbx::GetDiagonalMargin(m.view(), 0), 0.05 + 1.0, 1e-12);
}

// A view of some columns only, which may claim to know that a column
// dissipates: the band model remakes a change's columns through one.
class SomeColumns : public RowMajorEtaView {
public:
    SomeColumns(Matrix& m, std::vector<char> writes, std::vector<char> dissipates)
        : RowMajorEtaView(m.values.data(), m.density.data(), m.size), writes_(std::move(writes)),
          dissipates_(std::move(dissipates))
    {
    }
    bool Writes(int column) const override { return writes_[static_cast<std::size_t>(column)] != 0; }
    bool ColumnDissipates(int column) const override { return dissipates_[static_cast<std::size_t>(column)] != 0; }

private:
    std::vector<char> writes_, dissipates_;
};

TEST(EtaEdits, AViewOfSomeColumnsEditsThoseOnlyAndTrustsItsKnownSums)
{
    // Columns 0 and 2 written, 1 not: an edit of column 1 does nothing, its
    // index still checked; the others are edited as by a full view.
    Matrix full(3, 10.0, -3.0), some(3, 10.0, -3.0);
    RowMajorEtaView all = full.view();
    SomeColumns part(some, {1, 0, 1}, {0, 0, 0});
    for (hbx::EtaMatrixView* v : {static_cast<hbx::EtaMatrixView*>(&all), static_cast<hbx::EtaMatrixView*>(&part)}) {
        hbx::ScaleEtaEntry(*v, 0, 1, 2.0, true);
        hbx::ScaleEtaEntry(*v, 1, 0, 2.0, true);
        hbx::SetCavityPairEntry(*v, 2, 1, 5.0, true);
        hbx::SetCavityPairEntry(*v, 1, 2, 5.0, true);
        hbx::ScaleDiagonal(*v, 1, 3.0);
    }
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(some.at(r, 0), full.at(r, 0)) << r;
        EXPECT_EQ(some.at(r, 2), full.at(r, 2)) << r;
        EXPECT_EQ(some.at(r, 1), r == 1 ? 10.0 : -3.0) << r;
    }
    EXPECT_THROW(hbx::ScaleEtaEntry(part, 1, 7, 2.0, true), EtaEditError);
    // A column the view knows to dissipate has no margin, unsummed; one it
    // does not know about is summed.
    Matrix negative(2, 5.0, -6.0);
    EXPECT_GT(hbx::GetDiagonalMargin(negative.view(), 0), 0.0);
    EXPECT_EQ(hbx::GetDiagonalMargin(SomeColumns(negative, {1, 1}, {1, 0}), 0), 0.0);
    EXPECT_GT(hbx::GetDiagonalMargin(SomeColumns(negative, {1, 1}, {1, 0}), 1), 0.0);
}

// Plate 0 between cavities 1 and 2 of a 4 x 4 matrix (3 is a bystander).
struct FaceCase {
    const char* name;
    hbx::FaceCavities face;
    // Expected factor on the pairs (plate, cavity 1) and (plate, cavity 2).
    double onCavity1, onCavity2;
};

TEST(EtaEdits, PlateCavityEntriesOfAGroupChangeFollowTheCavityKinds)
{
    const double k = 4.0, kHalf = 2.0;
    const FaceCase cases[] = {
        {"two C cavities: amplitude factor on both", {1, 2, true, true}, kHalf, kHalf},
        {"two other cavities: amplitude factor on both", {1, 2, false, false}, kHalf, kHalf},
        {"first of the C kind: energy factor on it only", {1, 2, true, false}, k, 1.0},
        {"second of the C kind: energy factor on it only", {1, 2, false, true}, 1.0, k},
        {"one cavity of the C kind", {1, -1, true, false}, k, 1.0},
        {"one cavity of another kind: nothing", {1, -1, false, false}, 1.0, 1.0},
        {"only a second cavity, of the C kind", {-1, 2, false, true}, 1.0, k},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m(4);
        RowMajorEtaView v = m.view();
        hbx::ScalePanelCavityCLF(v, 0, c.face, k, kHalf, false);
        EXPECT_DOUBLE_EQ(m.at(1, 0), -c.onCavity1);
        EXPECT_DOUBLE_EQ(m.at(0, 1), -c.onCavity1);
        EXPECT_DOUBLE_EQ(m.at(2, 0), -c.onCavity2);
        EXPECT_DOUBLE_EQ(m.at(0, 2), -c.onCavity2);
        EXPECT_DOUBLE_EQ(m.at(3, 0), -1.0);
        EXPECT_DOUBLE_EQ(m.at(1, 2), -1.0);
        EXPECT_DOUBLE_EQ(m.at(0, 0), 100.0);
    }
}

TEST(EtaEdits, CavityPairEntryIsTheTotalClfTimesTheSourceModalDensity)
{
    Matrix m(3);
    m.density = {2.0, 3.0, 4.0};
    RowMajorEtaView v = m.view();
    hbx::SetCavityPairEntry(v, 2, 1, 0.5, true);
    EXPECT_DOUBLE_EQ(m.at(2, 1), -1.5);
    EXPECT_DOUBLE_EQ(m.at(1, 2), -1.0);

    // A coupling that grows past the column's dissipation is capped.
    Matrix g(2, 1.0, -0.5);
    RowMajorEtaView gv = g.view();
    hbx::SetCavityPairEntry(gv, 1, 0, 3.0, true);
    EXPECT_NEAR(g.columnSum(0), 0.01, 1e-12);
    // A shrinking one never is, and neither is one that was 0 before.
    Matrix s(2, 1.0, -0.5);
    RowMajorEtaView sv = s.view();
    hbx::SetCavityPairEntry(sv, 1, 0, 0.1, true);
    EXPECT_DOUBLE_EQ(s.at(1, 0), -0.1);
    Matrix z(2, 1.0, 0.0);
    RowMajorEtaView zv = z.view();
    hbx::SetCavityPairEntry(zv, 1, 0, 3.0, true);
    EXPECT_DOUBLE_EQ(z.at(1, 0), -3.0);
}

TEST(EtaEdits, IndexOutsideTheMatrixOrNonFiniteResultChangesNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    Matrix m(3);
    m.density[1] = inf;
    const std::vector<double> before = m.values;
    RowMajorEtaView v = m.view();
    EXPECT_THROW(hbx::ScaleEtaEntry(v, -1, 0, 2.0, true), EtaEditError);
    EXPECT_THROW(hbx::ScaleEtaEntry(v, 0, 3, 2.0, true), EtaEditError);
    EXPECT_THROW(hbx::ScaleDiagonal(v, -1, 2.0), EtaEditError);
    EXPECT_THROW(hbx::ScaleDiagonal(v, 0, inf), EtaEditError);
    EXPECT_THROW(hbx::ScaleEtaEntry(v, 0, 1, inf, false), EtaEditError);
    EXPECT_THROW(hbx::ScalePanelCavityPair(v, -1, 1, 2.0, false), EtaEditError);
    EXPECT_THROW(hbx::ScalePanelCavityCLF(v, 0, {1, 5, true, true}, 4.0, 2.0, false), EtaEditError);
    EXPECT_THROW(hbx::SetCavityPairEntry(v, 2, -1, 1.0, false), EtaEditError);
    EXPECT_THROW(hbx::SetCavityPairEntry(v, 2, 1, 1.0, false), EtaEditError);  // n = inf
    EXPECT_EQ(m.values, before);
}

TEST(EtaEdits, ScaleDiagonalScalesTheDampingEntryOnly)
{
    Matrix m(2);
    RowMajorEtaView v = m.view();
    hbx::ScaleDiagonal(v, 1, 0.5);
    EXPECT_DOUBLE_EQ(m.at(1, 1), 50.0);
    EXPECT_DOUBLE_EQ(m.at(0, 0), 100.0);
    EXPECT_DOUBLE_EQ(m.at(0, 1), -1.0);
}

// A matrix whose columns carry global CLFs of the whole network beside
// their entries, and which remembers what the edge rules capped.
class WithGlobalClfs : public RowMajorEtaView {
public:
    WithGlobalClfs(Matrix& m, std::vector<double> global)
        : RowMajorEtaView(m.values.data(), m.density.data(), m.size), global_(std::move(global))
    {
    }
    double GlobalClfSum(int column) const override { return global_[static_cast<std::size_t>(column)]; }
    void Capped(int row, int column) override { capped.emplace_back(row, column); }
    std::vector<std::pair<int, int>> capped;

private:
    std::vector<double> global_;
};

TEST(EtaEdits, TheEdgeKeepsEveryColumnOfTheWholeNetworkDissipating)
{
    // Column 0 of a 3 x 3 matrix: diagonal 10, entries -3 and -2 and the
    // global CLFs' g; the whole column sums to 5 + g. A damping change is the
    // plain product while the column keeps summing above zero; one that
    // would take it to zero or below stops where it sums to 1 % of the
    // diagonal, and a column already below that keeps its diagonal. A
    // growing coupling counts the global CLFs the same way.
    struct Case {
        const char* name;
        double global, factor;
        bool coupling;  // scale entry (1, 0) with the margin rule; else the diagonal with the edge
        double expected;  // the entry after the change
        bool capped;
    };
    const Case cases[] = {
        {"damping down, column stays above zero", 0.0, 0.6, false, 6.0, false},
        {"damping down to exactly zero: 1 %", 0.0, 0.5, false, 5.0 / 0.99, true},
        {"damping down below zero: 1 %", 0.0, 0.2, false, 5.0 / 0.99, true},
        {"no damping at all: 1 %", 0.0, 0.0, false, 5.0 / 0.99, true},
        {"the global CLFs make the difference", -3.0, 0.8, false, 8.0 / 0.99, true},
        {"without them the same change is plain", 0.0, 0.8, false, 8.0, false},
        {"a column already below 1 %: the diagonal stays", -4.96, 0.9, false, 10.0, true},
        {"damping up is never capped", -6.0, 1.5, false, 15.0, false},
        {"coupling up, the global CLFs counted: 1 %", -4.0, 2.0, true, -3.9, true},
        {"coupling up, without them: plain", 0.0, 2.0, true, -6.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m(3);
        m.at(0, 0) = 10;
        m.at(1, 0) = -3;
        m.at(2, 0) = -2;
        WithGlobalClfs v(m, {c.global, 0.0, 0.0});
        if (c.coupling) {
            hbx::ScaleEtaEntry(v, 0, 1, c.factor, true);
            EXPECT_NEAR(m.at(1, 0), c.expected, 1e-12);
        } else {
            const double applied = hbx::ScaleDiagonal(v, 0, c.factor, true);
            EXPECT_NEAR(m.at(0, 0), c.expected, 1e-12);
            EXPECT_NEAR(applied, c.expected / 10.0, 1e-12);
            EXPECT_EQ(hbx::EdgeDampingFactor(WithGlobalClfs(m, {c.global, 0.0, 0.0}), 0, 1.0), 1.0);
        }
        EXPECT_EQ(!v.capped.empty(), c.capped);
        if (c.capped && c.expected != 10.0)
            EXPECT_NEAR(hbx::GetColumnSum(v, 0), 0.01 * m.at(0, 0), 1e-12);
        else
            EXPECT_GT(hbx::GetColumnSum(v, 0), 0.0);
    }
    // Without the edge a damping change is the plain product, into any state.
    Matrix m(3);
    m.at(0, 0) = 10;
    m.at(1, 0) = -3;
    m.at(2, 0) = -2;
    RowMajorEtaView plain = m.view();
    EXPECT_EQ(hbx::ScaleDiagonal(plain, 0, 0.2), 0.2);
    EXPECT_DOUBLE_EQ(m.at(0, 0), 2.0);
}

TEST(EtaEdits, ViewOfAnElementMatrixEditsTheGivenBand)
{
    const CVmSubsystemTable table{"a-F", "b-"};
    CVmMatFunc eta("", table, 2);
    CVmVecFunc density("", table, 2);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 2; ++i) {
            density.DataValue(b, i) = 1.0 + b;
            for (int j = 0; j < 2; ++j)
                eta.DataValue(b, i, j) = i == j ? 10.0 : -1.0;
        }
    hbx::FuncEtaView view(eta, 1, density, 1);
    hbx::SetCavityPairEntry(view, 1, 0, 0.25, false);
    EXPECT_DOUBLE_EQ(eta.DataValue(1, 1, 0), -0.5);
    EXPECT_DOUBLE_EQ(eta.DataValue(0, 1, 0), -1.0);

    const CVmSubsystemTable other{"a-F"};
    CVmVecFunc wrong("", other, 2);
    EXPECT_THROW(hbx::FuncEtaView(eta, 0, wrong, 0), EtaEditError);
    EXPECT_THROW(hbx::FuncEtaView(eta, 2, density, 0), EtaEditError);
}

}  // namespace
