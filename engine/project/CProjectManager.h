#pragma once
// The project manager: a small object built on the stack for one project-level
// operation. It initialises a new project from its HBX projects, brings the
// project up to date after configuration changes, writes and reads the parts
// and weight text files, answers the leak, connection and pair queries of the
// engine and the dialogs, computes the weighted SPL difference the optimiser
// minimises, and highlights parts in the open 3D model window.
//
// It refers to the main document's project and owns nothing. Operations
// return 1 on success and 0 on failure unless stated otherwise. The queries
// (leaks, connections, pairs, CalcWeightedSPLDiff) only read the project and
// write only into the lists their caller passes; band workers call them
// concurrently while the project is not changed. Everything else runs on the
// user-interface thread.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ProjectRecords.h"

class CHBXManager;
class CHBXModelProject;
class CHBXModelProjectEx;
class CHBXWrapper;
class CVmCOM_TrimDB;
class CProcess;
class CTRELVAProject;
class CVmFunc;
class CVmFuncElement;
class CVmSubsystemTable;
class CVmUnfixVecFunc;

namespace project {
class TextReader;
class TextWriter;
}  // namespace project

class CProjectManager {
 public:
  // Bound to the main document's project (none when there is no main document).
  CProjectManager();
  // Bound to the given project (automation and tests).
  explicit CProjectManager(CTRELVAProject* project);
  virtual ~CProjectManager();

  CProjectManager(const CProjectManager&) = delete;
  CProjectManager& operator=(const CProjectManager&) = delete;

  CTRELVAProject* GetProject() const { return m_pProject; }

  // --- initialisation from HBX -----------------------------------------------
  int InitProject();
  // Working copy, input-power import, Base solve and save of one HBX project.
  int InitHbxProjectFile(CHBXManager& manager, const CVmSubsystemTable& targets);
  // Refuses a working copy that would be a user's own HBX file or that two HBX
  // projects of the project would share (message; nothing is copied).
  int CheckWorkingCopies();
  // Copies the user's HBX file to its working copy through a temporary file
  // renamed over the old copy; message 2100 on failure.
  int CopyToWorkingCopy(const std::string& source, const std::string& workingCopy);
  int ImportHbxModelInfo(CHBXManager& manager);
  int ImportFreqInfo(CHBXManager& manager);
  int UpdateSubsystemInfo(CHBXManager& manager);
  int UpdateCavityFaceInfo(CHBXManager& manager);
  int ImportPartsGroups(CHBXManager& manager);
  int UpdateLeakInfo(CHBXManager& manager);
  // The parts of UpdateSubsystemInfo and UpdateLeakInfo: the subsystem list of
  // a kind (1 plates, 2 cavities) from the model, the HSEA index, mass or
  // volume and area (only when the HSEA data and its table are obtained), the
  // input flags of a kind, and the slit leaks (type 0) of one plate's trim.
  int LoadSubsystemList(CHBXModelProjectEx& model, int kind);
  void LoadSubsystemProperties(CHBXModelProjectEx& model);
  void LoadInputFlags(CHBXWrapper& app, int kind);
  int LoadPlateLeaks(CVmCOM_TrimDB& database, int plate);
  // Face records from the plates listed by one cavity's IDLF data: the first
  // cavity that lists a plate is the face's cavity, the latest other one its
  // second cavity. Names that are no plate are skipped.
  void AddCavityFaces(const CVmSubsystemTable& plates, int cavity);
  // Plate or cavity indices of names; names not found are skipped.
  void LoadPartPlates(const CVmSubsystemTable& names, std::vector<int>& plates) const;
  void LoadPartCavities(const CVmSubsystemTable& names, std::vector<int>& cavities) const;
  // The back cavities of a part from its plates' faces and its front cavities.
  void DeriveBackCavities(TAG_PARTSGROUP& part) const;
  // Inserts before the first part whose name sorts after it (stable for equal names).
  void InsertPartSorted(std::unique_ptr<TAG_PARTSGROUP> part);
  // Appends the names of the plates of every face of the cavity, in face order.
  void GetCavityFacePlates(int cavity, CVmSubsystemTable& table) const;

