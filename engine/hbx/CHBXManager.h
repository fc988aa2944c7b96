#pragma once
// One connection to the SEA modeller ("HBX.Application") for one HBX project
// of the project: starts the server, opens the project's working copy,
// prepares the model, imports input powers, solves and stores SPL and power
// contributions in a calculation case, computes the initial part TL, cavity
// absorption and insertion loss, loads the HSEA model and input powers into
// memory for the band workers, reads leak widths, exports the 3D model and
// edits the model's loss factors. Destroying a manager ends its server.
//
// Messages go through the application services (model::Context().Services());
// "ERR:..." texts are this program's own. User-interface thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/clients/CHBXWrapper.h"
#include "model/ProjectRecords.h"
#include "platform/elements/CVmCavity2Func.h"

class CHBXProject;
class CHBXModelProject;
class CHBXModelProjectEx;
class CHBXASEAData;
class CHBXHSEAData;
class CHBXResultData;
class CHSEAModelData;
class CModelData;
class CProcess;
class CTRELVAProject;
class CVmCOM_MatFunc;
class CVmCOM_VecFunc;
class CVmSubsystemTable;
class CVmUnfixVecFunc;
class CVmVecFunc;

namespace hbx {
class EtaMatrixView;
}

class CHBXManager {
public:
    // Language strings of the manager's messages.
    static constexpr int kMsgServerNotStarted = 2125;
    static constexpr int kMsgFileNotOpened = 2101;  // "%s": the path
    static constexpr int kMsgInputPowerMissing = 2103;  // "%s": the path

    // One cached cavity pair (A, B), ordered. Shared by the band models of
    // every band, which read the mass-law and leak CLFs and the model indices.
    struct TAG_AACLFDATA {
        // Indices of the two cavities in the SEA modeller's loss-factor
        // matrix (its table, looked up by name "<cavity>-").
        int cavityA = -1;
        int cavityB = -1;
        // One column per plate between the two cavities.
        std::unique_ptr<CVmCavity2Func> massLaw;
        // One column per leak ("<plate><<leak>>"), or null.
        std::unique_ptr<CVmCavity2Func> leak;
        // Per band of the mass-law function: touched by the running edit.
        std::vector<int> modified;
        // Indices of the two cavities in the in-memory HSEA model's table
        // (MapCavityPairs), -1 when absent.
        int modelA = -1;
        int modelB = -1;
        // Per band, the two functions' values as the modeller gave them,
        // before any edit scaled them (one per column).
        std::vector<std::vector<double>> unscaledMassLaw;
        std::vector<std::vector<double>> unscaledLeak;
    };

    // One entry of the loss-factor matrix with the value it had before the
    // first edit since ForgetEdits, in the in-memory HSEA model's indices.
    struct UneditedEntry {
        int row = -1;
        int column = -1;
        double value = 0.0;
    };

    explicit CHBXManager(CHBXProject* project = nullptr, bool plusOne = false);
    virtual ~CHBXManager();
    CHBXManager(const CHBXManager&) = delete;
    CHBXManager& operator=(const CHBXManager&) = delete;

    // --- connection -------------------------------------------------------
    void SetProject(CHBXProject* project, bool plusOne);
    CHBXProject* GetProject() const { return m_project; }
    const std::string& GetModelPath() const { return m_filePath; }
    // A different path (exact comparison) ends the server and is kept.
    void SetProjectFile(const std::string& path);
    int GetModelIndex() const { return m_modelIndex; }
    void SetVisible(bool visible) { m_visible = visible; }
    void SetScaleLeakCLF(bool scale) { m_scaleLeakClf = scale; }
    bool GetScaleLeakCLF() const { return m_scaleLeakClf; }
    // The connected wrapper. Raises model::UserCancelled after message 2125
    // (no server) or 2101 (working copy not opened).
    CHBXWrapper& GetApp();
    bool IsConnected() const { return m_wrapper.HasApplication(); }
    bool SaveProject();
    // Ends the server process; the next GetApp starts a new one.
    void Close();

    // --- model access -----------------------------------------------------
    bool GetModelProject(CHBXModelProject* holder);
    bool GetASEAData(CHBXASEAData* holder);
    bool GetHSEAData(CHBXHSEAData* holder);

    // --- preparation and import -------------------------------------------
    bool InitProjectFile(bool removeOthers);
    void StripModelProject(long modelIndex);
    bool ImportIPFiles();
    bool ImportInputPowerFiles();

