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
#include <cstring>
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

// The processor time a process of ours has taken so far, all its threads,
// in clock ticks; -1 when it cannot be told.
std::int64_t ProcessorTicks(int pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    // After the name in parentheses (which may hold anything): the state,
    // then fields 4 to 15, utime and stime the last two.
    const char* at = std::strrchr(text, ')');
    if (!at) return -1;
    std::int64_t field[13] = {};
    ++at;
    for (int i = 0; i < 13; ++i) {
        while (*at == ' ') ++at;
        if (i == 0) {
            if (!*at) return -1;
            ++at;  // the state, a letter
            continue;
        }
        char* end = nullptr;
        field[i] = std::strtoll(at, &end, 10);
        if (end == at) return -1;
        at = end;
    }
    return field[11] + field[12];
}

// Whether the reader makes progress: it answered, or took processor time,
// within the stall bound. Looked at every Interval() while nothing arrives.
class Progress {
public:
    Progress(int pid, std::chrono::seconds stall)
        : pid_(pid), stall_(std::max(stall, std::chrono::seconds(1))), ticks_(ProcessorTicks(pid)),
          since_(Clock::now()) {}
    std::chrono::milliseconds Interval() const {
        return std::min(std::chrono::milliseconds(1000), std::chrono::duration_cast<std::chrono::milliseconds>(stall_) / 4);
    }
    void Answered() { since_ = Clock::now(); }
    bool Stalled() {
        const std::int64_t ticks = ProcessorTicks(pid_);
        if (ticks != ticks_) {
            ticks_ = ticks;
            since_ = Clock::now();
            return false;
        }
        return Clock::now() - since_ >= stall_;
    }

private:
    using Clock = std::chrono::steady_clock;
    int pid_;
    std::chrono::seconds stall_;
    std::int64_t ticks_;
    Clock::time_point since_;
};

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
    // little), straight into the workbook. The reader is bound by its own
    // processor time (its SIGXCPU), never by the clock: on a busy machine it
    // waits for the processor as long as the machine makes it. Only a reader
    // that makes no progress at all for the stall bound, neither using the
    // processor nor answering (stopped, or waiting for what does not come),
    // is ended.
    Progress progress(pid, std::chrono::seconds(limits.stallSeconds));
    struct Stalled {};
    bool ended = false;  // the reader closed its end: it has answered or ended
    const wire::Source source = [&](char* into, size_t size) -> size_t {
        for (;;) {
            pollfd wait{answer.Read(), POLLIN, 0};
            const int ready = ::poll(&wait, 1, static_cast<int>(progress.Interval().count()));
            if (ready <= 0) {
                if (progress.Stalled()) throw Stalled{};
                continue;
            }
            const ssize_t got = ::read(answer.Read(), into, size);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                ended = true;
                return 0;
            }
            progress.Answered();
            return static_cast<size_t>(got);
        }
    };
    std::optional<Workbook> book;
    std::exception_ptr refusal;  // what the answer says, if the reader ends well
    std::optional<Reason> stopped;
    bool damagedAnswer = false;
    try {
        book = wire::Decode(source, path);
    } catch (const Stalled&) {
        stopped = Reason::Stalled;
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
    if (!stopped && !ended) stopped = Reason::Damaged;
    std::optional<sys::ExitStatus> status;
    if (stopped) {
        sys::Terminate(pid, std::chrono::milliseconds(0));
    } else {
        // Its answer is whole; what is left is its end, under the same bound.
        while (!(status = sys::WaitFor(pid, progress.Interval())))
            if (progress.Stalled()) {
                sys::Terminate(pid, std::chrono::milliseconds(0));
                stopped = Reason::Stalled;
                break;
            }
    }
    const std::string longer = "cannot read " + path + ": reading it takes more processor time than " +
                               std::to_string(limits.seconds) + " s";
    const std::string memory = "cannot read " + path + ": reading it takes more memory than " +
                               std::to_string(limits.memoryBytes >> 20) + " MB";
    if (stopped == Reason::Stalled)
        throw UnreadableError(Reason::Stalled, path,
                              "cannot read " + path + ": the workbook reader made no progress for " +
                                  std::to_string(limits.stallSeconds) + " s");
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
