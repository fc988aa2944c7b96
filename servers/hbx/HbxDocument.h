#pragma once
// One open project file of the modeller and every operation the automation
// objects offer on it. The file is written only by save() and saveAs().

#include "servers/hbx/SeaModel.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hbx {

// An operation that cannot be done; the message names the item.
class HbxError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class HbxDocument {
public:
  // Opens a project file (FormatError when it cannot be read).
  void open(const std::string& path);
  // Takes a project held in memory (tests, tools); no path until saveAs().
  void adopt(Project project, std::string path = {});
  void close();
  bool isOpen() const { return open_; }
  const std::string& path() const { return path_; }
  const Project& project() const { return project_; }

  void save();
  void saveAs(const std::string& path);

  int modelCount() const { return static_cast<int>(project_.models.size()); }
  const Model& model(int index) const;
  // Removes a model other than the base model (1 <= index < count).
  void removeModel(int index);
  // Appends a copy of a model under a new name; returns its index.
  int copyModel(int source, const std::string& name);
  // Removes a child element of a model by position.
  void removeChild(int model, int child);
  // Appends a copy of a child element to a model; returns its position.
  int addChild(int model, const ModelChild& child);

  // Imports an input-power file; returns the name it is stored under (its title).
  std::string importInputPower(const std::string& filePath);
  std::string defaultTarget(int subsystemType) const;
  bool isInputSubsystem(const std::string& name) const;

  // The network of a model (cached until the model changes).
  const SeaNetwork& network(int model) const;
  const BandNetwork& band(int model, int band) const;

  // Solves a model for an input power, keeps the result and returns a copy.
  SolveResult solve(int model, const std::string& inputPower);
  // The kept result, or null; valid until the next solve or model change.
  const SolveResult* result(int model, const std::string& inputPower) const;
  void clearResults(int model);

  // Writes a value into a model's loss-factor matrix (kept as an edit).
  void setEta(int model, int band, const std::string& row, const std::string& col, double value);
  // Writes one direction of a global CLF of a group ("" top level).
  void setGlobalClf(int model, const std::string& group, const std::string& a, const std::string& b, int band,
                    int column, double value);

  void exportHsea(int model, const std::string& path) const;
  void export3D(int model, const std::string& path) const;

private:
  void checkModel(int index) const;
  void changed(int model);

  bool open_ = false;
  std::string path_;
  Project project_;
  mutable std::vector<std::unique_ptr<SeaNetwork>> networks_;
  mutable std::vector<std::vector<std::unique_ptr<BandNetwork>>> bands_;
};

} // namespace hbx
