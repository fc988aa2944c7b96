#pragma once
// The root of a project: bands, plate and cavity records, cavity faces, parts
// groups, leaks, the plate connection matrix, the averaging matrix of
// input-power configurations against HBX projects, numbered settings and, as
// children, the HBX project group, the input-power configuration group, the
// Base and Target processes (with every derived process below them), the limit
// functions and the 3D model element. The file form is in docs/project-file.md.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ProjectRecords.h"
#include "model/ProjectTypes.h"
#include "platform/bands/COctaveManager.h"
#include "platform/elements/CMElement.h"
#include "platform/elements/CVmStdDataList.h"

class CHBXProjectGroup;
class CIPConfigGroup;
class CProcess;
class CVmFunc;
class CVmSubsystemTable;
class CVmUnfixVecFunc;
class CVmVecFunc;

class CTRELVAProject : public CMElement, public IVmStdDataAccessor {
 public:
  static constexpr const char* kClassName = "CTRELVAProject";
  static constexpr std::uint16_t kSchema = 5;

  // The archive's form: an empty project, children come from the file.
  CTRELVAProject() : CTRELVAProject(0) {}
  // With createChildren: stage 10, the HBX project group, the input-power
  // configuration group, the Base and the Target process.
  explicit CTRELVAProject(int createChildren);
  ~CTRELVAProject() override;

  std::string_view ClassName() const override { return kClassName; }
  void Serialize(archive::Archive& ar) override;

  const CVmStdDataList& GetVmStdDataList() const override { return m_StdData; }
  CVmStdDataList& GetVmStdDataList() override { return m_StdData; }

  // --- settings ----------------------------------------------------------
  unsigned GetStage() const;
  int RaiseStage(unsigned stage);
  int SetStage(unsigned stage);
  void SetTargetCavityName(const std::string& name);
  std::string GetTargetCavityName() const;
  void SetCurrentProcessId(unsigned number);
  unsigned GetCurrentProcessId() const;
  int GetExcludeLeaks() const;
  void SetIncludeLeaks(int include);
  int IsIncludeLeaks() const;
  void SetTlLimitSource(int source);
  int GetTlLimitSource() const;
  void SetManualAdjustKind(int kind);
  int GetManualAdjustKind() const;
  void SetAdjustMode(int mode);
  int GetAdjustMode() const;

  // --- children ----------------------------------------------------------
  CHBXProjectGroup* GetHbxProjectGroup() const;
  CIPConfigGroup* GetIPConfigGroup() const;

  // --- bands -------------------------------------------------------------
  void SetBands(int domainType, double firstFreq, double lastFreq);
  const COctaveManager* GetBands() const { return m_pBands.get(); }
  int GetBandCount() const;
  // std::out_of_range without bands or outside the band range.
  double GetFrequency(int band) const;
  int FindBand(double frequency) const;
  void GetActiveBandRange(int& lowest, int& highest) const;
  int IsBandActive(int band) const;

  // --- records -----------------------------------------------------------
  // The list of a subsystem kind (1 plates, 2 cavities; 0 is never filled).
  const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& GetSubsystemList(int kind) const;
  std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& GetSubsystemList(int kind);
  int GetPlateCount() const { return static_cast<int>(m_Subsystems[SUBSYSTEM_PLATE].size()); }
  int GetCavityCount() const { return static_cast<int>(m_Subsystems[SUBSYSTEM_CAVITY].size()); }
  int GetPartCount() const { return static_cast<int>(m_PartsGroups.size()); }
  int GetLeakCount() const { return static_cast<int>(m_Leaks.size()); }
  int GetCavityFaceCount() const { return static_cast<int>(m_CavityFaces.size()); }
  // Record at an index, or null outside the list.
  TAG_SUBSYSTEM* GetSubsystem(int kind, int index) const;
  TAG_SUBSYSTEM* GetPlate(int index) const { return GetSubsystem(SUBSYSTEM_PLATE, index); }
  TAG_SUBSYSTEM* GetCavity(int index) const { return GetSubsystem(SUBSYSTEM_CAVITY, index); }
  TAG_PARTSGROUP* GetPart(int index) const;
  TAG_LEAK* GetLeak(int index) const;
  TAG_CAVITYFACE* GetCavityFace(int index) const;
  // Appenders; each returns the new record.
  TAG_SUBSYSTEM* AddSubsystem(int kind, TAG_SUBSYSTEM record);
  TAG_CAVITYFACE* AddCavityFace(TAG_CAVITYFACE record);
  TAG_PARTSGROUP* AddPart(TAG_PARTSGROUP record);
  // Gives a parts group a new name and carries its "<id> <name>" row along in
  // every function keyed by it (TL, ST(In)-panel TL and panel damping limits;
  // every case's TL and parts SPL), so no value of the group is lost.
  void RenamePart(int index, const std::string& name);
  // Removes a parts group: a group that shared its parts stands alone again,
  // and a share in a later group follows that group's new index.
  void RemovePart(int index);
  // A plate joins a parts group and brings its face's cavities to the
  // group's sides; false when the group holds it already or is unknown.
  bool AddPartPlate(int group, int plate);
  // A plate leaves a parts group, and so do the cavities no remaining plate
  // of the group reaches; false when the group does not hold the plate.
  bool RemovePartPlate(int group, int plate);
  TAG_LEAK* AddLeak(TAG_LEAK record);

