#pragma once
// One calculation case of a project: Base, Target, an automatic or a manual
// case. Owns its result functions, its weights group, its own copy of the
// target SPL, the parts groups selected for it, a comment and its options;
// derived cases are its children.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/ProjectRecords.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CMElement.h"
#include "platform/elements/CVmStdDataList.h"

class CTRELVAProject;
class CVmFunc;
class CVmSubsystemTable;
class CVmUnfixVecFunc;
class CVmVecFunc;

class CProcess : public CMElement, public IVmStdDataAccessor {
 public:
  static constexpr const char* kClassName = "CProcess";
  static constexpr std::uint16_t kSchema = 1;

  // The archive's form: kind -1, no parent.
  CProcess() : CProcess(-1, nullptr) {}
  CProcess(int kind, CMElement* parent);
  ~CProcess() override;

  std::string_view ClassName() const override { return kClassName; }
  void Serialize(archive::Archive& ar) override;

  const CVmStdDataList& GetVmStdDataList() const override { return m_StdData; }
  CVmStdDataList& GetVmStdDataList() override { return m_StdData; }

  int GetKind() const { return GetType(); }
  int GetNumber() const { return m_Number; }
  void SetNumber(int number);
  void UpdateName();
  int IsCalculated() const { return m_Calculated; }
  void SetCalculated(int calculated) { m_Calculated = calculated; }
  const std::string& GetComment() const { return m_Comment; }
  void SetComment(std::string comment) { m_Comment = std::move(comment); }
  std::vector<int>& GetSelectedParts() { return m_SelectedParts; }
  const std::vector<int>& GetSelectedParts() const { return m_SelectedParts; }

  // The project this case belongs to: its ancestor project, otherwise the
  // project being read or the main document's.
  CTRELVAProject* GetProject() const;

  CProcess* CreateChildProcess(int kind, int adjustMode);

  // --- results -----------------------------------------------------------
  const CMElementList& GetResults() const { return m_Results; }
  int FindResultsOfType(int type, CMElementList& list) const;
  CMElement* FindResult(const std::string& name) const;
  int RemoveResult(CMElement* result);
  // Appends a result (owned); its parent becomes this case.
  CMElement* AddResult(std::unique_ptr<CMElement> result);
  void CopyResultsOfType(const CProcess& source, int type);
  void AddMissingResultsOfType(const CProcess& source, int type);

  // Find: the result of that name and kind. Find-or-create: a result already
  // holding the name is returned untouched (its kind, rows and point count are
  // not compared); null when it is of another class (a damaged or foreign file),
  // which a caller takes as a failed step. Otherwise a new function is appended.
  CVmFunc* FindSPL(const std::string& config, const std::string& seat,
                   const std::string& cavity) const;
  CVmFunc* FindOrCreateSPL(const std::string& config, const std::string& seat,
                           const std::string& cavity, int count);
  CVmUnfixVecFunc* FindTL() const;
  CVmUnfixVecFunc* FindOrCreateTL(const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts,
                                  int count);
  CVmUnfixVecFunc* FindAlpha() const;
  CVmUnfixVecFunc* FindOrCreateAlpha(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& cavities,
                                     int count);
  CVmUnfixVecFunc* FindPC(const std::string& config, const std::string& seat,
                          const std::string& cavity) const;
  CVmUnfixVecFunc* FindOrCreatePC(const std::string& config, const std::string& seat,
                                  const std::string& cavity, const CVmSubsystemTable& table,
                                  int count);
  CVmUnfixVecFunc* FindPartsSPL(const std::string& config, const std::string& seat,
                                const std::string& cavity) const;
  CVmUnfixVecFunc* FindOrCreatePartsSPL(const std::string& config, const std::string& seat,
                                        const std::string& cavity,
                                        const std::vector<std::unique_ptr<TAG_PARTSGROUP>>& parts,
                                        int count);
  CVmUnfixVecFunc* FindAC(const std::string& cavity) const;
  CVmUnfixVecFunc* FindOrCreateAC(const std::string& cavity, const CVmSubsystemTable& table,
                                  int count);
  CVmUnfixVecFunc* FindIL(const std::string& cavity) const;
  CVmUnfixVecFunc* FindOrCreateIL(const std::string& cavity, const CVmSubsystemTable& table,
                                  int count);
  CVmUnfixVecFunc* FindLeakWidth() const;
  CVmUnfixVecFunc* FindOrCreateLeakWidth(const std::vector<std::unique_ptr<TAG_LEAK>>& leaks,
                                         int count);
  CVmUnfixVecFunc* FindPlateIDLF() const;
  CVmUnfixVecFunc* FindOrCreatePlateIDLF(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& plates,
                                         int count);
  CVmUnfixVecFunc* FindPlateTDLF() const;
  CVmUnfixVecFunc* FindOrCreatePlateTDLF(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& plates,
                                         int count);
  CVmUnfixVecFunc* FindSipPlateGCLF(const std::string& source) const;
  CVmUnfixVecFunc* FindOrCreateSipPlateGCLF(
      const std::string& source, const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& subsystems,
      int count);

