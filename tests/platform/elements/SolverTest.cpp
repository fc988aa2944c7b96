#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "platform/elements/CCGMSolver.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

using Method = CCGMSolver::Method;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A power-balance-like system of order n: each subsystem couples to a few
// neighbours (negative off-diagonal CLF terms, not symmetric) and the
// diagonal holds its damping plus its total coupling.
std::vector<double> SeaLikeMatrix(int n, unsigned seed, double damping = 1e-3)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> clf(1e-4, 1e-2);
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    for (int c = 0; c < n; ++c) {
        double sum = 0.0;
        for (int k : {1, 2, 7}) {
            const int r = (c + k) % n;
            if (r == c)
                continue;
            const double v = clf(rng);
            a[static_cast<std::size_t>(r) * n + c] -= v;
            sum += v;
        }
        a[static_cast<std::size_t>(c) * n + c] = sum + damping;
    }
    return a;
}

TEST(Solver, SolvesAKnownNonSymmetricSystemBothWays)
{
    // [ 4 -2  1 ] [ 1 ]   [  3 ]
    // [ 1  5 -1 ] [ 2 ] = [  8 ]
    // [ 2  0  3 ] [ 3 ]   [ 11 ]
    const std::vector<double> a = {4, -2, 1, 1, 5, -1, 2, 0, 3};
    const std::vector<double> b = {3, 8, 11};
    for (Method m : {Method::Dense, Method::Sparse, Method::Auto}) {
        std::vector<double> x(3, -1.0);
        CCGMSolver solver(3, a.data(), b.data(), x.data());
        solver.ShowProgress(0, 1);
        solver.SetMethod(m);
        ASSERT_EQ(solver.Solve(), 1) << solver.GetLastError();
        EXPECT_NEAR(x[0], 1.0, 1e-12);
        EXPECT_NEAR(x[1], 2.0, 1e-12);
        EXPECT_NEAR(x[2], 3.0, 1e-12);
        EXPECT_TRUE(solver.GetLastError().empty());
    }
}

TEST(Solver, WorksOnAPointOfTheElementFunctions)
{
    const CVmSubsystemTable table{"Roof-F", "Cabin-"};
    CVmMatFunc m("Solve Matrix", table, 2);
    CVmVecFunc rhs("", table, 2);
    CVmVecFunc response("Roof", table, 2);
    // point 1: [2 -1; -1 3] x = [1 0]
    m.DataValue(1, 0, 0) = 2;
    m.DataValue(1, 0, 1) = -1;
    m.DataValue(1, 1, 0) = -1;
    m.DataValue(1, 1, 1) = 3;
    rhs.DataValue(1, 0) = 1;
    CCGMSolver solver(m, rhs, response, 1);
    ASSERT_EQ(solver.Solve(), 1);
    EXPECT_NEAR(response.DataValue(1, 0), 0.6, 1e-14);
    EXPECT_NEAR(response.DataValue(1, 1), 0.2, 1e-14);
    EXPECT_EQ(response.DataValue(0, 0), 0.0);  // other points untouched

    CVmVecFunc wrongOrder("", CVmSubsystemTable{"a"}, 2);
    EXPECT_EQ(CCGMSolver(m, wrongOrder, response, 1).Solve(), 0);
    EXPECT_EQ(CCGMSolver(m, rhs, response, 2).Solve(), 0);
}

struct FailCase {
    const char* what;
    std::vector<double> a;
    std::vector<double> b;
};

