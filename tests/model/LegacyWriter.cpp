#include "LegacyWriter.h"

#include <memory>
#include <string>

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmStdDataList.h"
#include "platform/elements/CVmVecFunc.h"

namespace modeltest {
namespace {

constexpr int kBands = 11;

// Everything written as an object stays alive until the archive is done: the
// archive knows objects by address, and a reused address would be written as
// a reference to an earlier object.
std::vector<std::unique_ptr<CMElement>> gWritten;

template <class T>
T* Keep(std::unique_ptr<T> element) {
  T* raw = element.get();
  gWritten.push_back(std::move(element));
  return raw;
}

void Ints(archive::Archive& ar, const std::vector<int>& v) {
  ar << static_cast<std::int32_t>(v.size());
  for (int x : v) ar << static_cast<std::int32_t>(x);
}

void Doubles(archive::Archive& ar, const std::vector<double>& v) {
  ar << static_cast<std::int32_t>(v.size());
  for (double x : v) ar << x;
}

void LegacyWeights(archive::Archive& ar, const std::vector<double>& parts,
                   const std::vector<std::vector<double>>& perCavity) {
  Doubles(ar, parts);
  for (std::size_t i = 0; i < parts.size(); ++i)
    Doubles(ar, i < perCavity.size() ? perCavity[i] : std::vector<double>{});
}

std::unique_ptr<CVmVecFunc> WeightFunc(const std::string& name, int type, int columns) {
  CVmSubsystemTable table;
  for (int c = 0; c < columns; ++c) table.Add("");
  auto f = std::make_unique<CVmVecFunc>(name, table, kBands, nullptr, type);
  f->SetAllValues(1.0);
  return f;
}

// The weights group as a program of that process version stored it.
std::unique_ptr<CMElement> StoredWeights(int version) {
  auto group = std::make_unique<CMElement>("Parts Weight Group", nullptr, ET_WEIGHT_GROUP);
  const char* ids[] = {"101", "102", "#UP01"};
  auto parts = WeightFunc("Parts Weight", WT_PARTS, 3);
  parts->DataValue(0, 1) = 6.5;
  group->AddChild(std::move(parts));
  for (const char* id : ids) group->AddChild(WeightFunc(id, WT_PART_CAVITY, 4));
  if (version >= 10) {
    for (const char* id : ids)
      group->AddChild(WeightFunc(std::string("Parts Leak Weights [") + id + "]", WT_PART_LEAK, 2));
    group->AddChild(WeightFunc("Target Cavity Weight", WT_TARGET_CAVITY, 4));
  }
  if (version >= 12) {
    group->AddChild(WeightFunc("Parts Panel Weight", WT_PANEL, 3));
    for (const char* id : ids)
      group->AddChild(
          WeightFunc(std::string("Parts Plate Weights [") + id + "]", WT_PART_PLATE, 5));
    group->AddChild(WeightFunc("Plate Weight", WT_PLATE, 5));
  }
  return group;
}

class LegacyProcess : public CProcess {
 public:
  LegacyProcess(int kind, int number, int version) : CProcess(kind, nullptr), version_(version) {
    m_Number = number;
    UpdateName();
  }

  void Serialize(archive::Archive& ar) override {
    ar << static_cast<std::uint8_t>(version_);
    ar << static_cast<std::int32_t>(m_Number) << static_cast<std::int32_t>(0);
    auto* spl = Keep(std::make_unique<CVmFunc>("SPL[IP1]-Front Seat", kBands, nullptr, RT_SPL));
    spl->SetAllValues(61.0 + m_Number);
    auto* widths = Keep(std::make_unique<CVmUnfixVecFunc>(
        "Leak Width", CVmSubsystemTable{"Slit_L", "Slit_R"}, kBands, nullptr, RT_LEAK_WIDTH));
    widths->SetAllValues(0.001);
    const bool ownTarget = GetKind() != ET_PROCESS_TARGET && version_ >= 5;
    ar << static_cast<std::int32_t>(2);
    ar.WriteObject(spl);
    ar.WriteObject(widths);
    if (version_ >= 2) Ints(ar, {2, 0});
    if (version_ >= 5) {
      ar << static_cast<std::int32_t>(ownTarget ? 1 : 0);
      if (ownTarget) {
        auto* own = Keep(std::make_unique<LegacyProcess>(ET_PROCESS_TARGET, m_Number, version_));
        own->SetName("");
        ar.WriteObject(own);
      }
    }
    if (version_ >= 6) ar << std::string_view("legacy comment");
    if (version_ >= 3 && version_ <= 7) {
      if (version_ == 3) ar.WriteBytes(std::vector<std::uint8_t>(16, 0xAB));
      LegacyWeights(ar, {1.0, 4.5, 1.0}, {{0.5}});
    } else if (version_ >= 8) {
      ar.WriteObject(Keep(StoredWeights(version_)));
    }
    if (version_ >= 7) {
      CVmStdDataList options;
      if (GetKind() == ET_PROCESS_AUTO) {
        options.Add(std::make_unique<CVmStdIntData>(SD_EXCLUDE_LEAKS, 0));
        options.Add(std::make_unique<CVmStdIntData>(SD_ADJUST_MODE, 2));
      }
      options.Serialize(ar);
    }
    CMElement::Serialize(ar);
  }

