#include "platform/framework/Guard.h"

#include "platform/framework/Services.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace framework {
namespace {

// Registered at start on the user-interface thread, read there afterwards.
std::vector<detail::ExceptionTest>& UserExceptionTests() {
    static std::vector<detail::ExceptionTest> tests;
    return tests;
}

}  // namespace

void detail::AddUserExceptionTest(ExceptionTest test) {
    auto& tests = UserExceptionTests();
    if (std::find(tests.begin(), tests.end(), test) == tests.end()) tests.push_back(test);
}

bool IsUserException(const std::exception_ptr& exception) noexcept {
    if (!exception) return false;
    try {
        try {
            std::rethrow_exception(exception);
        } catch (const UserException&) {
            return true;
        } catch (...) {
        }
        for (const detail::ExceptionTest test : UserExceptionTests())
            if (test(exception)) return true;
    } catch (...) {
    }
    return false;
}

void ReportCurrentException() noexcept {
    try {
        // A user exception was reported by whoever raised it.
        if (IsUserException(std::current_exception())) return;
        try {
            throw;
        } catch (const std::exception& e) {
            MessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONSTOP);
        } catch (...) {
            MessageBox(QStringLiteral("An unexpected error occurred."), MB_OK | MB_ICONSTOP);
        }
    } catch (...) {
        // reporting itself failed: nothing more can be done safely
    }
}

bool Guarded(const std::function<void()>& work) noexcept {
    try {
        work();
        return true;
    } catch (...) {
        ReportCurrentException();
        return false;
    }
}

}  // namespace framework