  int FindSubsystemIndex(const std::string& name, int kind) const;
  TAG_SUBSYSTEM* FindSubsystem(const std::string& name, int kind) const;
  TAG_CAVITYFACE* FindCavityFace(int plate) const;
  // The first face whose two cavities are a and b, in either order.
  TAG_CAVITYFACE* FindCavityFaceByCavities(int a, int b) const;
  int FindPartIndex(const std::string& id) const;
  TAG_PARTSGROUP* FindPart(const std::string& id) const;
  int GetPartsOfCommon(int commonIndex, std::vector<int>& parts) const;
  int FindLeakIndex(const std::string& name) const;
  // Appends the names of the plates of every face whose cavity or second
  // cavity is the given one, in face order.
  void GetCavityFacePlates(int cavity, CVmSubsystemTable& table) const;

  // --- processes ---------------------------------------------------------
  CProcess* GetProcess(int slot) const;
  CProcess* FindProcessById(unsigned number, const CProcess* start = nullptr) const;

  // --- index lists -------------------------------------------------------
  void RebuildEntryLists();
  int RebuildIndex();

  // --- averaging matrix --------------------------------------------------
  void InitAveragingMatrix(int force);
  int GetAveMatrixColCount() const;
  double GetAveragingValue(int row, int column) const;
  double GetAveragingTotal() const;
  // The user's edits. The input kind (0..3) of a row: false outside the
  // matrix, for no kind, or when the row already has it.
  bool SetInputKind(int row, int kind);
  // The "shown" flag of each input kind.
  void SetInputKindFlags(std::vector<int> flags);
  // The factor of an HBX project (column) in a configuration (row): false
  // outside the matrix and for a project that is not in the configuration
  // (a negative entry), which stays out.
  bool SetAveragingFactor(int row, int column, double factor);
  // Text lines of the matrix into a storing archive (text export).
  void WriteAveragingMatrix(archive::Archive& ar) const;

  // --- limit functions ---------------------------------------------------
  CVmUnfixVecFunc* GetPartsTlLimits(int upper);
  // What GetPartsTlLimits(upper) gives, without adding or replacing a
  // function, so that a read that may be refused changes nothing: the
  // project's own where its rows are the parts', else one made apart into
  // `made` (the rows of parts still there with their limits), which the
  // project does not hold.
  CVmUnfixVecFunc* PeekPartsTlLimits(int upper, std::unique_ptr<CVmUnfixVecFunc>& made);
  CVmUnfixVecFunc* GetStTlLimits(int upper);
  CVmUnfixVecFunc* GetPanelDlfLimits(int upper);
  CVmFunc* GetSipDlfLimits(int upper);
  CVmUnfixVecFunc* GetIlLimits(int cavity, int upper);
  CVmUnfixVecFunc* GetAcLimits(int cavity);
  CVmUnfixVecFunc* GetPartsLimitFunc(const std::string& name, double defaultValue);
  CVmUnfixVecFunc* GetStTlLimitFunc(const std::string& name, double defaultValue);
  CVmUnfixVecFunc* GetPanelDlfLimitFunc(const std::string& name, double defaultValue);
  CVmFunc* GetSipDlfLimitFunc(const std::string& name, double defaultValue);
  CVmUnfixVecFunc* GetCavityLimitFunc(int cavity, const std::string& name, double defaultValue);
  CVmUnfixVecFunc* GetAcLimitFunc(int cavity, const std::string& name, double defaultValue);