  // --- initial results, damping, 3D model, configurations, parts SPL --------
  int CalcInitialTL(int slot, CHBXManager& manager);
  // The TL of every part into `tl` (reshaped to the parts, emptied first).
  int FillInitialTL(CVmUnfixVecFunc& tl, CHBXManager& manager);
  // A TL computed aside becomes the Base's "TL".
  int StoreBaseTL(const CVmUnfixVecFunc& computed);
  int CalcInitialAlpha(int slot, CHBXManager& manager);
  int CalcInitialIL(int slot, CHBXManager& manager);
  int ImportLeakWidth(int slot, CHBXManager& manager);
  int ImportModelData(CHBXManager& manager);
  int ImportPlateConnections(CHBXManager& manager);
  int ImportPlateIDLF(int slot, CHBXManager& manager);
  int ImportPlateTDLF(int slot, CHBXManager& manager);
  int ImportSipPlateGCLF(int slot, CHBXManager& manager);
  int RebuildIPConfigs();
  int CalcPartsSPL(CProcess& process, const CVmSubsystemTable& targets);
  // Per band and part: the total SPL plus ten times the logarithm of the part's
  // share of the power reaching the cavity; -307 where the part brings none.
  void SumPartsContributions(CVmUnfixVecFunc& partsSpl, const CVmFunc& spl,
                             const CVmUnfixVecFunc& pc) const;
  // Per band, the positive power of the plate's column and its leaks' columns.
  std::vector<double> CalcTotalPower(const CVmUnfixVecFunc& pc, const std::string& plate) const;

  // --- updates after configuration changes ---------------------------------
  int UpdateAllProcesses();
  int UpdateProcess(CProcess& process, const CVmSubsystemTable& targets);
  // The Base's TL, parts SPL, index lists and weights after a parts-group
  // edit; all or nothing: one that does not complete (cancelled, failed)
  // leaves the Base as it was, with the results of the groups as they were.
  int UpdatePartsGroups();
  void RemoveBaseTlResults();
  // The process's IL function of the cavity, computed first when absent; null
  // when it could not be made.
  CVmUnfixVecFunc* GetOrCalcIL(CProcess& process, const std::string& cavity);
  // One that did not complete (the user cancelled it, the modeller failed or
  // could not be started) is not started again until the program next runs
  // its event loop: a window looks the IL up for each slot, part and cavity,
  // and every window reloads on the project's hint, so the cancel the user was
  // told of is done and a failure is said once; the IL stays missing. The
  // user's next action (a window opened, a case chosen) asks again.
  int CalcBaseILByHbx();
  int CalcProcessIL(CProcess& process);
  int CalcMissingSPL(const CVmSubsystemTable& chosen);
  int CalcMissingSPLOfProject(CVmSubsystemTable& missing, const CVmSubsystemTable& chosen) const;
  int ReimportModelData();

  // --- text files ------------------------------------------------------------
  // Export: save dialog, then write; import: open dialog, then read. Each
  // gives 1 when done, 0 when it failed (after its message), and kDeclined
  // where the user chose to stop: the file dialog cancelled, or No at the
  // question before a parts list read replaces parts. A choice changed
  // nothing and is no failure: the caller says nothing more.
  static constexpr int kDeclined = -1;
  int ExportPartsList();
  int ImportPartsList();
  // `chosen` runs once the user chose the file, before it is written (an
  // editor stores what its grid shows there, and not for a cancelled dialog).
  int ExportCalcPartsList(const std::function<void()>& chosen = {});
  int ImportCalcPartsList();
  // A calculation parts list read and held, not stored: the parts it
  // selects (by id, in file order, each with its column in the limits read)
  // and the upper and lower TL limits as the read left them. The
  // calculation set-up holds it until its OK.
  struct CalcPartsSelection {
    struct Part {
      std::string id;
      int column = 0;
    };
    // A limit function's values, band-major.
    struct Values {
      int bands = 0;
      int columns = 0;
      std::vector<double> values;
    };
    std::vector<Part> parts;
    Values upper, lower;
  };
  // The open dialog, then ReadCalcPartsListFile into `selection`.
  int ImportCalcPartsList(CalcPartsSelection& selection, const std::vector<int>& selectedBefore);
  // Stores the limits held; with `select`, the parts held are then exactly
  // the parts selected for calculation. Parts are found by id.
  void StoreCalcPartsList(const CalcPartsSelection& selection, bool select);
  int ExportPartsWeight(const std::function<void()>& chosen = {});
  int ImportPartsWeight();
  int ExportLeakWeight(const std::function<void()>& chosen = {});
  int ImportLeakWeight();
  int ExportTargetCavityWeight(const std::function<void()>& chosen = {});
  int ImportTargetCavityWeight();
  // The same without the dialog (a file error is shown and gives 0).
  int WritePartsListFile(const std::string& path);
  int ReadPartsListFile(const std::string& path);
  // `askUser`: a read whose new or repeated ids stand on exactly the parts
  // it deletes (ids a spreadsheet program re-spelled) asks the user before
  // it replaces them (No: kDeclined); without, or where nobody can answer,
  // it refuses the file.
  int ReadPartsListFile(const std::string& path, bool askUser);
  int WriteCalcPartsListFile(const std::string& path);
  int ReadCalcPartsListFile(const std::string& path);
  // Reads the file into `selection`, storing nothing; `selectedBefore`: the
  // parts selected before the read, those the file leaves out being named in
  // the notes.
  int ReadCalcPartsListFile(const std::string& path, CalcPartsSelection& selection,
                            const std::vector<int>& selectedBefore);
  int WritePartsWeightFile(const std::string& path);
  int ReadPartsWeightFile(const std::string& path);
  int WriteLeakWeightFile(const std::string& path);
  int ReadLeakWeightFile(const std::string& path);
  int WriteTargetCavityWeightFile(const std::string& path);
  int ReadTargetCavityWeightFile(const std::string& path);
  // One block of each file.
  void WritePartsList(project::TextWriter& file, int part) const;
  void WriteCalcPartsList(project::TextWriter& file, int part);
  // The "Parts TL Limits" and "Parts TL Lower Limits" functions, fetched once
  // per file: fetching them checks their rows against every part.
  struct TlLimits {
    CVmUnfixVecFunc* upper = nullptr;
    CVmUnfixVecFunc* lower = nullptr;
  };
  TlLimits GetTlLimits();
  void WriteCalcPartsList(project::TextWriter& file, int part, const TlLimits& limits);
  void WritePartsWeight(project::TextWriter& file, int part) const;
  void WriteLeakWeight(project::TextWriter& file, int part) const;
  // The look-ups of one parts-list read: part ids and subsystem names to
  // their indexes (first of a name, as FindSubsystemIndex).
  struct PartsListIndex {
    std::unordered_map<std::string, int> parts;
    std::unordered_map<std::string, int> plates;
    std::unordered_map<std::string, int> cavities;
  };
  // One read of a text file: the reader, the block structure and the values
  // and selections to store once the whole file is read, so that a refused
  // file changes nothing (CProjectManagerText.cpp).
  class TextRead;
  // The three name lines of a part; a repeated id reuses the part made for it.
  void ReadPartsList(project::TextReader& file, const std::string& id, const std::string& name,
                     int commonIndex, std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts,
                     PartsListIndex& index);
  // The band lines of one block of a part (-1: a block of an unknown id, skipped).
  void ReadCalcPartsList(TextRead& read, int part, const TlLimits& limits);
  void ReadPartsWeight(TextRead& read, int part, const std::vector<int>& cavityColumns);
  void ReadLeakWeight(TextRead& read, int part, const std::vector<int>& leakColumns);
  // Fields 1, 2, ... of a line looked up among the names; the list is emptied
  // first. A name not found is noted and skipped; a line not in the form of a
  // name line refuses the file.
  static void ReadNameList(project::TextReader& file, const std::string& line,
                           const std::unordered_map<std::string, int>& names, std::vector<int>& list);
  // Index of the part with that id in the list, -1 when none.
  static int FindPartById(const std::string& id,
                          const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts);

