#pragma once
// Everything an optimiser step of one band looks up in the project, resolved
// on the user-interface thread just before the band's worker starts: the
// candidates of every move kind, the band's weight ratios, the current
// process's result functions and the project's limit functions (pointers),
// and the terms of the weighted SPL error. A worker then makes no element-tree
// search, no name lookup and no string formatting; it reads and writes only
// the cells of its own band.

#include <vector>

class CProcess;
class CTRELVAProject;
class CVmFunc;
class CVmUnfixVecFunc;

namespace calc {

// One term of the weighted SPL error at the band: (B - A)^2 w_m w_j w_k with
// the target cavity's, the HBX project's and the configuration's weights.
struct CostTerm {
    const CVmFunc* target = nullptr;   // process A (the own target copy)
    const CVmFunc* current = nullptr;  // process B (the current process)
    double cavityWeight = 0.0;
    double projectWeight = 0.0;
    double configWeight = 0.0;
};

// A cavity reached through a part, with what the absorption move needs.
struct AcCandidate {
    int cavity = -1;
    int column = -1;                      // the cavity's table index
    double ratio = 0.0;                   // part-cavity weight ratio
    CVmUnfixVecFunc* ac = nullptr;        // "AC[cavity]" of the current process
    const CVmUnfixVecFunc* baseAc = nullptr;  // the same of the Base process
    std::vector<double> rowArea;          // area of the plate of each row
    std::vector<char> rowInPart;          // the row's plate belongs to the part
    std::vector<double> rowUpper;         // upper limit of each row at the band
    double surface = 0.0;                 // the cavity's surface area
};

struct LeakCandidate {
    int leak = -1;
    double ratio = 0.0;
    int column = -1;         // in "Leak Width"
    int mirror = -1;         // mirrored leak moved with it, or -1
    int mirrorColumn = -1;
    std::vector<int> cavities;  // table indices of the cavities the leaks couple
};

struct StTlCandidate {
    int plate = -1;          // the structure-borne input plate
    int column = -1;         // its table index
    double ratio = 0.0;
    CVmUnfixVecFunc* gclf = nullptr;  // "Sip->Plate GCLF[plate]"
    const CVmUnfixVecFunc* baseGclf = nullptr;  // the same of the Base process
};

// The couplings of one structure-borne input plate to the plates, as the
// case and the Base process hold them: the push-back sends their ratio.
struct SourceCouplings {
    int plate = -1;
    const CVmUnfixVecFunc* gclf = nullptr;      // "Sip->Plate GCLF[plate]" of the current process
    const CVmUnfixVecFunc* baseGclf = nullptr;  // the same of the Base process
};

struct PartPlan {
    int part = -1;
    double ratio = 0.0;       // part weight ratio
    double panelRatio = 0.0;  // panel weight ratio
    double tlUpper = 0.0, tlLower = 0.0;
    double stUpper = 0.0, stLower = 0.0;
    double panelUpper = 0.0, panelLower = 0.0;
    double plateAreaSum = 0.0;
    // Table indices of the entries the group's TL changes reach (its plates
    // and the cavities they face), and of its plates alone.
    std::vector<int> tlColumns;
    std::vector<int> plateColumns;
    std::vector<AcCandidate> cavities;  // front list, then back list
    std::vector<LeakCandidate> leaks;
    std::vector<StTlCandidate> stPlates;
};

struct SipPlan {
    int plate = -1;
    double ratio = 0.0;
    int column = -1;  // its table index
};

struct BandPlan {
    int band = -1;
    double frequency = 0.0;
    double totalWeight = 0.0;
    std::vector<double> targetWeights;
    int adjustMode = 0;
    bool includeLeaks = false;
    CProcess* process = nullptr;
    CVmUnfixVecFunc* tl = nullptr;
    CVmUnfixVecFunc* alpha = nullptr;
    CVmUnfixVecFunc* leakWidth = nullptr;
    CVmUnfixVecFunc* idlf = nullptr;
    CVmUnfixVecFunc* tdlf = nullptr;
    // The same functions of the Base process (read only): the push-back
    // sends the case's changes against them.
    const CVmUnfixVecFunc* baseTl = nullptr;
    const CVmUnfixVecFunc* baseAlpha = nullptr;
    const CVmUnfixVecFunc* baseLeakWidth = nullptr;
    const CVmUnfixVecFunc* baseIdlf = nullptr;
    const CVmUnfixVecFunc* baseTdlf = nullptr;
    double sipUpper = 0.0, sipLower = 0.0;
    std::vector<PartPlan> parts;     // the eligible parts, in order
    std::vector<SipPlan> sources;    // plates with the input flag, in order
    std::vector<SourceCouplings> couplings;  // every input plate, in order
    std::vector<CostTerm> cost;
    // Table indices that the edits of this band can reach (the kept set of the fast and shared paths).
    std::vector<int> touchable;
};

// Resolves the plan of band `band` for the current process `process`
// against its own target copy `target` (the limit functions are made when
// missing, so this runs before any worker of the run starts).
BandPlan BuildBandPlan(CTRELVAProject& project, CProcess& process, CProcess& target, int band);

// The weighted SPL error of the plan's terms at its band.
double WeightedSplError(const BandPlan& plan);

}  // namespace calc
