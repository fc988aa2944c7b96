// The core's narrow view of the shell's progress window and import-message window.
//
// Long operations of the project model and the engine report through one shared progress
// window (three status lines, a bar, a cancel button) and show a one-line message while the
// SEA modeller opens a project file. The core cannot include the GUI, so it talks to these
// windows through the interfaces below; the shell installs its implementation with
// `model::SetProgressWindows` at start, and tests use `model::NullProgressWindows`, which
// records everything and lets a test press Cancel.
//
// Threads: everything here belongs to the user-interface thread except
// `Progress::SetPos` and `Progress::IsCancelRequested`, which a band worker may call on a
// `Progress*` fetched by the user-interface thread, as long as that thread closes the window
// only after the last worker ended.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>

namespace model {

// The user exception: raised by a cancel check (or by an operation that already reported its
// failure to the user) to unwind the running operation without a further message.
struct UserCancelled : std::exception {
    const char* what() const noexcept override { return "operation cancelled by the user"; }
};

// One open progress window.
class Progress {
public:
    virtual ~Progress() = default;

    // Bar range lower..upper, step size, position := lower; the elapsed time starts now.
    virtual void SetRange(int lower, int upper, int step) = 0;

    // The item worked on (shown whole), the step (first 60 characters), the project or phase
    // (first 60 characters). With `update` set, all three lines are shown at once.
    virtual void SetText1(const std::string& text, bool update = true) = 0;
    virtual void SetText2(const std::string& text, bool update = true) = 0;
    virtual void SetText3(const std::string& text, bool update = true) = 0;

    // Advances the bar by its step and refreshes the time estimate in the title.
    virtual void StepIt() = 0;

    // Sets the bar position and returns the previous one. Safe from any thread: from a
    // worker the new position is delivered to the window when the user-interface thread
    // next pumps messages (the returned value is then the last position requested).
    virtual int SetPos(int pos) = 0;

    // User-interface thread only: lets waiting events run, refreshes the title and, when the
    // user pressed Cancel since the last check, reports it (message 2149), clears the request
    // and returns true. A cancel once reported stays in force for the window's life: every
    // later check returns true again, without a second message, so that no step that lets
    // its check's answer go can carry the operation on after the user was told it stopped.
    virtual bool CheckCancel() = 0;

    // The pending cancel request; neither reports nor clears it. Safe from any thread.
    virtual bool IsCancelRequested() const = 0;

    // `CheckCancel`, raising the user exception on a cancel.
    void CheckCancelOrThrow() {
        if (CheckCancel()) throw UserCancelled();
    }
};

// The shell's single progress window and single import-message window.
class ProgressWindows {
public:
    // Whom the progress window is placed over.
    enum class Owner { None, MainWindow };

    virtual ~ProgressWindows() = default;

    // Returns the open progress window unchanged, or opens and shows a new one.
    virtual Progress* OpenProgress(Owner owner = Owner::MainWindow) = 0;
    // The open progress window, or null.
    virtual Progress* GetProgress() = 0;
    // Closes the open progress window; nothing when none is open.
    virtual void CloseProgress() = 0;

    // Import-message window: open (or keep) it, set its one line, close it.
    virtual void OpenMessage() = 0;
    virtual void SetMessage(const std::string& text) = 0;
    virtual void CloseMessage() = 0;
};

// A progress window without a screen: keeps what it was told, counts the checks and lets a
// test press Cancel (from any thread). Cuts nothing: the 60-character cut is the window's.
class NullProgress : public Progress {
public:
    void SetRange(int lower, int upper, int step) override {
        lower_ = lower;
        upper_ = upper;
        step_ = step;
        pos_.store(lower);
    }
    void SetText1(const std::string& text, bool) override { texts_[0] = text; }
    void SetText2(const std::string& text, bool) override { texts_[1] = text; }
    void SetText3(const std::string& text, bool) override { texts_[2] = text; }
    void StepIt() override {
        pos_.fetch_add(step_);
        ++steps_;
    }
    int SetPos(int pos) override { return pos_.exchange(pos); }
    bool CheckCancel() override {
        ++checks_;
        const bool cancelled = cancel_.exchange(false);
        if (reported_ > 0) return true;
        if (cancelled) ++reported_;
        return cancelled;
    }
    bool IsCancelRequested() const override { return cancel_.load(); }

    // The Cancel button.
    void RequestCancel() { cancel_.store(true); }

    const std::string& Text1() const { return texts_[0]; }
    const std::string& Text2() const { return texts_[1]; }
    const std::string& Text3() const { return texts_[2]; }
    int Lower() const { return lower_; }
    int Upper() const { return upper_; }
    int Step() const { return step_; }
    int Pos() const { return pos_.load(); }
    int StepCount() const { return steps_; }
    int CheckCount() const { return checks_; }
    int CancelsReported() const { return reported_; }

private:
    std::string texts_[3];
    int lower_ = 0, upper_ = 100, step_ = 10;
    std::atomic<int> pos_{0};
    std::atomic<bool> cancel_{false};
    int steps_ = 0, checks_ = 0, reported_ = 0;
};

// Windows without a screen, for tests and for a core run without a shell. Remembers how often
// each window was opened and the last import message.
class NullProgressWindows : public ProgressWindows {
public:
    Progress* OpenProgress(Owner owner = Owner::MainWindow) override {
        if (!progress_) {
            progress_ = std::make_unique<NullProgress>();
            lastOwner_ = owner;
            ++progressOpened_;
        }
        return progress_.get();
    }
    Progress* GetProgress() override { return progress_.get(); }
    void CloseProgress() override { progress_.reset(); }

    void OpenMessage() override {
        if (!messageOpen_) ++messageOpened_;
        messageOpen_ = true;
    }
    void SetMessage(const std::string& text) override {
        if (messageOpen_) message_ = text;
    }
    void CloseMessage() override { messageOpen_ = false; }

    NullProgress* Null() { return progress_.get(); }
    Owner LastOwner() const { return lastOwner_; }
    int ProgressOpened() const { return progressOpened_; }
    bool MessageOpen() const { return messageOpen_; }
    int MessageOpened() const { return messageOpened_; }
    const std::string& Message() const { return message_; }

private:
    std::unique_ptr<NullProgress> progress_;
    Owner lastOwner_ = Owner::None;
    int progressOpened_ = 0;
    bool messageOpen_ = false;
    int messageOpened_ = 0;
    std::string message_;
};

namespace detail {
inline NullProgressWindows& DefaultProgressWindows() {
    static NullProgressWindows windows;
    return windows;
}
inline std::atomic<ProgressWindows*>& InstalledProgressWindows() {
    static std::atomic<ProgressWindows*> installed{nullptr};
    return installed;
}
}  // namespace detail

// Installs the windows the core reports through (null: back to the screenless default). The
// caller keeps ownership and uninstalls before destroying them.
inline void SetProgressWindows(ProgressWindows* windows) {
    detail::InstalledProgressWindows().store(windows);
}

// The installed windows, or a screenless default.
inline ProgressWindows& GetProgressWindows() {
    ProgressWindows* windows = detail::InstalledProgressWindows().load();
    return windows ? *windows : detail::DefaultProgressWindows();
}

}  // namespace model
