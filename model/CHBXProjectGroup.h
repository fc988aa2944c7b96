#pragma once
// The HBX projects of a project ("HBX Projects"): its children are the
// CHBXProject elements. Also an automation object (see CHBXProject).

#include <cstdint>
#include <string>

#include "platform/elements/CMElement.h"

class CHBXProject;

class CHBXProjectGroup : public CMElement {
 public:
  static constexpr const char* kClassName = "CHBXProjectGroup";
  static constexpr std::uint16_t kSchema = 1;

  CHBXProjectGroup() : CHBXProjectGroup(nullptr) {}
  explicit CHBXProjectGroup(CMElement* parent);
  ~CHBXProjectGroup() override;

  std::string_view ClassName() const override { return kClassName; }
  void Serialize(archive::Archive& ar) override;

  // A new CHBXProject as the last child; SetFilePath when a path is given.
  CHBXProject* AddProject(const std::string* path = nullptr);
  CHBXProject* AddProject(const std::string& path) { return AddProject(&path); }
  CHBXProject* FindBySeatLocationName(const std::string& name) const;
  void RemoveAllProjects();
  int GetProjectCount() const { return GetChildCount(); }
  // The child at an index when it is a CHBXProject, else null.
  CHBXProject* GetProject(int index) const;

 protected:
  CHBXProjectGroup(const CHBXProjectGroup& other);
  std::unique_ptr<CMElement> Clone() const override;
};
