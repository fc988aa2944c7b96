#pragma once
// The HBX side of a calculation run over one CHBXManager per HBX project:
// copying the base model into a model named after the process, pushing the
// process's changes (TL, IL, absorption, leak widths, structure-borne TL,
// damping) into it band by band, solving, loading the in-memory models for
// the band workers (HbxBandModelSource), the parts SPL and the saving of the
// working copies. User-interface thread only. Errors of the SEA modeller's
// edits, copies and saves are not caught here: they end the run and the
// framework reports them.

#include <memory>
#include <vector>

#include "engine/calc/BandModelSource.h"
#include "engine/calc/ModelServers.h"
#include "engine/project/ProjectServices.h"

class CHBXManager;
class CProcess;
class CTRELVAProject;
struct TAG_SUBSYSTEM;

namespace calc {

class HbxModelServers : public ModelServers {
public:
    HbxModelServers();
    ~HbxModelServers() override;

    void CreateManagers(CTRELVACalc& engine) override;
    int Initialize(CTRELVACalc& engine, CProcess& process, int update) override;
    int LoadBandModels(CTRELVACalc& engine, std::vector<const BandModelSource*>& sources) override;
    int CalcPartsSpl(CTRELVACalc& engine, CProcess& process) override;
    void ReleaseManagers(int save) override;
    int CopyAndUpdate(CTRELVACalc& engine, CProcess& process) override;
    int SaveCopiesAs(CTRELVACalc& engine, int processNumber) override;

    const std::vector<std::unique_ptr<CHBXManager>>& Managers() const { return managers_; }

    // The push-back of one band (each 1 when it changed a model).
    int UpdateModelTl(CTRELVACalc& engine, int band, CProcess& process, bool margin);
    int UpdateModelIl(CTRELVACalc& engine, int band, CProcess& process, CProcess& owner, bool margin);
    int UpdateModelAlpha(CTRELVACalc& engine, int band, CProcess& process, CProcess& reference);
    int UpdateModelLeak(CTRELVACalc& engine, int band, CProcess& process, CProcess& reference, bool margin);
    int UpdateModelStTl(CTRELVACalc& engine, int band, CProcess& process, CProcess& reference);
    int UpdateModelDlf(CTRELVACalc& engine, int band, CProcess& process, CProcess& reference);

private:
    class Source;
    int CopyBaseModels(CTRELVACalc& engine, CProcess& process);
    int UpdateModels(CTRELVACalc& engine, CProcess& process, int update);
    int UpdateModelsForProcess(CTRELVACalc& engine, CProcess& process, CProcess& reference, int update, bool manual);
    int CalculateModels(CTRELVACalc& engine, CProcess& process);
    // Runs `send` on every manager in order, with the cancel check before
    // each; 0 at a cancel or at the first manager that fails.
    template <class Send>
    int ForEachManager(CTRELVACalc& engine, Send send);
    double EdgeFactor(CTRELVACalc& engine, int band, const TAG_SUBSYSTEM& subsystem, double ratio);

    std::vector<std::unique_ptr<CHBXManager>> managers_;
    std::vector<std::unique_ptr<Source>> sources_;
};

// The engine's operations that the project manager's updates run (exporting a
// case's models, the IL shares): the returned object installs itself with
// project::SetCalcHooks and stays installed for its lifetime, so the program
// holds it from start to exit.
std::unique_ptr<project::CalcHooks> InstallCalcHooks();

}  // namespace calc
