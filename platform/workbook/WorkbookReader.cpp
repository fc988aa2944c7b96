// ReadWorkbookFile: the parse of a workbook runs in a reader process of its
// own, so that no file, however damaged or hostile, can end, hang or bloat
// the program that holds the user's project. The third-party parser has
// crashed and aborted on small malformed files; in the reader process a
// crash, an abort, its memory bound or its time bound is a refusal of the
// file, and the program goes on as it was.
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/WorkbookWire.h"

#include "platform/system/ChildProcess.h"
#include "platform/system/UserFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

namespace workbook {

namespace {

class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) throw Error("cannot start the workbook reader: no pipe");
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    int Read() const { return fds_[0]; }
    int Write() const { return fds_[1]; }
    void CloseRead() { Close(fds_[0]); }
    void CloseWrite() { Close(fds_[1]); }

private:
    static void Close(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fds_[2] = {-1, -1};
};

std::string Damaged(const std::string& path) {
    return "cannot read " + path + ": the file is damaged or not a workbook of a known kind";
}

// Whether a signal that ended the reader is its own fault on the file (a
// crash or an abort of the parser) rather than something from outside.
bool IsCrash(int signal) {
    return signal == SIGSEGV || signal == SIGABRT || signal == SIGBUS || signal == SIGFPE || signal == SIGILL ||
           signal == SIGSYS || signal == SIGTRAP;
}

// The reader is waited for: a program started with SIGCHLD ignored (it is
// inherited through exec) would have the kernel reap it unseen.
void WaitableChildren() {
    struct sigaction current {};
    if (::sigaction(SIGCHLD, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_IGN)
        ::signal(SIGCHLD, SIG_DFL);
}

std::string& ReaderOverride() {
    static std::string path;
    return path;
}

}  // namespace

std::string SetReaderExecutable(std::string path) { return std::exchange(ReaderOverride(), std::move(path)); }

std::string ReaderExecutable() {
    if (!ReaderOverride().empty()) return ReaderOverride();
    const std::string own = sys::OwnExecutablePath();
    if (own.empty()) return {};
    return (std::filesystem::path(own).parent_path() / kReaderProgram).string();
}

Workbook ReadWorkbookFile(const std::string& path) { return ReadWorkbookFile(path, ReaderLimits{}); }

Workbook ReadWorkbookFile(const std::string& path, const ReaderLimits& limits) {
    using Reason = UnreadableError::Reason;
    // Checked as the reader will open it, so that what it cannot read is refused here, by name.
    try {
        sys::CheckUserFile(path, kMaxWorkbookFileBytes);
    } catch (const sys::UserFileError& e) {
        throw FileRefusedError(e);
    }
    const std::string executable = limits.executable.empty() ? ReaderExecutable() : limits.executable;
    const auto noReader = [&](const std::string& why) {
        return UnreadableError(Reason::NoReader, path,
                               "cannot read " + path + ": the workbook reader " + executable + " cannot be started (" +
                                   why + ")");
    };
    if (executable.empty()) throw noReader("this program's folder is unknown");
    WaitableChildren();
    Pipe answer;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    sys::SpawnRequest request;
    request.executable = executable;
    request.args = {"--memory", std::to_string(limits.memoryBytes), "--seconds", std::to_string(limits.seconds), "--",
                    path};
    request.fds = {{answer.Write(), 1}};
    if (devNull >= 0) request.fds.push_back({devNull, 0}), request.fds.push_back({devNull, 2});
    int pid = -1;
    try {
        pid = sys::Spawn(request);
    } catch (const sys::SystemError& e) {
        if (devNull >= 0) ::close(devNull);
        throw noReader(e.what());
    }
    if (devNull >= 0) ::close(devNull);
    answer.CloseWrite();

    // The answer is decoded while the reader writes it (a pipe holds
    // little), straight into the workbook, up to the wall-time bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    struct TimeUp {};
    bool ended = false;  // the reader closed its end: it has answered or ended
    const wire::Source source = [&](char* into, size_t size) -> size_t {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw TimeUp{};
            pollfd wait{answer.Read(), POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
            if (ready <= 0) continue;
            const ssize_t got = ::read(answer.Read(), into, size);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ended = true;
                return 0;
            }
            return static_cast<size_t>(got);
        }
    };
    std::optional<Workbook> book;
    std::exception_ptr refusal;  // what the answer says, if the reader ends well
    std::optional<Reason> stopped;
    bool damagedAnswer = false;
    try {
        book = wire::Decode(source, path);
    } catch (const TimeUp&) {
        stopped = Reason::Time;
    } catch (const wire::DamagedAnswer&) {
        damagedAnswer = true;
    } catch (const std::bad_alloc&) {
        stopped = Reason::Memory;
    } catch (const Error&) {
        refusal = std::current_exception();
    }
    answer.CloseRead();
    // A reader still writing when its answer was refused is ended: its
    // answer is damaged whatever it would say.
    if (!stopped && !ended) stopped = damagedAnswer ? Reason::Damaged : Reason::Time;
    std::optional<sys::ExitStatus> status;
    if (stopped) sys::Terminate(pid, std::chrono::milliseconds(0));
    else status = sys::WaitFor(pid, std::max<std::chrono::milliseconds>(
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now()),
                                         std::chrono::milliseconds(1000)));
    if (!stopped && !status) {
        sys::Terminate(pid, std::chrono::milliseconds(0));
        stopped = Reason::Time;
    }
    const std::string longer =
        "cannot read " + path + ": reading it takes longer than " + std::to_string(limits.seconds) + " s";
    const std::string memory = "cannot read " + path + ": reading it takes more memory than " +
                               std::to_string(limits.memoryBytes >> 20) + " MB";
    if (stopped == Reason::Time) throw UnreadableError(Reason::Time, path, longer);
    if (stopped == Reason::Memory || (status && status->exited && status->code == wire::kReaderOutOfMemory))
        throw UnreadableError(Reason::Memory, path, memory);
    if (stopped == Reason::Damaged) throw UnreadableError(Reason::Damaged, path, Damaged(path));
    if (!status->exited && status->signal == SIGXCPU) throw UnreadableError(Reason::Time, path, longer);
    if (!status->exited && !IsCrash(status->signal))
        throw UnreadableError(Reason::Stopped, path,
                              "cannot read " + path + ": the workbook reader was stopped (signal " +
                                  std::to_string(status->signal) + ") before it finished");
    if (!status->exited || status->code != 0 || damagedAnswer) throw UnreadableError(Reason::Damaged, path, Damaged(path));
    if (refusal) std::rethrow_exception(refusal);
    return std::move(*book);
}

}  // namespace workbook
