// The one modeless progress window of long operations: three status lines, a bar and a title
// with the remaining and elapsed time; its Cancel button raises a request that the running
// operation polls. It is the shell's side of the core's `model::Progress`.
#pragma once

#include "model/Progress.h"
#include "platform/framework/Dialog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;

class CDlgProgress : public framework::Dialog, public model::Progress {
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock; replaceable for tests.
    using Clock = std::function<std::int64_t()>;
    static void SetClock(Clock clock);
    static std::int64_t Now();

    // Status lines 2 and 3 keep this many bytes of the double-byte code page (60 letters,
    // 30 kanji), never splitting a character.
    static constexpr int kCutLength = 60;

    // The open window unchanged, or a new one over `parent`, shown.
    static CDlgProgress* OpenProgress(QWidget* parent);
    static CDlgProgress* GetProgress();
    static void CloseProgress();

    void SetRange(int lower, int upper, int step) override;
    void SetText1(const std::string& text, bool update = true) override;
    void SetText2(const std::string& text, bool update = true) override;
    void SetText3(const std::string& text, bool update = true) override;
    void SetText1(const QString& text, bool update = true);
    void SetText2(const QString& text, bool update = true);
    void SetText3(const QString& text, bool update = true);
    void StepIt() override;
    int SetPos(int pos) override;
    bool CheckCancel() override;
    bool IsCancelRequested() const override;
    void UpdateTitle();
    // What the Cancel button does, for a request that comes from elsewhere (the user leaving
    // the program while the operation runs).
    void Cancel() { OnCancel(); }

    // What the window shows, for tests and the accessibility of the window.
    QString Text(int line) const;
    int Position() const;
    std::int64_t StartTime() const { return start_; }

signals:
    // The user pressed Cancel (the window stays open); sent only when the window has a parent.
    void progressCancelled(CDlgProgress* window, int templateId);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    explicit CDlgProgress(QWidget* parent);
    ~CDlgProgress() override;

    void BuildFallbackLayout();
    void TransferTexts();
    void SetTextLine(int line, const QString& text, bool update);
    // Puts the bar at pos, kept within its range; returns the position shown.
    int ShowPosition(int pos);

    QProgressBar* bar_ = nullptr;
    QLabel* lines_[3] = {nullptr, nullptr, nullptr};
    QString texts_[3];
    int step_ = 10;
    std::atomic<int> lastPos_{0};
    std::atomic<int> cancel_{0};
    // Cancels reported (message 2149): at most one, after which every check answers it again.
    int reported_ = 0;
    std::int64_t start_ = 0;
    // The template's caption: the title until the remaining time can be told.
    QString caption_;

    static CDlgProgress* instance_;
};
