#include "platform/elements/CCGMSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <Eigen/Dense>
#include <Eigen/SparseLU>

#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// LU with partial pivoting is backward stable: a solution whose relative
// residual is far above machine precision came from a (numerically) singular
// matrix (Golub & Van Loan, Matrix Computations, 4th ed., section 3.4.6).
constexpr double kResidualLimit = 1e-8;

// Below n times this, a pivot of the equilibrated matrix (dense) or its
// reciprocal condition number (sparse) marks the matrix as singular: only
// rounding separates it from an exactly singular one.
constexpr double kSingularLimit = 16 * std::numeric_limits<double>::epsilon();

// Estimate of the 1-norm of A^-1 from solves with A and A^T: Hager's method
// with Higham's extra test vector (N. J. Higham, "FORTRAN codes for
// estimating the one-norm of a real or complex matrix", ACM TOMS 14, 1988).
template <class Solve, class SolveTransposed>
double InverseNorm1Estimate(int n, const Solve& solve, const SolveTransposed& solveTransposed)
{
    Eigen::VectorXd x = Eigen::VectorXd::Constant(n, 1.0 / n);
    double estimate = 0.0;
    Eigen::Index last = -1;
    for (int k = 0; k < 5; ++k) {
        const Eigen::VectorXd y = solve(x);
        if (!y.allFinite())
            return std::numeric_limits<double>::infinity();
        estimate = y.lpNorm<1>();
        const Eigen::VectorXd sign = y.unaryExpr([](double v) { return v >= 0.0 ? 1.0 : -1.0; });
        const Eigen::VectorXd z = solveTransposed(sign);
        Eigen::Index j = 0;
        const double zmax = z.cwiseAbs().maxCoeff(&j);
        if (k > 0 && (zmax <= z.dot(x) || j == last))
            break;
        x.setZero();
        x(j) = 1.0;
        last = j;
    }
    Eigen::VectorXd alternating(n);
    for (int i = 0; i < n; ++i)
        alternating(i) = (i % 2 ? -1.0 : 1.0) * (1.0 + (n > 1 ? static_cast<double>(i) / (n - 1) : 0.0));
    const Eigen::VectorXd w = solve(alternating);
    if (!w.allFinite())
        return std::numeric_limits<double>::infinity();
    return std::max(estimate, 2.0 * w.lpNorm<1>() / (3.0 * n));
}

bool AllFinite(const std::vector<double>& v)
{
    for (double d : v) {
        if (!std::isfinite(d))
            return false;
    }
    return true;
}

bool Acceptable(const Eigen::Map<const RowMatrix>& a, const Eigen::VectorXd& x, const Eigen::Map<const Eigen::VectorXd>& b)
{
    if (!x.allFinite())
        return false;
    const double scale = a.cwiseAbs().rowwise().sum().maxCoeff() * x.cwiseAbs().maxCoeff() + b.cwiseAbs().maxCoeff();
    const double residual = (a * x - b).cwiseAbs().maxCoeff();
    return residual <= kResidualLimit * scale;
}

}  // namespace

CCGMSolver::CCGMSolver(const CVmMatFunc& matrix, const CVmVecFunc& rhs, CVmVecFunc& solution, int point)
    : matFunc_(&matrix), rhsFunc_(&rhs), solFunc_(&solution), point_(point)
{
}

CCGMSolver::CCGMSolver(int n, const double* matrix, const double* rhs, double* solution)
    : n_(n), a_(matrix), b_(rhs), x_(solution)
{
}

void CCGMSolver::ShowProgress(int show, int, void*) { showProgress_ = show != 0; }

