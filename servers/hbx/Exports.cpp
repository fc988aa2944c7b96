#include "servers/hbx/Exports.h"

#include "platform/elements/HseaText.h"
#include "platform/model3d/Model3DExportFormat.h"
#include "platform/system/FileWriter.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/shared/GlobalClfApplication.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace hbx {

namespace fmt = model3d::exportformat;

std::string formatNumber(double value) {
  char buf[40];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

void writeTextFile(const std::string& path, const std::string& text) {
  // An existing file keeps its mode: a file the client made for its user
  // only stays so.
  try {
    sys::WriteWholeFile(path, text);
  } catch (const sys::FileWriteError& e) {
    throw std::runtime_error("cannot write \"" + path + "\": " + e.Reason());
  }
}

std::string hseaText(const Model& model) {
  namespace h = elements::hsea;
  const SeaNetwork network(model);
  const std::size_t n = network.size();
  const std::size_t nb = model.bandCount();
  std::vector<BandNetwork> bands;
  for (std::size_t b = 0; b < nb; ++b)
    bands.push_back(network.band(b));

  std::string t;
  t += std::string(h::kHeaderMark) + "HSEA\t1\n";
  t += "#model\t" + model.name + "\n";
  t += "#matrix\tmodal-energy form without omega; global CLFs in the last section\n";
  t += "#bands\t" + std::to_string(model.domainType) + "\t" + formatNumber(model.frequencies.front()) + "\t" +
       formatNumber(model.frequencies.back()) + "\n";
  t += std::string(h::kBands) + "\t" + std::to_string(model.domainType) + "\t" + formatNumber(model.frequencies.front()) +
       "\t" + formatNumber(model.frequencies.back()) + "\t" + std::to_string(nb) + "\n";
  t += h::kFrequencies;
  for (double f : model.frequencies)
    t += "\t" + formatNumber(f);
  t += "\n" + std::string(h::kSubsystems) + "\t" + std::to_string(n) + "\n";
  for (const std::string& name : network.table())
    t += name + "\n";

  t += std::string(h::kMatrix) + "\t" + std::to_string(n) + "\t" + std::to_string(n) + "\t" + std::to_string(nb) + "\n";
  for (std::size_t b = 0; b < nb; ++b) {
    t += std::string(h::kPoint) + "\t" + std::to_string(b) + "\t" + formatNumber(model.frequencies[b]) + "\n";
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < n; ++c) {
        if (c)
          t += '\t';
        t += formatNumber(bands[b].eta[r * n + c]);
      }
      t += '\n';
    }
  }
  auto vector = [&](auto value) {
    t += std::string(h::kVector) + "\t" + std::to_string(n) + "\t" + std::to_string(nb) + "\n";
    for (std::size_t b = 0; b < nb; ++b) {
      t += formatNumber(model.frequencies[b]);
      for (std::size_t i = 0; i < n; ++i)
        t += "\t" + formatNumber(value(bands[b], i));
      t += '\n';
    }
  };
  vector([](const BandNetwork& net, std::size_t i) { return net.modalDensity[i]; });
  vector([](const BandNetwork& net, std::size_t i) { return net.internalLoss[i]; });

  // Global CLFs: the element's name, the top-level functions, then each group.
  std::vector<std::string> groupOrder;
  std::map<std::string, std::vector<std::size_t>> members; // group -> junction positions
  for (std::size_t k = 0; k < model.junctions.size(); ++k) {
    const std::string& g = model.junctions[k].group;
    if (!g.empty() && !members.count(g))
      groupOrder.push_back(g);
    members[g].push_back(k);
  }
  auto clfBlock = [&](const std::vector<std::size_t>& list) {
    for (std::size_t k : list) {
      const shared::ClfValue& v0 = bands[0].globalClfs[k].value;
      t += std::string(h::kClf) + "\t" + v0.a + "\t" + v0.b + "\t" + std::to_string(nb) + "\n";
      for (std::size_t b = 0; b < nb; ++b) {
        const shared::ClfValue& v = bands[b].globalClfs[k].value;
        t += formatNumber(model.frequencies[b]) + "\t" + formatNumber(v.etaAB) + "\t" + formatNumber(v.etaBA) + "\n";
      }
    }
  };
  t += "\"Global CLFs\"\n";
  clfBlock(members[""]);
  for (const std::string& g : groupOrder) {
    t += "\"" + g + "\"\n";
    clfBlock(members[g]);
  }
  return t;
}

