#include "servers/hbx/HbxDocument.h"

#include "servers/hbx/Exports.h"
#include "servers/hbx/InputPowerFile.h"
#include "servers/hbx/Naming.h"
#include "servers/hbx/ProjectFile.h"

#include <algorithm>
#include <cmath>

namespace hbx {

void HbxDocument::open(const std::string& path) {
  Project p = loadProject(path);
  adopt(std::move(p), path);
}

void HbxDocument::adopt(Project project, std::string path) {
  project_ = std::move(project);
  path_ = std::move(path);
  open_ = true;
  networks_.clear();
  bands_.clear();
}

void HbxDocument::close() {
  project_ = Project{};
  path_.clear();
  open_ = false;
  networks_.clear();
  bands_.clear();
}

void HbxDocument::save() {
  if (path_.empty())
    throw HbxError("the project has no file name yet");
  saveProject(project_, path_);
}

void HbxDocument::saveAs(const std::string& path) {
  if (path.empty())
    throw HbxError("empty file name");
  saveProject(project_, path);
  path_ = path;
}

void HbxDocument::checkModel(int index) const {
  if (index < 0 || index >= modelCount())
    throw HbxError("no model " + std::to_string(index) + " (the project holds " + std::to_string(modelCount()) + ")");
}

void HbxDocument::changed(int model) {
  if (model < static_cast<int>(networks_.size()))
    networks_[static_cast<std::size_t>(model)].reset();
  if (model < static_cast<int>(bands_.size()))
    bands_[static_cast<std::size_t>(model)].clear();
}

const Model& HbxDocument::model(int index) const {
  checkModel(index);
  return project_.models[static_cast<std::size_t>(index)];
}

void HbxDocument::removeModel(int index) {
  if (index < 1 || index >= modelCount())
    throw HbxError("model " + std::to_string(index) + " cannot be removed");
  project_.models.erase(project_.models.begin() + index);
  auto& results = project_.results;
  results.erase(std::remove_if(results.begin(), results.end(), [&](const SolveResult& r) { return r.model == index; }),
                results.end());
  for (SolveResult& r : results)
    if (r.model > index)
      --r.model;
  networks_.clear();
  bands_.clear();
}

int HbxDocument::copyModel(int source, const std::string& name) {
  checkModel(source);
  if (name.empty())
    throw HbxError("a model needs a name");
  Model copy = project_.models[static_cast<std::size_t>(source)];
  copy.name = name;
  // The cached networks refer to the models by reference; growing the list may move them.
  networks_.clear();
  bands_.clear();
  project_.models.push_back(std::move(copy));
  return modelCount() - 1;
}

void HbxDocument::removeChild(int model, int child) {
  checkModel(model);
  auto& children = project_.models[static_cast<std::size_t>(model)].children;
  if (child < 0 || child >= static_cast<int>(children.size()))
    throw HbxError("model " + std::to_string(model) + " has no child element " + std::to_string(child));
  children.erase(children.begin() + child);
}

int HbxDocument::addChild(int model, const ModelChild& child) {
  checkModel(model);
  auto& children = project_.models[static_cast<std::size_t>(model)].children;
  children.push_back(child);
  return static_cast<int>(children.size()) - 1;
}

std::string HbxDocument::importInputPower(const std::string& filePath) {
  InputPower power = loadInputPowerFile(filePath);
  const InputPowerMisfit misfit = inputPowerMisfit(power, model(0));
  if (!misfit.message.empty())
    throw HbxError("input power \"" + power.name + "\"" + misfit.message);
  auto& list = project_.inputPowers;
  auto it = std::find_if(list.begin(), list.end(), [&](const InputPower& p) { return p.name == power.name; });
  const std::string name = power.name;
  if (it != list.end())
    *it = std::move(power);
  else
    list.push_back(std::move(power));
  return name;
}

std::string HbxDocument::defaultTarget(int subsystemType) const {
  if (subsystemType != kCavityType && subsystemType != 0)
    return {};
  if (!project_.defaultTarget.empty())
    return project_.defaultTarget;
  const Model& m = model(0);
  for (const Cavity& c : m.cavities)
    if (c.name.find("-C") != std::string::npos)
      return c.name;
  return {};
}

bool HbxDocument::isInputSubsystem(const std::string& name) const {
  const Model& m = model(0);
  const std::string plain = naming::removeWaveSign(name);
  if (const Plate* p = m.findPlate(plain))
    return p->input;
  if (const Cavity* c = m.findCavity(plain))
    return c->input;
  return false;
}

const SeaNetwork& HbxDocument::network(int model) const {
  checkModel(model);
  const auto i = static_cast<std::size_t>(model);
  if (networks_.size() < project_.models.size())
    networks_.resize(project_.models.size());
  if (!networks_[i])
    networks_[i] = std::make_unique<SeaNetwork>(project_.models[i]);
  return *networks_[i];
}

const BandNetwork& HbxDocument::band(int model, int band) const {
  const SeaNetwork& net = network(model);
  const auto i = static_cast<std::size_t>(model);
  if (band < 0 || band >= static_cast<int>(net.model().bandCount()))
    throw HbxError("no band " + std::to_string(band));
  if (bands_.size() < project_.models.size())
    bands_.resize(project_.models.size());
  auto& list = bands_[i];
  if (list.size() < net.model().bandCount())
    list.resize(net.model().bandCount());
  auto& slot = list[static_cast<std::size_t>(band)];
  if (!slot)
    slot = std::make_unique<BandNetwork>(net.band(static_cast<std::size_t>(band)));
  return *slot;
}

SolveResult HbxDocument::solve(int model, const std::string& inputPower) {
  const InputPower* power = project_.findInputPower(inputPower);
  if (!power)
    throw HbxError("no input power \"" + inputPower + "\"");
  SolveResult r = solveInputPower(network(model), *power, model);
  auto& results = project_.results;
  auto it = std::find_if(results.begin(), results.end(),
                         [&](const SolveResult& s) { return s.model == model && s.inputPower == inputPower; });
  if (it != results.end())
    *it = r;
  else
    results.push_back(r);
  return r;
}

const SolveResult* HbxDocument::result(int model, const std::string& inputPower) const {
  for (const SolveResult& s : project_.results)
    if (s.model == model && s.inputPower == inputPower)
      return &s;
  return nullptr;
}

void HbxDocument::clearResults(int model) {
  auto& results = project_.results;
  results.erase(std::remove_if(results.begin(), results.end(), [&](const SolveResult& r) { return r.model == model; }),
                results.end());
}

void HbxDocument::setEta(int model, int band, const std::string& row, const std::string& col, double value) {
  const SeaNetwork& net = network(model);
  if (!std::isfinite(value))
    throw HbxError("a loss factor must be a finite number");
  if (net.indexOf(row) < 0 || net.indexOf(col) < 0)
    throw HbxError("no loss-factor entry (" + row + ", " + col + ")");
  if (band < 0 || band >= static_cast<int>(net.model().bandCount()))
    throw HbxError("no band " + std::to_string(band));
  auto& edits = project_.models[static_cast<std::size_t>(model)].etaEdits;
  auto it = std::find_if(edits.begin(), edits.end(),
                         [&](const EtaEdit& e) { return e.band == band && e.row == row && e.col == col; });
  if (it != edits.end())
    it->value = value;
  else
    edits.push_back({band, row, col, value});
  changed(model);
}

void HbxDocument::setGlobalClf(int model, const std::string& group, const std::string& a, const std::string& b,
                               int band, int column, double value) {
  checkModel(model);
  if (!std::isfinite(value) || value < 0.0)
    throw HbxError("a coupling loss factor must be a finite, non-negative number");
  if (band < 0 || band >= static_cast<int>(this->model(model).bandCount()) || column < 0 || column > 1)
    throw HbxError("no value (" + std::to_string(band) + ", " + std::to_string(column) + ") in CLF " + a + " - " + b);
  auto& edits = project_.models[static_cast<std::size_t>(model)].clfEdits;
  auto it = std::find_if(edits.begin(), edits.end(), [&](const ClfEdit& e) {
    return e.group == group && e.a == a && e.b == b && e.band == band && e.column == column;
  });
  if (it != edits.end())
    it->value = value;
  else
    edits.push_back({group, a, b, band, column, value});
  changed(model);
}

void HbxDocument::exportHsea(int model, const std::string& path) const {
  writeTextFile(path, hseaText(this->model(model)));
}

void HbxDocument::export3D(int model, const std::string& path) const { write3DModel(this->model(model), path); }

} // namespace hbx
