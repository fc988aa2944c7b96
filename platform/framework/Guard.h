#pragma once
// Exceptions never unwind through Qt: every slot, command handler and event
// handler of the framework runs its work through Guarded, which catches what
// escapes and reports it in a message box (the exception's own text).

#include <exception>
#include <functional>

namespace framework {

// An exception a handler raises to end the running operation when the user
// has been told already (the framework's user exception): it is caught and
// reported with no further message.
class UserException : public std::exception {
public:
    const char* what() const noexcept override { return "operation abandoned"; }
};

// Makes an exception type of a layer below the framework (which cannot
// derive from UserException) count as a user exception too, for instance the
// core's cancel of a long operation.
template <class E>
void RegisterUserException();

// True when the exception is a UserException or of a registered type.
bool IsUserException(const std::exception_ptr& exception) noexcept;

// Runs work; true when it returned normally. An escaping exception is
// reported (std::exception: its what(); a user exception: silently) and false
// returned.
bool Guarded(const std::function<void()>& work) noexcept;

// Reports the exception being handled as Guarded does. Call from a catch block.
void ReportCurrentException() noexcept;

namespace detail {
using ExceptionTest = bool (*)(const std::exception_ptr&);
void AddUserExceptionTest(ExceptionTest test);
}  // namespace detail

template <class E>
void RegisterUserException() {
    detail::AddUserExceptionTest([](const std::exception_ptr& exception) {
        try {
            std::rethrow_exception(exception);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    });
}

}  // namespace framework