void write3DModel(const Model& model, const std::string& path) {
  const Geometry& g = model.geometry;
  const bool xml = model.fileType != fmt::kFileTypeNtf;
  const double scale = model.fileType == fmt::kFileTypeXmlMillimetres ? 1000.0 : 1.0;
  // Polygons in plate order; each gets an id from 1 and its plate's number.
  struct Polygon {
    std::size_t subsystem;
    const std::vector<int>* nodes;
  };
  std::vector<Polygon> polygons;
  std::vector<const Plate*> plates;
  for (const Plate& p : model.plates) {
    auto it = g.elements.find(p.name);
    if (it == g.elements.end() || it->second.empty())
      continue;
    plates.push_back(&p);
    for (const auto& e : it->second)
      polygons.push_back({plates.size(), &e});
  }
  std::string geo;
  if (xml) {
    geo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(fmt::kXmlRoot) + " " +
          std::string(fmt::kXmlVersionAttribute) + "=\"" + std::to_string(fmt::kXmlVersion) + "\">\n <" +
          std::string(fmt::kXmlNodes) + ">\n";
    for (std::size_t i = 0; i < g.nodes.size(); ++i)
      geo += "  <" + std::string(fmt::kXmlNode) + " id=\"" + std::to_string(i + 1) + "\" x=\"" +
             formatNumber(g.nodes[i][0] * scale) + "\" y=\"" + formatNumber(g.nodes[i][1] * scale) + "\" z=\"" +
             formatNumber(g.nodes[i][2] * scale) + "\"/>\n";
    geo += " </" + std::string(fmt::kXmlNodes) + ">\n <" + std::string(fmt::kXmlPolygons) + ">\n";
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      geo += "  <" + std::string(fmt::kXmlPolygon) + " id=\"" + std::to_string(i + 1) + "\" nodes=\"";
      for (std::size_t k = 0; k < polygons[i].nodes->size(); ++k)
        geo += (k ? " " : "") + std::to_string((*polygons[i].nodes)[k] + 1);
      geo += "\"/>\n";
    }
    geo += " </" + std::string(fmt::kXmlPolygons) + ">\n</" + std::string(fmt::kXmlRoot) + ">\n";
  } else {
    geo = std::string(fmt::kNtfMagic) + " " + std::to_string(fmt::kNtfVersion) + "\n# model " + model.name + "\n" +
          std::string(fmt::kNodesKeyword) + " " + std::to_string(g.nodes.size()) + "\n";
    for (std::size_t i = 0; i < g.nodes.size(); ++i)
      geo += std::to_string(i + 1) + " " + formatNumber(g.nodes[i][0]) + " " + formatNumber(g.nodes[i][1]) + " " +
             formatNumber(g.nodes[i][2]) + "\n";
    geo += std::string(fmt::kPolygonsKeyword) + " " + std::to_string(polygons.size()) + "\n";
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      geo += std::to_string(i + 1) + " " + std::to_string(polygons[i].nodes->size());
      for (int id : *polygons[i].nodes)
        geo += " " + std::to_string(id + 1);
      geo += "\n";
    }
    geo += std::string(fmt::kEndKeyword) + "\n";
  }
  std::string dat = std::string(fmt::kDatMagic) + " " + std::to_string(fmt::kDatVersion) + "\n" +
                    std::string(fmt::kSubsystemsKeyword) + " " + std::to_string(plates.size()) + "\n";
  for (std::size_t i = 0; i < plates.size(); ++i)
    dat += std::to_string(i + 1) + " " + std::string(fmt::kPlateKeyword) + " " + plates[i]->name + "\n";
  dat += std::string(fmt::kPolygonsKeyword) + " " + std::to_string(polygons.size()) + "\n";
  for (std::size_t i = 0; i < polygons.size(); ++i)
    dat += std::to_string(i + 1) + " " + std::to_string(polygons[i].subsystem) + "\n";
  dat += std::string(fmt::kEndKeyword) + "\n";

  const std::size_t dot = path.find_last_of('.');
  const std::size_t slash = path.find_last_of("/\\");
  const std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? path : path.substr(0, dot);
  writeTextFile(path, geo);
  writeTextFile(stem + std::string(fmt::kDatExtension), dat);
}

} // namespace hbx