    // --- solving and results ----------------------------------------------
    bool InitProcessData(CProcess& process, const CVmSubsystemTable& targets);
    bool CalcAllCavityPCs(CProcess& process, const CVmSubsystemTable& targets);
    bool CalcGroupTL(CVmUnfixVecFunc& tl, int group);
    bool CalcCavityAlpha(CVmUnfixVecFunc& cavityAlpha, CVmUnfixVecFunc& plateAlpha, int cavity);
    bool CalcCavityIL(CVmUnfixVecFunc& plateIL, int cavity);

    // --- in-memory models -------------------------------------------------
    bool LoadHSEAModel();
    bool LoadInputPowers();
    // Reads an HSEA export: the header (four lines when the first begins
    // "#@", else one line beginning "#"), then the model. False for a file
    // that cannot be opened, a missing header or a damaged model.
    static bool ReadHSEAExport(const std::string& path, CHSEAModelData& data);
    CHSEAModelData* GetHSEAModelData() const { return m_hsea.get(); }
    // Index of an HSEA name ("<plate>-F", "<cavity>-") in the in-memory
    // model's table, -1 when absent or nothing is loaded. The band models use
    // it rather than a record's shared index when several HBX projects differ.
    int GetModelSubsystemIndex(const std::string& hseaName) const;
    const std::vector<std::unique_ptr<CVmVecFunc>>& GetInputPowers() const { return m_inputPowers; }

    // --- leaks and 3D -----------------------------------------------------
    bool GetLeakValues(const std::string& trimName, CVmUnfixVecFunc& width);
    // A new model (owned by the caller) or null.
    std::unique_ptr<CModelData> Export3DModel();

    // --- model edits ------------------------------------------------------
    // The out values receive the change applied (the same value given).
    bool AdjustGroupTL(double& applied, int band, const TAG_PARTSGROUP& group, double dB, bool marginRule);
    bool AdjustPairTL(double& appliedA, double& appliedB, int band, int cavityA, int cavityB,
                      const TAG_PARTSGROUP& group, double a, double b, bool marginRule);
    // A damping change at the edge: scaled by hbx::EdgeDampingFactor (the
    // subsystem keeps dissipating, its global CLFs counted); `applied`, when
    // given, receives the factor applied.
    bool ScaleDLF(int band, const TAG_SUBSYSTEM& subsystem, double factor, double* applied = nullptr);
    // The factor ScaleDLF would apply for `factor` (nothing is changed).
    bool GetEdgeDampingFactor(int band, const TAG_SUBSYSTEM& subsystem, double factor, double& applied);
    bool AdjustLeak(int band, const TAG_LEAK& leak, const TAG_SUBSYSTEM& cavityA, const TAG_SUBSYSTEM& cavityB,
                    double w1, double w2, bool marginRule);
    bool ScaleJunctionCLF(int band, const TAG_SUBSYSTEM& a, const TAG_SUBSYSTEM& b, double factor);
    bool ScaleGlobalCLF(int band, const std::string& from, const std::string& to, double factor,
                        const std::string* third);

