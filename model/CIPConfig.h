#pragma once
// One input-power configuration (an operating condition such as an engine or
// road load), named by its input power: its weight, its weight per band and
// the HBX projects that use it with their weights.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/elements/CMElement.h"

class CIPConfig : public CMElement {
 public:
  static constexpr const char* kClassName = "CIPConfig";
  static constexpr std::uint16_t kSchema = 1;

  CIPConfig() : CIPConfig(std::string(), 0, nullptr) {}
  CIPConfig(const std::string& name, int bandCount, CMElement* parent);

  std::string_view ClassName() const override { return kClassName; }
  void Serialize(archive::Archive& ar) override;

  int IsEnabled() const { return m_Weight > 0.0 ? 1 : 0; }
  double GetWeight() const { return m_Weight; }
  void SetWeight(double weight);

  int GetBandCount() const { return static_cast<int>(m_BandWeights.size()); }
  void SetBandCount(int count);
  double GetBandWeight(int band) const;
  void SetBandWeight(int band, double weight);
  double GetNormalizedBandWeight(int band, int from, int to) const;

  int GetProjectCount() const { return static_cast<int>(m_ProjectIndexes.size()); }
  int GetProjectIndex(int entry) const;
  double GetProjectWeight(int entry) const;
  int FindProject(int projectIndex) const;
  void AddProject(int projectIndex, double weight);
  void SetProjectWeight(int entry, double weight);
  double GetNormalizedProjectWeight(int entry) const;
  // Drops the entries whose HBX project index is not below projectCount.
  // Returns true when it dropped any.
  bool DropProjectsFrom(int projectCount);

  CIPConfig& operator=(const CIPConfig& other);

  double m_Weight = 1.0;
  std::vector<double> m_ProjectIndexes;  // HBX project indexes, held as doubles
  std::vector<double> m_BandWeights;
  std::vector<double> m_ProjectWeights;

 protected:
  CIPConfig(const CIPConfig& other);
  std::unique_ptr<CMElement> Clone() const override;
};
