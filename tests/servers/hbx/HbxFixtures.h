#pragma once
// The worlds the modeller's tests run on: the sedan sample (front seat, its
// four input powers imported) and the tiny hand-written model.

#include "TestEnv.h"
#include "servers/hbx/HbxDocument.h"

#include <cstdlib>
#include <string>

namespace hbx::test {

inline std::string sourceDir() { return testenv::SourceDir().string(); }
inline std::string samplePath(const std::string& name) { return sourceDir() + "/samples/sedan/" + name; }
inline std::string dataPath(const std::string& name) { return sourceDir() + "/tests/servers/hbx/data/" + name; }

inline const char* const kInputPowers[] = {"Engine", "Road", "Wind", "Exhaust"};

// The front-seat sample with every input power imported.
inline HbxDocument openSedan(const std::string& file = "SedanFront.hbx") {
  HbxDocument doc;
  doc.open(samplePath(file));
  for (const char* ip : kInputPowers)
    doc.importInputPower(samplePath(std::string(ip) + ".txt"));
  return doc;
}

inline HbxDocument openTiny() {
  HbxDocument doc;
  doc.open(dataPath("tiny.hbx"));
  return doc;
}

} // namespace hbx::test
