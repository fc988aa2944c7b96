#include "platform/elements/CCGMSolver.h"

#include <cmath>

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

    const Eigen::Map<const RowMatrix> A(a.data(), n, n);
    const Eigen::Map<const Eigen::VectorXd> B(b.data(), n);
    Eigen::VectorXd x;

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
        x = lu.solve(B);
        if (lu.info() != Eigen::Success) {
            error_ = "the sparse solve failed";
            return 0;
        }
    } else {
        const Eigen::PartialPivLU<RowMatrix> lu(A);
        // An exactly zero pivot: the matrix is singular.
        if ((lu.matrixLU().diagonal().array() == 0.0).any()) {
            error_ = "the matrix is singular";
            return 0;
        }
        x = lu.solve(B);
    }
    if (!Acceptable(A, x, B)) {
        error_ = x.allFinite() ? "the matrix is singular (the solution does not satisfy the system)"
                               : "the solution is not finite";
        return 0;
    }
    std::vector<double> out(x.data(), x.data() + n);
    Scatter(out);
    return 1;
}