bool CCGMSolver::Gather(std::vector<double>& a, std::vector<double>& b)
{
    if (matFunc_) {
        const int n = matFunc_->GetRowCount();
        if (matFunc_->GetColumnCount() != n || rhsFunc_->GetSubsystemCount() != n ||
            solFunc_->GetSubsystemCount() != n) {
            error_ = "matrix, right-hand side and solution differ in order";
            return false;
        }
        if (point_ < 0 || point_ >= matFunc_->GetDataCount() || point_ >= rhsFunc_->GetDataCount() ||
            point_ >= solFunc_->GetDataCount()) {
            error_ = "no such point";
            return false;
        }
        const double* pa = matFunc_->GetDataPointer(point_);
        const double* pb = rhsFunc_->GetDataPointer(point_);
        a.assign(pa, pa + static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        b.assign(pb, pb + n);
    } else {
        if (n_ < 0 || (n_ > 0 && (!a_ || !b_ || !x_))) {
            error_ = "no system given";
            return false;
        }
        a.assign(a_, a_ + static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_));
        b.assign(b_, b_ + n_);
    }
    if (!AllFinite(a) || !AllFinite(b)) {
        error_ = "the system holds a value that is not a finite number";
        return false;
    }
    return true;
}

void CCGMSolver::Scatter(const std::vector<double>& x)
{
    double* out = matFunc_ ? solFunc_->GetDataPointer(point_) : x_;
    std::copy(x.begin(), x.end(), out);
}

int CCGMSolver::Solve()
{
    error_.clear();
    std::vector<double> a, b;
    if (!Gather(a, b))
        return 0;
    const int n = static_cast<int>(b.size());
    if (n == 0)
        return 1;

    // Column equilibration: every column scaled to a largest magnitude of 1
    // (A = A' D^-1, x = D y), so that the singularity tests below measure
    // linear dependence and not the units of a subsystem's energy.
    std::vector<double> scale(static_cast<std::size_t>(n), 0.0);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            scale[c] = std::max(scale[c], std::abs(a[static_cast<std::size_t>(r) * n + c]));
    }
    for (int c = 0; c < n; ++c) {
        if (scale[c] == 0.0) {
            error_ = "the matrix is singular (column " + std::to_string(c) + " is zero)";
            return 0;
        }
    }
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            a[static_cast<std::size_t>(r) * n + c] /= scale[c];
    }

    const Eigen::Map<const RowMatrix> A(a.data(), n, n);
    const Eigen::Map<const Eigen::VectorXd> B(b.data(), n);
    const double singular = kSingularLimit * n;
    Eigen::VectorXd y;

    const bool sparse = method_ == Method::Sparse || (method_ == Method::Auto && n >= kSparseThreshold);
    if (sparse) {
        Eigen::SparseMatrix<double> S = A.sparseView();
        S.makeCompressed();
        Eigen::SparseLU<Eigen::SparseMatrix<double>, Eigen::COLAMDOrdering<int>> lu;
        lu.analyzePattern(S);
        lu.factorize(S);
        if (lu.info() != Eigen::Success) {
            error_ = "the matrix is singular";
            return 0;
        }
        y = lu.solve(B);
        const double inverseNorm = InverseNorm1Estimate(
            n, [&lu](const Eigen::VectorXd& v) { return Eigen::VectorXd(lu.solve(v)); },
            [&lu](const Eigen::VectorXd& v) { return Eigen::VectorXd(lu.transpose().solve(v)); });
        const double norm = A.cwiseAbs().colwise().sum().maxCoeff();
        if (!(1.0 / (norm * inverseNorm) > singular)) {
            error_ = "the matrix is singular";
            return 0;
        }
    } else {
        const Eigen::PartialPivLU<RowMatrix> lu(A);
        if (!(lu.matrixLU().diagonal().cwiseAbs().minCoeff() > singular)) {
            error_ = "the matrix is singular";
            return 0;
        }
        y = lu.solve(B);
    }
    if (!Acceptable(A, y, B)) {
        error_ = y.allFinite() ? "the matrix is singular (the solution does not satisfy the system)"
                               : "the solution is not finite";
        return 0;
    }
    std::vector<double> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = y(i) / scale[static_cast<std::size_t>(i)];
    if (!AllFinite(out)) {
        error_ = "the solution is not finite";
        return 0;
    }
    Scatter(out);
    return 1;
}