  // --- migrations of old files -------------------------------------------
  void AppendResultNameSuffix(const std::string& suffix);
  void FixLeakWidthNames();

  // --- weights -----------------------------------------------------------
  CMElement* GetWeightElement() const { return m_pWeights.get(); }
  void ResetWeights();
  // The sets of weight functions built together (CreateWeights builds all).
  enum WeightSet { kPartSets = 1, kLeakTargetSets = 2, kPanelPlateSets = 4, kAllWeightSets = 7 };
  void CreateWeights();
  void CreateLeakWeights();
  void CreateTargetCavityWeight();
  void CreatePanelPlateWeights();
  // Legacy per-part and per-part-per-cavity weights into the current
  // functions; never writes past their columns. A case without a weights
  // group gets one first (Base: new; others: a copy of the Base's).
  void ConvertLegacyWeights(const std::vector<double>& partWeights,
                            const std::vector<std::vector<double>>& partCavityWeights);

  CVmVecFunc* GetPartsWeight() const;
  CVmVecFunc* GetPartCavityWeights(int part) const;
  CVmVecFunc* GetPartLeakWeights(int part) const;
  CVmVecFunc* GetTargetCavityWeight() const;
  CVmVecFunc* GetPanelWeight() const;
  CVmVecFunc* GetPartPlateWeights(int part) const;
  CVmVecFunc* GetPlateWeight() const;
  // Value and flatness readers throw std::out_of_range for a missing
  // function or index.
  double GetPartsWeightValue(int band, int part) const;
  double GetPartCavityWeightValue(int band, int part, int cavity) const;
  double GetPartLeakWeightValue(int band, int part, int leak) const;
  double GetTargetCavityWeightValue(int band, int cavity) const;
  double GetPanelWeightValue(int band, int part) const;
  double GetPartPlateWeightValue(int band, int part, int plate) const;
  double GetPlateWeightValue(int band, int plate) const;
  int IsPartsWeightFlat(int part) const;
  int IsPanelWeightFlat(int part) const;
  int IsPartCavityWeightFlat(int part, int column) const;
  int IsPartPlateWeightFlat(int part, int column) const;

  // --- own target and options --------------------------------------------
  CProcess* GetOwnTarget();
  CProcess* PeekOwnTarget() const { return m_pOwnTarget.get(); }
  void InitOwnTarget();
  void SetExcludeLeaks(int exclude);
  int GetExcludeLeaks() const;
  void SetAutoMode(int mode);
  int GetAutoMode() const;

  // --- members -----------------------------------------------------------
  int m_Number = 0;
  int m_Calculated = 0;
  CMElementList m_Results{true};
  std::vector<int> m_SelectedParts;
  std::unique_ptr<CMElement> m_pWeights;
  std::unique_ptr<CProcess> m_pOwnTarget;
  std::string m_Comment;
  CVmStdDataList m_StdData;

 protected:
  CProcess(const CProcess& other);
  std::unique_ptr<CMElement> Clone() const override;

 private:
  CVmUnfixVecFunc* FindVecResult(const std::string& name, int type) const;
  CVmUnfixVecFunc* CreateVecResult(const std::string& name, int type,
                                   const CVmSubsystemTable& table, int count);
  CVmVecFunc* AddWeightFunc(const std::string& name, int type, int columns);
  CVmVecFunc* FindWeightFunc(int type) const;
  CVmVecFunc* FindWeightFunc(int type, const std::string& name) const;
  CVmVecFunc* RequireWeightFunc(CVmVecFunc* function) const;
  void ReadLegacyWeights(archive::Archive& ar, int version);
  // Refuses (ArchiveError) a read whose weights, once the given sets of
  // functions (WeightSet bits) are built, would pass the bounds of ProjectLimits.h.
  void CheckWeightBounds(std::size_t at, int sets) const;
};
