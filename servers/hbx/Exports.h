#pragma once
// The files the modeller writes for the client: the HSEA model text
// (docs/hsea-text.md, read by the element library) and the 3D export pair
// (a ".ntf" or ".xml" geometry file and its ".dat" companion,
// platform/model3d/Model3DExportFormat.h).

#include "servers/hbx/SeaModel.h"

#include <string>

namespace hbx {

// The HSEA text of one model: header, bands, loss-factor table, the loss-factor
// matrix and modal densities per band, the total loss factors, and the global CLF
// section (top level first, then one block per named group).
std::string hseaText(const Model& model);

// The 3D export of a model to `path` (".ntf" for file type 0, ".xml" for 1 and 2)
// and the ".dat" beside it. Throws std::runtime_error when a file cannot be written.
void write3DModel(const Model& model, const std::string& path);

// Writes text to a file (replaced atomically); throws std::runtime_error.
void writeTextFile(const std::string& path, const std::string& text);

// A number in the shortest form that reads back to the same double, C locale.
std::string formatNumber(double value);

} // namespace hbx
