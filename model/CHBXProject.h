#pragma once
// One HBX project file of a project: the model to use, the seat location and
// the input-power files to load. Children of the project's CHBXProjectGroup,
// in the order the user added them (the column order of the averaging matrix).
// Also an automation object: the dispatch table comes with the automation
// server and calls the members below.

#include <cstdint>
#include <string>

#include "platform/elements/CMElement.h"
#include "platform/elements/CVmSubsystemTable.h"

class CHBXProject : public CMElement {
 public:
  static constexpr const char* kClassName = "CHBXProject";
  static constexpr std::uint16_t kSchema = 1;

  CHBXProject() : CHBXProject(nullptr) {}
  explicit CHBXProject(CMElement* parent);
  ~CHBXProject() override;

  std::string_view ClassName() const override { return kClassName; }
  void Serialize(archive::Archive& ar) override;

  // Stores the path; the element name becomes its file title.
  void SetFilePath(const std::string& path);
  const std::string& GetFilePath() const { return m_FilePath; }
  int GetModelIndex() const { return m_ModelIndex; }
  void SetModelIndex(int index) { m_ModelIndex = index; }
  const std::string& GetModelName() const { return m_ModelName; }
  void SetModelName(std::string name) { m_ModelName = std::move(name); }

  int GetSeatLocationNumber() const { return m_SeatLocation; }
  void SetSeatLocationNumber(int number) { m_SeatLocation = number; }
  // Seat location -1 with the user's own name.
  void SetUserSeatLocationName(const std::string& text);
  const std::string& GetUserSeatLocationName() const { return m_SeatText; }
  // The display name (language string) for 0..4, the seat text for -1, else "N/A".
  std::string GetSeatLocationName() const;

  int GetInputPowerCount() const { return m_InputPowerFiles.GetCount(); }
  void GetInputPowerFiles(CVmStringList& files) const { files = m_InputPowerFiles; }
  // Replaces the files; the data names keep their positions and follow the count.
  void SetInputPowerFiles(const CVmStringList& files);
  const std::string& GetInputPowerFilePath(int index) const;
  std::string GetInputPowerFileName(int index) const;
  const std::string& GetInputPowerDataName(int index) const;
  void SetInputPowerDataName(int index, const std::string& name);
  int HasInputPowerFile(const std::string& title) const;
  const CVmStringList& GetInputPowerDataNames() const { return m_InputPowerDataNames; }

  void CopyFrom(const CHBXProject& other);

  // A number no other HBX project of this run has (a copy gets its own): an
  // automation client's reference finds its project again by it, and finds
  // nothing once the project is gone.
  std::uint64_t GetSerial() const { return m_Serial; }

  // Makes the data-name list as long as the file list (damaged files).
  // Returns true when it had to change it.
  bool RepairDataNames();

  std::string m_FilePath;
  int m_ModelIndex = 0;
  std::string m_ModelName = "Base Model";
  int m_SeatLocation = 0;
  std::string m_SeatText;
  CVmStringList m_InputPowerFiles;
  CVmStringList m_InputPowerDataNames;

 protected:
  CHBXProject(const CHBXProject& other);
  static std::uint64_t NextSerial();
  const std::uint64_t m_Serial = NextSerial();
  std::unique_ptr<CMElement> Clone() const override;
};
