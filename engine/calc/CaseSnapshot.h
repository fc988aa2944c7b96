#pragma once
// The values a case holds before a calculation (its result functions: TL,
// absorption, IL, leak widths, couplings, damping, SPL and the rest), put back
// when the calculation is refused, fails or is cancelled. The run writes into
// the case as it goes (the preparing solve's levels, the optimiser's moves and
// trials, the final push-back's write-backs), and a case that stays
// uncalculated must show what it showed before, so that the user can change it
// and calculate it again from there.

#include <memory>
#include <utility>
#include <vector>

class CMElement;
class CProcess;

namespace calc {

class CaseSnapshot {
public:
    explicit CaseSnapshot(CProcess& process);
    ~CaseSnapshot();
    CaseSnapshot(const CaseSnapshot&) = delete;
    CaseSnapshot& operator=(const CaseSnapshot&) = delete;

    // Puts every result back as it was: values in place (pointers to the
    // functions stay valid), a function the run reshaped or removed by its
    // copy, and a function the run added removed.
    void Restore();

private:
    CProcess& process_;
    std::vector<std::pair<CMElement*, std::unique_ptr<CMElement>>> results_;
};

}  // namespace calc