 private:
  int version_;
};

void Subsystem(archive::Archive& ar, const char* name, int hsea, double size, double area) {
  ar << std::int32_t{0} << std::int32_t{0} << std::string_view(name) << static_cast<std::int32_t>(hsea)
     << size << area;
}

class LegacyProject : public CTRELVAProject {
 public:
  explicit LegacyProject(const LegacyFile& file) : CTRELVAProject(0), file_(file) {
    auto* hbx = static_cast<CHBXProjectGroup*>(AddChild(new CHBXProjectGroup(this)));
    hbx->AddProject("/data/A.prj")->SetInputPowerFiles({"/ip/IP1.txt"});
    hbx->AddProject("/data/B.prj");
    auto* configs = static_cast<CIPConfigGroup*>(AddChild(new CIPConfigGroup(this)));
    configs->FindOrAddConfig("IP1", kBands)->AddProject(0, 1.0);
    auto* base = static_cast<LegacyProcess*>(
        AddChild(new LegacyProcess(ET_PROCESS_BASE, 0, file.baseProcessVersion)));
    base->AddChild(new LegacyProcess(ET_PROCESS_AUTO, 3, file.processVersion));
    AddChild(new LegacyProcess(ET_PROCESS_TARGET, 0, file.processVersion));
  }

  void Serialize(archive::Archive& ar) override {
    const int v = file_.projectVersion;
    ar << static_cast<std::uint8_t>(v) << std::int32_t{3};
    ar << std::int32_t{3} << 100.0 << 1000.0;
    ar << std::int32_t{5};
    const char* plates[] = {"Dash_L", "Dash_R", "Floor", "Roof", "Door_L"};
    for (int i = 0; i < 5; ++i) Subsystem(ar, plates[i], 10 + i, 2.0 + i, 0.5 + i);
    ar << std::int32_t{4};
    const char* cavities[] = {"Cabin", "Engine-C", "Trunk", "Under"};
    for (int i = 0; i < 4; ++i) Subsystem(ar, cavities[i], 20 + i, 3.0 + i, 9.0 + i);
    const int faces[][3] = {{0, 0, 1}, {1, 1, 0}, {2, 0, 3}, {3, 0, -1}, {4, 0, -1}};
    ar << std::int32_t{5};
    for (const auto& f : faces) ar << std::int32_t{f[0]} << std::int32_t{f[1]} << std::int32_t{f[2]};
    struct Part {
      const char* id;
      const char* name;
      int common;
      std::vector<int> plates, front, back;
    };
    const Part parts[] = {{"101", "Dash", -1, {0, 1}, {0}, {1}},
                          {"102", "Carpet", -1, {2}, {0}, {3}},
                          {"#UP01", "User", 0, {0, 3}, {2}, {3}}};
    ar << std::int32_t{3};
    for (const Part& p : parts) {
      ar << std::int32_t{1} << std::string_view(p.id) << std::string_view(p.name)
         << static_cast<std::int32_t>(p.common);
      Ints(ar, p.plates);
      Ints(ar, p.front);
      Ints(ar, p.back);
    }
    CVmStdDataList settings;
    settings.Add(std::make_unique<CVmStdUIntData>(SD_STAGE, 50));
    settings.Add(std::make_unique<CVmStdStringData>(SD_TARGET_CAVITY_NAME, file_.targetCavityName));
    settings.Serialize(ar);
    if (v >= 2 && v <= 6) {
      if (v == 2) ar.WriteBytes(std::vector<std::uint8_t>(16, 0xCD));
      LegacyWeights(ar, {1.0, 3.5, 1.0, 9.0}, {{1.0, 1.0, 0.25, 1.0, 7.0}});
    }
    if (v >= 5) {
      Ints(ar, {1, 1, 1, 1});
      ar << std::int32_t{1} << std::int32_t{2};
      ar << std::int32_t{1};
      ar << 1.0 << 0.5;
    }
    if (v >= 9) {
      ar << std::int32_t{2};
      const char* leaks[] = {"Slit_L", "Slit_R"};
      for (int i = 0; i < 2; ++i) {
        ar << std::int32_t{0} << std::string_view(leaks[i]) << std::int32_t{0}
           << static_cast<std::int32_t>(i);
        if (v >= 10) ar << 0.25 << 0.02 << 1500.0;
      }
    }
    if (v >= 11) {
      ar << std::int32_t{5};
      std::vector<std::uint8_t> matrix(25, 0);
      matrix[1] = 3;
      ar.WriteBytes(matrix);
    }
    CMElement::Serialize(ar);
  }

 private:
  LegacyFile file_;
};

}  // namespace

std::vector<std::uint8_t> WriteLegacyFile(const LegacyFile& file) {
  RegisterModelClasses();
  LegacyProject project(file);
  archive::Archive ar;
  ar << std::string_view("2.0.0 build(1000)");
  ar.WriteObject(&project);
  gWritten.clear();
  return ar.TakeBuffer();
}

}  // namespace modeltest
