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

// Runs work; true when it returned normally. An escaping exception is
// reported (std::exception: its what(); UserException: silently) and false
// returned.
bool Guarded(const std::function<void()>& work) noexcept;

// Reports the exception being handled as Guarded does. Call from a catch block.
void ReportCurrentException() noexcept;

}  // namespace framework
