#pragma once
// The HBX side of a calculation run, as the engine drives it: one HBX
// manager per HBX project copies the base model into a model named after the
// process, pushes the process's changes and solves it; for the band phase the
// models and input powers are loaded into memory and the servers closed; after
// it, new servers push the final changes, solve, give the parts SPL and save.
// HbxModelServers answers it with CHBXManager; tests script it.

#include <functional>
#include <memory>
#include <vector>

class CProcess;
class CTRELVACalc;

namespace calc {

class BandModelSource;

class ModelServers {
public:
    virtual ~ModelServers() = default;

    // Makes one manager per HBX project (no server started yet).
    virtual void CreateManagers(CTRELVACalc& engine) = 0;
    // Copies the base models, pushes the process's changes (with `update`)
    // and solves; 1 on success, 0 on failure or cancel.
    virtual int Initialize(CTRELVACalc& engine, CProcess& process, int update) = 0;
    // Loads every model and its input powers into memory and closes the
    // servers; the sources stay valid until ReleaseManagers.
    virtual int LoadBandModels(CTRELVACalc& engine, std::vector<const BandModelSource*>& sources) = 0;
    // Power contributions and parts SPL of the process; 1 or 0.
    virtual int CalcPartsSpl(CTRELVACalc& engine, CProcess& process) = 0;
    // Ends every server; with `save` each working copy is saved first.
    virtual void ReleaseManagers(int save) = 0;
    // The model export: copies the base models and pushes the process's
    // changes without solving; 1 or 0.
    virtual int CopyAndUpdate(CTRELVACalc& engine, CProcess& process) = 0;
    // Saves each HBX project as "[number]<file name>" in the project's Work
    // folder; 1 or 0.
    virtual int SaveCopiesAs(CTRELVACalc& engine, int processNumber) = 0;
};

// The model servers a calculation object uses when nobody gives it others:
// the program installs the real modeller's at start, so a calculation made
// anywhere (a window's Calculate, a dialog's band averages) reaches it.
// Without a factory an engine has no model servers.
using ModelServersFactory = std::function<std::unique_ptr<ModelServers>()>;
void SetDefaultModelServers(ModelServersFactory factory);
std::unique_ptr<ModelServers> MakeDefaultModelServers();

}  // namespace calc
