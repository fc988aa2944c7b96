#include "model/CHBXProjectGroup.h"

#include "model/CHBXProject.h"
#include "model/ModelArchive.h"
#include "model/ModelContext.h"
#include "model/ProjectLimits.h"
#include "model/ProjectTypes.h"

CHBXProjectGroup::CHBXProjectGroup(CMElement* parent)
    : CMElement("HBX Projects", parent, ET_HBX_PROJECT_GROUP) {
  model::Context().Services().LockApp();
}

CHBXProjectGroup::CHBXProjectGroup(const CHBXProjectGroup& other) : CMElement(other) {
  model::Context().Services().LockApp();
}

CHBXProjectGroup::~CHBXProjectGroup() {
  // The children go first so that their locks are released before ours.
  RemoveAll();
  model::Context().Services().UnlockApp();
}

std::unique_ptr<CMElement> CHBXProjectGroup::Clone() const {
  return std::unique_ptr<CMElement>(new CHBXProjectGroup(*this));
}

CHBXProject* CHBXProjectGroup::AddProject(const std::string* path) {
  auto* project = static_cast<CHBXProject*>(AddChild(new CHBXProject(this)));
  if (path) project->SetFilePath(*path);
  return project;
}

CHBXProject* CHBXProjectGroup::FindBySeatLocationName(const std::string& name) const {
  for (int i = 0; i < GetChildCount(); ++i) {
    CHBXProject* project = GetProject(i);
    if (project && project->GetSeatLocationName() == name) return project;
  }
  return nullptr;
}

void CHBXProjectGroup::RemoveAllProjects() { RemoveAll(); }

CHBXProject* CHBXProjectGroup::GetProject(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return dynamic_cast<CHBXProject*>(GetChild(index));
}

void CHBXProjectGroup::Serialize(archive::Archive& ar) {
  if (ar.IsStoring())
    ar << static_cast<std::uint8_t>(model::kHbxProjectGroupVersion);
  else
    model::ReadVersion(ar, kClassName, model::kHbxProjectGroupVersion);
  const std::size_t at = ar.Position();
  CMElement::Serialize(ar);
  // Refused here, before the averaging matrix is built from the count.
  if (!ar.IsStoring())
    model::CheckLimit(ar, at, GetChildCount(), model::kMaxHbxProjects, "HBX projects");
}
