#pragma once
// The program-wide state of the project model: the process counter (numbers
// of new processes are unique within every project the program touches) and
// the installed application services. One instance per program; tests reset it.

#include <cstdint>

#include "model/AppServices.h"

class CTRELVAProject;

namespace model {

class ModelContext {
 public:
  int ProcessCounter() const { return processCounter_; }
  void SetProcessCounter(int value) { processCounter_ = value; }
  // Raises the counter to at least the given number.
  void RaiseProcessCounter(int atLeast) {
    if (atLeast > processCounter_) processCounter_ = atLeast;
  }
  // The number of the next new process. A counter read from a damaged file
  // may stand at the largest int: it wraps instead of overflowing.
  int NextProcessNumber() {
    processCounter_ = static_cast<int>(static_cast<unsigned>(processCounter_) + 1u);
    return processCounter_;
  }

  AppServices& Services() { return services_ ? *services_ : defaults_; }
  // Installs the services (not owned); null restores the defaults.
  void SetServices(AppServices* services) { services_ = services; }

  // The project whose file is being read (set while reading), else null.
  CTRELVAProject* ProjectBeingRead() const { return reading_; }
  void SetProjectBeingRead(CTRELVAProject* project) { reading_ = project; }

  // What the file being read has built so far, held against the bounds of
  // ProjectLimits.h; null outside a read.
  struct ReadTally {
    int processes = 0;
    std::int64_t builtWeightValues = 0;
  };
  ReadTally* Tally() const { return tally_; }
  void SetTally(ReadTally* tally) { tally_ = tally; }

  // Back to the state of a program that has just started.
  void Reset() {
    processCounter_ = 0;
    services_ = nullptr;
    reading_ = nullptr;
    tally_ = nullptr;
  }

 private:
  int processCounter_ = 0;
  AppServices* services_ = nullptr;
  AppServices defaults_;
  CTRELVAProject* reading_ = nullptr;
  ReadTally* tally_ = nullptr;
};

ModelContext& Context();

// The project that model code uses when none is passed: the project being
// read while a project file is read, otherwise the main document's project.
CTRELVAProject* MainProject();

}  // namespace model