  // --- target cavities ---------------------------------------------------
  void SetTargetCavities(const std::vector<int>& cavities);
  int GetTargetCavities(std::vector<int>& cavities) const;
  int GetTargetCavityTable(CVmSubsystemTable& table) const;

  // --- weights of the Base process (each requires the Base process) -----
  CVmVecFunc* GetPartsWeight() const;
  int IsPartsWeightFlat(int part) const;
  double GetPartsWeightValue(int band, int part) const;
  void SetPartsWeight(int part, double value);
  CVmVecFunc* GetPartCavityWeights(int part) const;
  int IsPartCavityWeightFlat(int part, int cavity) const;
  double GetPartCavityWeightValue(int band, int part, int cavity) const;
  void SetPartCavityWeight(int part, int cavity, double value);
  CVmVecFunc* GetPartLeakWeights(int part) const;
  int IsPartLeakWeightFlat(int part, int leak) const;
  double GetPartLeakWeightValue(int band, int part, int leak) const;
  void SetPartLeakWeight(int part, int leak, double value);
  CVmVecFunc* GetTargetCavityWeight() const;
  int IsTargetCavityWeightFlat(int cavity) const;
  double GetTargetCavityWeightValue(int band, int cavity) const;
  void SetTargetCavityWeight(int cavity, double value);
  CVmVecFunc* GetPanelWeight() const;
  int IsPanelWeightFlat(int part) const;
  double GetPanelWeightValue(int band, int part) const;
  void SetPanelWeight(int part, double value);
  CVmVecFunc* GetPartPlateWeights(int part) const;
  int IsPartPlateWeightFlat(int part, int plate) const;
  double GetPartPlateWeightValue(int band, int part, int plate) const;
  void SetPartPlateWeight(int part, int plate, double value);
  CVmVecFunc* GetPlateWeight() const;
  int IsPlateWeightFlat(int plate) const;
  double GetPlateWeightValue(int band, int plate) const;
  void SetPlateWeight(int plate, double value);
  void InitBaseWeights();
  CMElement* GetWeightElement() const;

  // --- migrations of old files (run by Serialize) -------------------------
  void MigrateUserParts();

  // --- members -----------------------------------------------------------
  CVmStdDataList m_StdData;
  std::unique_ptr<COctaveManager> m_pBands;
  std::vector<std::unique_ptr<TAG_CAVITYFACE>> m_CavityFaces;
  std::vector<std::unique_ptr<TAG_SUBSYSTEM>> m_Subsystems[3];
  std::vector<std::unique_ptr<TAG_PARTSGROUP>> m_PartsGroups;
  // Row j, column i: HBX connection type from plate i to plate j (0: none).
  std::vector<std::vector<std::uint8_t>> m_PlateConnections;
  std::vector<int> m_EntryParts;
  std::vector<int> m_EntryCavities;
  std::vector<int> m_ActiveEntries;
  // Filled only while a file of version 2 to 6 is read.
  std::vector<double> m_LegacyPartWeights;
  std::vector<std::vector<double>> m_LegacyPartCavityWeights;
  std::vector<int> m_InputKinds;                  // one per averaging-matrix row, 0..3
  std::vector<std::vector<double>> m_AveMatrix;   // rows: configurations, columns: HBX projects
  std::vector<int> m_InputKindFlags;              // four flags, by input kind
  std::vector<std::unique_ptr<TAG_LEAK>> m_Leaks;

  static constexpr int kInputKindCount = 4;

 private:
  CVmUnfixVecFunc* GetPerPartLimitFunc(int type, const std::string& name, double defaultValue);
  std::unique_ptr<CVmUnfixVecFunc> MakePerPartLimitFunc(int type, const std::string& name,
                                                        double defaultValue, const CVmUnfixVecFunc* old);
  CVmUnfixVecFunc* GetPerCavityLimitFunc(int type, int cavity, const std::string& name,
                                         double defaultValue);
  CProcess& RequireBase() const;
  void ReadBody(archive::Archive& ar, int version);
  void WriteBody(archive::Archive& ar) const;
  void RunMigrations(int version);
  template <class T>
  T* SettingItem(int id) const;
};

// Registers the project model's classes (and the element library's and the
// 3D model's classes a project contains) with the archive's class registry. Safe to call again.
void RegisterModelClasses();
