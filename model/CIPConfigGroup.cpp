#include "model/CIPConfigGroup.h"

#include "model/CIPConfig.h"
#include "model/ModelArchive.h"
#include "model/ProjectLimits.h"
#include "model/ProjectTypes.h"

CIPConfigGroup::CIPConfigGroup(CMElement* parent)
    : CMElement("IP Weights", parent, ET_IP_CONFIG_GROUP) {}

std::unique_ptr<CMElement> CIPConfigGroup::Clone() const {
  return std::unique_ptr<CMElement>(new CIPConfigGroup(*this));
}

void CIPConfigGroup::Serialize(archive::Archive& ar) {
  const std::size_t at = ar.Position();
  CMElement::Serialize(ar);
  // Refused here, before the averaging matrix is built from the count.
  if (!ar.IsStoring())
    model::CheckLimit(ar, at, GetChildCount(), model::kMaxIPConfigs, "input-power configurations");
}

CIPConfig* CIPConfigGroup::GetConfig(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return dynamic_cast<CIPConfig*>(GetChild(index));
}

CIPConfig* CIPConfigGroup::FindConfig(const std::string& name) const {
  for (int i = 0; i < GetChildCount(); ++i) {
    if (GetChild(i)->GetName() == name) return dynamic_cast<CIPConfig*>(GetChild(i));
  }
  return nullptr;
}

CIPConfig* CIPConfigGroup::FindOrAddConfig(const std::string& name, int bandCount) {
  if (CIPConfig* config = FindConfig(name)) return config;
  return static_cast<CIPConfig*>(AddChild(new CIPConfig(name, bandCount, this)));
}

double CIPConfigGroup::GetNormalizedWeight(int index) const {
  double sum = 0.0;
  for (int i = 0; i < GetChildCount(); ++i) {
    if (const CIPConfig* config = GetConfig(i)) sum += config->GetWeight();
  }
  const CIPConfig* config = GetConfig(index);
  if (!config || !(sum > 0.0)) return 0.0;
  return config->GetWeight() / sum;
}