    // --- the cavity-pair CLF cache ----------------------------------------
    TAG_AACLFDATA* GetAACLFData(CHBXModelProjectEx& model, const TAG_SUBSYSTEM& a, const TAG_SUBSYSTEM& b);
    TAG_AACLFDATA* FindAACLFData(const TAG_SUBSYSTEM& a, const TAG_SUBSYSTEM& b) const;
    const std::vector<std::unique_ptr<TAG_AACLFDATA>>& GetAACLFCache() const { return m_cache; }
    void LoadAACLFData();
    void MapCavityPairs();
    void ClearAACLFFlags(int band);
    // The edits remember, per band, the value every matrix entry they change
    // had before its first change: called when the model was copied afresh
    // from the base model, so the remembered values are the base model's.
    void ForgetEdits()
    {
        m_unedited.clear();
        m_globalClfLoss.clear();
        m_capped.clear();
    }
    // The entries an edge rule capped since the last call (or ForgetEdits),
    // as (band, subsystem name of the column in the modeller's table); the
    // list is emptied.
    std::vector<std::pair<int, std::string>> TakeCappedColumns();
    // The remembered entries of a band, mapped to the in-memory HSEA model's
    // table (entries whose names it lacks are left out).
    void GetUneditedEntries(int band, std::vector<UneditedEntry>& entries) const;
    bool GetEtaMatrix(CHBXModelProjectEx& model, CVmCOM_VecFunc& modalDensity, CVmCOM_MatFunc& matrix);

private:
    CTRELVAProject* Project() const;
    bool GetModel(CHBXModelProjectEx& model);
    // The modeller's per-plate function of a cavity (`read`(cavity, 1): AC or
    // IL data), one column per plate facing it; false when the model or the
    // data cannot be had or the data have another band count than `bands`.
    using CavityDataReader = bool (CHBXModelProjectEx::*)(const std::string&, short, CVmCOM_VecFunc*);
    bool ReadCavityPlateData(CavityDataReader read, const std::string& cavity, int bands, CVmVecFunc& values);
    // Index of a name in HBX's loss-factor table (read once per connection),
    // -1 when absent. Records are looked up by their HSEA names: a plate's
    // "<name>-F", a cavity's "<name>-".
    int MatrixIndexOf(const std::string& hseaName);
    // Reads the names of HBX's loss-factor table unless they are held; false
    // with "ERR:getHSEAEtaMatrix" shown when the matrix cannot be had.
    bool LoadMatrixTable();
    int MatrixIndexOfRecord(const TAG_SUBSYSTEM& record);
    bool EnsureMatrixTable(CVmCOM_MatFunc& matrix);
    // Checks that every plate of the group and every cavity it faces is in
    // HBX's matrix; otherwise shows "ERR:<step>\n..." and gives false.
    bool CheckGroupInMatrix(const TAG_PARTSGROUP& group, const char* step);
    bool StoreCavityPC(CHBXResultData& result, CProcess& process, const std::string& ipTitle,
                       const std::string& seat, const std::string& cavity);
    bool CalcCavitySumTc(std::vector<double>& sum, const TAG_SUBSYSTEM& plate, const TAG_CAVITYFACE& face);
    bool CalcCavityTL(std::vector<double>& tau, const TAG_SUBSYSTEM& plate, const TAG_SUBSYSTEM& cavity);
    bool RunIPLoop(CProcess& process, const CVmSubsystemTable& targets, bool solve, const char* step);
    // Reads the whole band of HBX's matrix, hands it to `edit`, and writes
    // back the entries that changed. False with "ERR:getHSEAEtaMatrix" when
    // the matrix cannot be had; an index outside it fails the edit cleanly.
    template <class Edit>
    bool EditBand(int band, const char* step, Edit&& edit);
    void ScaleAACLF(CHBXModelProjectEx& model, int band, const TAG_SUBSYSTEM& plate, const TAG_SUBSYSTEM& a,
                    const TAG_SUBSYSTEM& b, double factor);
    void UpdateEtaMatrix(hbx::EtaMatrixView& eta, int band, bool marginRule);
    // Reads the model's global CLFs (through an HSEA export) once per copy of
    // the model: per band, each subsystem's loss factor through every global
    // CLF of every group. False with a message when they cannot be read.
    bool LoadGlobalClfLoss();
    class EdgeView;

    CHBXProject* m_project = nullptr;
    bool m_plusOne = false;
    CHBXWrapper m_wrapper;
    bool m_visible = false;
    std::string m_filePath;
    int m_modelIndex = 0;
    std::vector<std::unique_ptr<TAG_AACLFDATA>> m_cache;
    bool m_scaleLeakClf = true;
    std::unique_ptr<CHSEAModelData> m_hsea;
    std::vector<std::unique_ptr<CVmVecFunc>> m_inputPowers;
    // Names of HBX's loss-factor table (rows = columns), read with the
    // matrix; kept apart from the records' in-memory indices.
    std::vector<std::string> m_matrixTable;
    // Per band: (row name, column name) of the modeller's matrix -> the
    // value before the first edit since ForgetEdits (names, since the table
    // is read again at each connection).
    std::vector<std::map<std::pair<std::string, std::string>, double>> m_unedited;
    // Per band: a subsystem's (HSEA name) loss factor through the global
    // CLFs of the whole network, read when an edge rule first needs it and
    // kept with the junction edits since (empty: not read yet).
    std::vector<std::map<std::string, double>> m_globalClfLoss;
    // Columns an edge rule capped, (band, name), since TakeCappedColumns.
    std::vector<std::pair<int, std::string>> m_capped;
};
