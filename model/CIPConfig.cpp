#include "model/CIPConfig.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ModelArchive.h"
#include "model/ProjectTypes.h"

namespace {
// Weights are never negative: anything not above 0 (NaN included) is 0.
double ClampWeight(double weight) { return weight > 0.0 ? weight : 0.0; }
}  // namespace

CIPConfig::CIPConfig(const std::string& name, int bandCount, CMElement* parent)
    : CMElement(name, parent, ET_IP_CONFIG) {
  if (bandCount > 0) m_BandWeights.assign(static_cast<std::size_t>(bandCount), 1.0);
}

CIPConfig::CIPConfig(const CIPConfig& other)
    : CMElement(other),
      m_Weight(other.m_Weight),
      m_ProjectIndexes(other.m_ProjectIndexes),
      m_BandWeights(other.m_BandWeights),
      m_ProjectWeights(other.m_ProjectWeights) {}

std::unique_ptr<CMElement> CIPConfig::Clone() const {
  return std::unique_ptr<CMElement>(new CIPConfig(*this));
}

CIPConfig& CIPConfig::operator=(const CIPConfig& other) {
  if (this == &other) return *this;
  SetName(other.GetName());
  m_Weight = other.m_Weight;
  m_ProjectIndexes = other.m_ProjectIndexes;
  m_BandWeights = other.m_BandWeights;
  m_ProjectWeights = other.m_ProjectWeights;
  return *this;
}

void CIPConfig::SetWeight(double weight) { m_Weight = ClampWeight(weight); }

void CIPConfig::SetBandCount(int count) {
  m_BandWeights.assign(static_cast<std::size_t>(std::max(count, 0)), 1.0);
}

double CIPConfig::GetBandWeight(int band) const {
  return m_BandWeights.at(static_cast<std::size_t>(band));
}

void CIPConfig::SetBandWeight(int band, double weight) {
  m_BandWeights.at(static_cast<std::size_t>(band)) = ClampWeight(weight);
}

double CIPConfig::GetNormalizedBandWeight(int band, int from, int to) const {
  const int last = GetBandCount() - 1;
  from = std::max(from, 0);
  to = std::min(to, last);
  if (band < from || band > to) return 0.0;
  double sum = 0.0;
  for (int i = from; i <= to; ++i) sum += m_BandWeights[static_cast<std::size_t>(i)];
  if (!(sum > 0.0)) return 0.0;
  return m_BandWeights[static_cast<std::size_t>(band)] / sum;
}

int CIPConfig::GetProjectIndex(int entry) const {
  const double stored = m_ProjectIndexes.at(static_cast<std::size_t>(entry));
  // Truncation as stored; a value no int can hold names no project.
  if (!(stored > -1.0 && stored < static_cast<double>(std::numeric_limits<int>::max())))
    return -1;
  return static_cast<int>(stored);
}

double CIPConfig::GetProjectWeight(int entry) const {
  return m_ProjectWeights.at(static_cast<std::size_t>(entry));
}

int CIPConfig::FindProject(int projectIndex) const {
  for (std::size_t i = 0; i < m_ProjectIndexes.size(); ++i) {
    if (m_ProjectIndexes[i] == static_cast<double>(projectIndex)) return static_cast<int>(i);
  }
  return -1;
}

void CIPConfig::AddProject(int projectIndex, double weight) {
  if (FindProject(projectIndex) != -1) return;
  m_ProjectIndexes.push_back(projectIndex);
  m_ProjectWeights.push_back(weight);
}

void CIPConfig::SetProjectWeight(int entry, double weight) {
  m_ProjectWeights.at(static_cast<std::size_t>(entry)) = ClampWeight(weight);
}

double CIPConfig::GetNormalizedProjectWeight(int entry) const {
  double sum = 0.0;
  for (double w : m_ProjectWeights) sum += w;
  if (!(sum > 0.0)) return 0.0;
  return GetProjectWeight(entry) / sum;
}

bool CIPConfig::DropProjectsFrom(int projectCount) {
  bool dropped = false;
  for (std::size_t i = m_ProjectIndexes.size(); i-- > 0;) {
    const int index = GetProjectIndex(static_cast<int>(i));
    if (index < 0 || index >= projectCount) {
      m_ProjectIndexes.erase(m_ProjectIndexes.begin() + static_cast<std::ptrdiff_t>(i));
      m_ProjectWeights.erase(m_ProjectWeights.begin() + static_cast<std::ptrdiff_t>(i));
      dropped = true;
    }
  }
  return dropped;
}

void CIPConfig::Serialize(archive::Archive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<std::uint8_t>(model::kIPConfigVersion) << m_Weight;
    model::WriteDoubles(ar, m_BandWeights);
    ar << static_cast<std::int32_t>(m_ProjectIndexes.size());
    for (std::size_t i = 0; i < m_ProjectIndexes.size(); ++i)
      ar << m_ProjectIndexes[i] << m_ProjectWeights[i];
  } else {
    model::ReadVersion(ar, kClassName, model::kIPConfigVersion);
    m_Weight = ar.ReadDouble();
    model::ReadDoubles(ar, m_BandWeights);
    const std::size_t n = model::ReadCount(ar, 16);
    m_ProjectIndexes.clear();
    m_ProjectWeights.clear();
    for (std::size_t i = 0; i < n; ++i) {
      m_ProjectIndexes.push_back(ar.ReadDouble());
      m_ProjectWeights.push_back(ar.ReadDouble());
    }
  }
  CMElement::Serialize(ar);
}
