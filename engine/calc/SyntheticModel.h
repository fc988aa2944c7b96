#pragma once
// A seeded synthetic vehicle for the tests and the benchmark: a project with
// plates, cavities (some of the C kind), cavity faces, parts groups, slit
// leaks, structure-borne input plates with their connections, input-power
// configurations, target cavities, weights and limits, a Base and a Target
// case and a new automatic case; and, per HBX project, an in-memory SEA model
// (reciprocal loss-factor matrix in modal-energy form, cavity-pair mass-law and
// leak CLFs consistent with it, global CLFs of the sources, input powers).
// The same seed gives the same world.

#include <memory>
#include <vector>

#include "engine/calc/BandModelSource.h"

class CProcess;
class CTRELVAProject;

namespace calc {

struct SyntheticSpec {
    unsigned seed = 1;
    int projects = 1;         // HBX projects, one model each
    int plates = 24;          // plates in parts groups
    int extraPlates = 4;      // plates outside every group (structure)
    int cavities = 6;         // every third one of the C kind
    int groups = 6;           // eligible parts groups
    int platesPerGroup = 2;
    int leaks = 3;
    int inputPlates = 2;      // structure-borne input plates (outside the groups)
    int sources = 5;          // subsystems with input power
    int groupedSources = 0;   // cavity sources with a named group of global CLFs over three columns
    int inputPowers = 2;      // input-power functions (configurations)
    int targets = 2;
    int firstBand = 0;        // index of the first band of 100..10000 Hz (1/3 octave)
    int bandCount = 3;
    double targetOffsetDb = 4.0;  // the Target lies this far below the Base SPL
    int adjustMode = 0;
    bool includeLeaks = true;
};

class SyntheticModel {
public:
    explicit SyntheticModel(const SyntheticSpec& spec);
    ~SyntheticModel();
    SyntheticModel(const SyntheticModel&) = delete;
    SyntheticModel& operator=(const SyntheticModel&) = delete;

    CTRELVAProject& Project() { return *project_; }
    // The new automatic case (the project's current process).
    CProcess& Process() { return *process_; }
    std::vector<const BandModelSource*> Sources() const;
    // A model that does not dissipate in a cavity: its diagonal entry is
    // negated in every model the band phase loads from now on (false: as
    // built). No change of the case can give that cavity energy.
    void SetCavityWithoutLoss(int cavity, bool without);
    const SyntheticSpec& Spec() const { return spec_; }

private:
    class Source;
    void BuildProject();
    void BuildProcesses();

    SyntheticSpec spec_;
    std::unique_ptr<CTRELVAProject> project_;
    CProcess* process_ = nullptr;
    std::vector<std::unique_ptr<Source>> sources_;
};

}  // namespace calc
