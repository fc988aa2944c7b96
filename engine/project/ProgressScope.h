#pragma once
// The project manager's use of the shared progress window: a scope that opens
// it and closes it on every way out, and the status lines, bar and cancel
// check of whichever window is open (nothing happens when none is).

#include <string>

#include "model/Progress.h"

namespace project {

class ProgressScope {
 public:
  explicit ProgressScope(model::ProgressWindows::Owner owner)
      : progress_(model::GetProgressWindows().OpenProgress(owner)) {}
  ~ProgressScope() { model::GetProgressWindows().CloseProgress(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  void SetRange(int lower, int upper, int step) {
    if (progress_) progress_->SetRange(lower, upper, step);
  }
  void SetText3(const std::string& text) {
    if (progress_) progress_->SetText3(text);
  }

 private:
  model::Progress* progress_;
};

namespace progress {

inline model::Progress* Open() { return model::GetProgressWindows().GetProgress(); }
// The item, step and project lines.
inline void Text1(const std::string& text) {
  if (model::Progress* p = Open()) p->SetText1(text);
}
inline void Text2(const std::string& text) {
  if (model::Progress* p = Open()) p->SetText2(text);
}
inline void Text3(const std::string& text) {
  if (model::Progress* p = Open()) p->SetText3(text);
}
inline void StepIt() {
  if (model::Progress* p = Open()) p->StepIt();
}
// A pending cancel (reported once by the window itself).
inline bool Cancelled() {
  model::Progress* p = Open();
  return p && p->CheckCancel();
}

}  // namespace progress
}  // namespace project
