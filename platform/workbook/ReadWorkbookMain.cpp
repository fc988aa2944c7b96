// trelva-read-workbook: the reader process of ReadWorkbookFile. Reads one
// workbook file under a memory and a time bound and writes the workbook, or
// why the file is refused, to its standard output (WorkbookWire.h).
//   trelva-read-workbook --memory <bytes> --seconds <s> -- <file>
// Exit 0 once the answer is written; wire::kReaderOutOfMemory when the memory
// bound was reached, on whichever thread; a crash or an abort on a damaged
// file ends it as it would end any program, and its caller refuses the file.
#include "platform/workbook/WorkbookFile.h"
#include "platform/workbook/AddressSanitizer.h"
#include "platform/workbook/WorkbookWire.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

void Limit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

bool WriteAll(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t put = ::write(1, bytes.data() + at, bytes.size() - at);
        if (put <= 0) return false;
        at += static_cast<size_t>(put);
    }
    return true;
}

// An exception that leaves a thread of a library (orcus parses an ods
// content on a thread of its own, which keeps every element of the part
// until the parse ends) ends the process through std::terminate: an
// allocation failure there is the memory bound all the same, and the caller
// must hear that, not "damaged".
[[noreturn]] void OnTerminate() {
    if (std::current_exception()) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            ::_exit(workbook::wire::kReaderOutOfMemory);
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    long long memory = 0, seconds = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--memory") && i + 1 < argc) memory = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--") && i + 1 < argc) path = argv[++i];
    }
    if (!path) return 2;
    std::set_terminate(OnTerminate);
    // SIGXCPU ends the process as the processor bound is meant to, whatever
    // the caller left blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGXCPU, SIG_DFL);
    Limit(RLIMIT_CORE, 0, 0);  // a crash on a damaged file leaves no core behind
    // The processor bound ends a parse that loops, however long a busy
    // machine makes it wait (its caller has no bound of the clock): SIGXCPU
    // at the soft bound, which its caller tells as taking too much processor
    // time; the kernel's SIGKILL at the hard bound only if that is caught.
    if (seconds > 0) Limit(RLIMIT_CPU, static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 5);
#ifndef TRELVA_ASAN  // AddressSanitizer reserves terabytes of address space for itself
    if (memory > 0) Limit(RLIMIT_AS, static_cast<rlim_t>(memory), static_cast<rlim_t>(memory));
#endif
    std::string answer;
    try {
        answer = workbook::wire::EncodeBook(workbook::ParseWorkbookFile(path));
    } catch (const std::bad_alloc&) {
        return workbook::wire::kReaderOutOfMemory;
    } catch (const workbook::FileRefusedError& e) {
        // The file changed since the program looked at it: grown past its
        // bound, or no longer to be read.
        using Reason = sys::UserFileError::Reason;
        if (e.refusal().reason() == Reason::TooLarge)
            answer = workbook::wire::EncodeRefusal(workbook::LimitError(
                workbook::Limit::FileBytes, std::string("cannot read ") + path + ": " +
                                                workbook::LimitReason(workbook::Limit::FileBytes)));
        else
            answer = workbook::wire::EncodeRefusal(
                workbook::RefusedError(workbook::RefusedError::Why::Unread, path, e.what()));
    } catch (const workbook::Error& e) {
        answer = workbook::wire::EncodeRefusal(e);
    }
    return WriteAll(answer) ? 0 : 2;
}