  // --- queries ----------------------------------------------------------------
  int AddPlateLeaks(std::vector<int>& list, int plate, int emptyFirst) const;
  int GetLeaksOfPlate(int plate, std::vector<int>& list, int emptyFirst) const;
  int GetLeaksOfGroup(std::vector<int>& list, int part) const;
  int GetLeaksOfPartsGroup(int part, std::vector<int>& list) const;
  int GetLeakPlateIds(std::vector<int>& list) const;
  int GetLeakGroupPairs(std::vector<int>& leaks, std::vector<int>& parts) const;
  int GetConnectedPlates(int plate, std::vector<int>& list, int inputsOnly) const;
  int GetConnectedPlatesOfGroup(int part, std::vector<int>& list) const;
  void CollectConnectedPlateNames(const std::vector<int>& parts, CVmSubsystemTable& table) const;
  int GetPlateGroupPairs(std::vector<int>& plates, std::vector<int>& parts, int allParts) const;
  int GetInputPlates(std::vector<int>& list) const;
  void CollectGroupPlateNames(const std::vector<int>& parts, CVmSubsystemTable& table) const;
  void CollectGroupCavityNames(const std::vector<int>& parts, CVmSubsystemTable& table) const;
  // The optimiser's squared-error measure of process b against process a in one band.
  double CalcWeightedSPLDiff(int band, const CProcess& a, const CProcess& b,
                             const CVmSubsystemTable& targets,
                             const std::vector<double>& weights) const;

  // --- 3D highlighting (nothing when no 3D model window is open) -------------
  void HighlightPartsGroups(std::vector<int> parts);
  void HighlightPlates(std::vector<int> plates);
  void HighlightCavities(std::vector<int> cavities);
  void ResetHighlight();

 private:
  CProcess* GetProcess(int slot) const;
  int BandCount() const;
  // The parts selected for calculation, in list order.
  std::vector<int> SelectedParts() const;
  // Sets entry i of the function's axis to the centre frequency of band i.
  void SetAxis(CVmFuncElement& function) const;
  void ShowFileError(const std::string& message) const;
  bool AskPath(bool save, const char* defaultName, std::string& path) const;

  CTRELVAProject* m_pProject = nullptr;
};
