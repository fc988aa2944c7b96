#pragma once
// The input-power configurations of a project ("IP Weights"); written by the
// element library's own form only (no version byte of its own).

#include <cstdint>
#include <string>

#include "platform/elements/CMElement.h"

class CIPConfig;

class CIPConfigGroup : public CMElement {
 public:
  static constexpr const char* kClassName = "CIPConfigGroup";
  static constexpr std::uint16_t kSchema = 1;

  CIPConfigGroup() : CIPConfigGroup(nullptr) {}
  explicit CIPConfigGroup(CMElement* parent);

  std::string_view ClassName() const override { return kClassName; }
  void Serialize(archive::Archive& ar) override;

  CIPConfig* FindConfig(const std::string& name) const;
  CIPConfig* FindOrAddConfig(const std::string& name, int bandCount);
  double GetNormalizedWeight(int index) const;
  int GetConfigCount() const { return GetChildCount(); }
  // The child at an index when it is a CIPConfig, else null.
  CIPConfig* GetConfig(int index) const;

 protected:
  CIPConfigGroup(const CIPConfigGroup& other) = default;
  std::unique_ptr<CMElement> Clone() const override;
};