TEST(Solver, FailsCleanlyOnSingularOrNonFiniteSystems)
{
    const std::vector<FailCase> cases = {
        {"zero matrix", {0, 0, 0, 0}, {1, 1}},
        {"equal rows", {1, 2, 1, 2}, {1, 1}},
        {"equal rows, consistent", {1, 2, 2, 4}, {1, 2}},
        {"zero column", {1, 0, 3, 0}, {1, 2}},
        {"NaN in the matrix", {1, kNaN, 0, 1}, {1, 1}},
        {"infinite right-hand side", {1, 0, 0, 1}, {kInf, 1}},
        {"solution overflows", {1e-300, 0, 0, 1}, {1e300, 1}},
        // singular, but rounding leaves a tiny pivot instead of a zero one
        {"rank 2 of 3", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 1}},
        {"rank 2 of 3, scaled", {1e-9, 2, 3e5, 4e-9, 5, 6e5, 7e-9, 8, 9e5}, {1, 2, 3}},
        // subsystems without damping: energy has nowhere to go
        {"undamped SEA model", SeaLikeMatrix(30, 7u, 0.0), std::vector<double>(30, 1.0)},
    };
    for (const FailCase& c : cases) {
        for (Method m : {Method::Dense, Method::Sparse}) {
            std::vector<double> x(c.b.size(), -7.0);
            CCGMSolver solver(static_cast<int>(c.b.size()), c.a.data(), c.b.data(), x.data());
            solver.SetMethod(m);
            EXPECT_EQ(solver.Solve(), 0) << c.what << (m == Method::Dense ? " (dense)" : " (sparse)");
            EXPECT_FALSE(solver.GetLastError().empty()) << c.what;
            EXPECT_EQ(x, std::vector<double>(c.b.size(), -7.0)) << c.what << ": solution touched";
        }
    }
}

TEST(Solver, WideColumnScalesAreNotSingular)
{
    // A cavity with many modes beside a light panel: columns differ by 1e12.
    const std::vector<double> a = {2e6, -1e-7, -1e6, 3e-6};
    const std::vector<double> b = {1, 0};
    for (Method m : {Method::Dense, Method::Sparse}) {
        std::vector<double> x(2);
        CCGMSolver solver(2, a.data(), b.data(), x.data());
        solver.SetMethod(m);
        ASSERT_EQ(solver.Solve(), 1) << solver.GetLastError();
        EXPECT_NEAR(2e6 * x[0] - 1e-7 * x[1], 1.0, 1e-12);
        EXPECT_NEAR(-1e6 * x[0] + 3e-6 * x[1], 0.0, 1e-12);
    }
}

TEST(Solver, SparseAndDenseAgree)
{
    for (int n : {5, 60, CCGMSolver::kSparseThreshold + 10}) {
        const std::vector<double> a = SeaLikeMatrix(n, 1234u + static_cast<unsigned>(n));
        std::vector<double> b(static_cast<std::size_t>(n), 0.0);
        b[static_cast<std::size_t>(n / 3)] = 1.0;  // unit power into one subsystem
        std::vector<double> dense(b.size()), sparse(b.size()), automatic(b.size());
        CCGMSolver d(n, a.data(), b.data(), dense.data());
        d.SetMethod(Method::Dense);
        CCGMSolver s(n, a.data(), b.data(), sparse.data());
        s.SetMethod(Method::Sparse);
        CCGMSolver au(n, a.data(), b.data(), automatic.data());
        ASSERT_EQ(d.Solve(), 1) << n;
        ASSERT_EQ(s.Solve(), 1) << n;
        ASSERT_EQ(au.Solve(), 1) << n;
        for (int i = 0; i < n; ++i) {
            const double scale = std::abs(dense[static_cast<std::size_t>(i)]) + 1e-300;
            EXPECT_NEAR(sparse[static_cast<std::size_t>(i)], dense[static_cast<std::size_t>(i)], 1e-9 * scale)
                << "n " << n << " row " << i;
            EXPECT_EQ(automatic[static_cast<std::size_t>(i)],
                      n >= CCGMSolver::kSparseThreshold ? sparse[static_cast<std::size_t>(i)]
                                                        : dense[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(Solver, EmptySystemSucceeds)
{
    CCGMSolver solver(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(solver.Solve(), 1);
}

}  // namespace
