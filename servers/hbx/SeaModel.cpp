#include "servers/hbx/SeaModel.h"

#include <algorithm>

namespace hbx {

namespace {
template <typename List>
auto findByName(List& list, const std::string& name) -> decltype(&list.front()) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.name == name; });
  return it == list.end() ? nullptr : &*it;
}
template <typename List>
int indexByName(const List& list, const std::string& name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.name == name; });
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}
} // namespace

const Plate* Model::findPlate(const std::string& name) const { return findByName(plates, name); }
const Cavity* Model::findCavity(const std::string& name) const { return findByName(cavities, name); }
const Material* Model::findMaterial(const std::string& name) const { return findByName(materials, name); }
int Model::plateIndex(const std::string& name) const { return indexByName(plates, name); }
int Model::cavityIndex(const std::string& name) const { return indexByName(cavities, name); }

std::vector<std::string> Model::subsystemNames() const {
  std::vector<std::string> names;
  for (const Plate& p : plates)
    names.push_back(p.name);
  for (const Beam& b : beams)
    names.push_back(b.name);
  for (const Cavity& c : cavities)
    names.push_back(c.name);
  return names;
}

const Trim* Model::findTrim(const std::string& plate) const {
  auto it = std::find_if(trims.begin(), trims.end(), [&](const Trim& t) { return t.plate == plate; });
  return it == trims.end() ? nullptr : &*it;
}
Trim* Model::findTrim(const std::string& plate) {
  auto it = std::find_if(trims.begin(), trims.end(), [&](const Trim& t) { return t.plate == plate; });
  return it == trims.end() ? nullptr : &*it;
}

const InputPower* Project::findInputPower(const std::string& name) const {
  auto it = std::find_if(inputPowers.begin(), inputPowers.end(), [&](const InputPower& p) { return p.name == name; });
  return it == inputPowers.end() ? nullptr : &*it;
}

} // namespace hbx
