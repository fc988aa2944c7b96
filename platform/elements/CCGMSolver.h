#pragma once
// Solver of one general (non-symmetric) linear system A x = b, the SEA power
// balance of one band. Small systems are solved by dense LU with partial
// pivoting, larger ones by sparse LU (the crossover is in docs/elements.md).
// A singular or non-finite system, or a non-finite solution, fails cleanly:
// Solve returns 0 and leaves the solution untouched.

#include <string>
#include <vector>

class CVmMatFunc;
class CVmVecFunc;

class CCGMSolver {
public:
    enum class Method { Auto, Dense, Sparse };
    // Systems of at least this order go to the sparse solver under Auto.
    static constexpr int kSparseThreshold = 200;

    // A = point `point` of a square matrix function, b = point `point` of a
    // vector function of the same order, x = the solution's point `point`.
    // The objects must outlive the solver.
    CCGMSolver(const CVmMatFunc& matrix, const CVmVecFunc& rhs, CVmVecFunc& solution, int point = 0);
    // A as n x n values row by row, b and x with n values each.
    CCGMSolver(int n, const double* matrix, const double* rhs, double* solution);

    // Display of progress: this solver has none; kept as a switch.
    void ShowProgress(int show, int reserved = 1, void* owner = nullptr);
    bool IsProgressShown() const { return showProgress_; }

    void SetMethod(Method method) { method_ = method; }
    Method GetMethod() const { return method_; }

    // Non-zero on success (the solution filled), 0 on failure.
    int Solve();
    // Why the last Solve failed (empty after a success).
    const std::string& GetLastError() const { return error_; }

private:
    bool Gather(std::vector<double>& a, std::vector<double>& b);
    void Scatter(const std::vector<double>& x);

    const CVmMatFunc* matFunc_ = nullptr;
    const CVmVecFunc* rhsFunc_ = nullptr;
    CVmVecFunc* solFunc_ = nullptr;
    int point_ = 0;

    int n_ = 0;
    const double* a_ = nullptr;
    const double* b_ = nullptr;
    double* x_ = nullptr;

    Method method_ = Method::Auto;
    bool showProgress_ = true;
    std::string error_;
};
