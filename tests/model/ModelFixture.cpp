#include "ModelFixture.h"

#include <cmath>

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/model3d/CModelData.h"

namespace modeltest {

std::unique_ptr<CTRELVAProject> MakeNewProject() {
  auto project = std::make_unique<CTRELVAProject>(1);
  project->InitAveragingMatrix(0);
  return project;
}

void FillValues(CMElement& element, double seed) {
  auto& function = dynamic_cast<CVmFuncElement&>(element);
  for (int i = 0; i < function.GetDataCount(); ++i) {
    double* values = function.GetDataPointer(i);
    for (int k = 0; k < function.GetValueCount(); ++k) {
      // Values no short decimal form reproduces, and a few extremes.
      const double x = seed + i * 0.1 + k * std::sqrt(2.0) / 7.0;
      values[k] = (i + k) % 5 == 4 ? -x * 1e-300 : std::sin(x) * 97.3;
    }
  }
}

namespace {

void AddRecords(CTRELVAProject& p) {
  const char* plates[] = {"Dash_L", "Dash_R", "Floor", "Roof", "Door_L"};
  for (int i = 0; i < 5; ++i)
    p.AddSubsystem(SUBSYSTEM_PLATE, {0, i == 2 ? 1 : 0, plates[i], 10 + i, 1.5 + i / 3.0, 0.7 * i + 0.1});
  const char* cavities[] = {"Cabin", "Engine-C", "Trunk", "Under"};
  for (int i = 0; i < 4; ++i)
    p.AddSubsystem(SUBSYSTEM_CAVITY, {0, 0, cavities[i], 20 + i, 3.0 + i, 9.0 / (i + 1)});
  p.AddCavityFace({0, 0, 1});
  p.AddCavityFace({1, 1, 0});
  p.AddCavityFace({2, 0, 3});
  p.AddCavityFace({3, 0, -1});
  p.AddCavityFace({4, 0, -1});
  p.AddPart({1, "101", "Dash Insulator", -1, {0, 1}, {0}, {1}});
  p.AddPart({0, "102", "Carpet", -1, {2}, {0}, {3}});
  p.AddPart({1, "#UP01", "User Trim", 0, {3, 4}, {0}, {}});
  p.AddLeak({1, "Slit_L", 0, 0, 0.25, 0.02, 1.5e3});
  p.AddLeak({0, "Slit_R", 0, 1, 0.25, 0.02, 1.25e3});
  p.m_PlateConnections.assign(5, std::vector<std::uint8_t>(5, 0));
  p.m_PlateConnections[1][0] = 3;
  p.m_PlateConnections[0][1] = 3;
  p.m_PlateConnections[4][2] = 255;
}

void AddHbxAndConfigs(CTRELVAProject& p) {
  CHBXProject* a = p.GetHbxProjectGroup()->AddProject("/data/cars/Car A.prj");
  a->SetSeatLocationNumber(1);
  a->SetModelIndex(2);
  a->SetModelName("Trimmed Model");
  a->SetInputPowerFiles({"/ip/IP1.txt", "/ip/IP2.txt"});
  a->SetInputPowerDataName(0, "IP1 data");
  CHBXProject* b = p.GetHbxProjectGroup()->AddProject("C:\\Models\\Car B.prj");
  b->SetUserSeatLocationName("Row 3");
  b->SetInputPowerFiles({"D:\\ip\\IP1.txt"});

  CIPConfig* ip1 = p.GetIPConfigGroup()->FindOrAddConfig("IP1", p.GetBandCount());
  ip1->SetBandWeight(0, 0.0);
  ip1->SetBandWeight(1, 2.5);
  ip1->AddProject(0, 1.0);
  ip1->AddProject(1, 0.5);
  CIPConfig* ip2 = p.GetIPConfigGroup()->FindOrAddConfig("IP2", p.GetBandCount());
  ip2->SetWeight(0.3);
  ip2->AddProject(0, 2.0);

  p.InitAveragingMatrix(1);
  p.m_AveMatrix[0][1] = 0.5;
  p.m_InputKinds[1] = 2;
  p.m_InputKindFlags[3] = 0;
}

void AddResults(CTRELVAProject& p, CProcess& process, double seed) {
  const int n = p.GetBandCount();
  CVmSubsystemTable facing;
  p.GetCavityFacePlates(0, facing);
  CVmSubsystemTable pcRows{"Dash_L", "Floor"};
  std::vector<CMElement*> made = {
      process.FindOrCreateSPL("IP1", "Front Seat", "Cabin", n),
      process.FindOrCreateSPL("IP2", "Front Seat", "Cabin", n),
      process.FindOrCreateTL(p.m_PartsGroups, n),
      process.FindOrCreateAlpha(p.m_Subsystems[SUBSYSTEM_CAVITY], n),
      process.FindOrCreatePC("IP1", "Row 3", "Cabin", pcRows, n),
      process.FindOrCreatePartsSPL("IP1", "Front Seat", "Cabin", p.m_PartsGroups, n),
      process.FindOrCreateAC("Cabin", facing, n),
      process.FindOrCreateIL("Cabin", facing, n),
      process.FindOrCreateLeakWidth(p.m_Leaks, n),
      process.FindOrCreatePlateIDLF(p.m_Subsystems[SUBSYSTEM_PLATE], n),
      process.FindOrCreatePlateTDLF(p.m_Subsystems[SUBSYSTEM_PLATE], n),
      process.FindOrCreateSipPlateGCLF("Floor", p.m_Subsystems[SUBSYSTEM_PLATE], n),
  };
  for (std::size_t i = 0; i < made.size(); ++i) {
    auto& function = dynamic_cast<CVmFuncElement&>(*made[i]);
    for (int band = 0; band < n; ++band) function.SetDataIndex(band, p.GetFrequency(band));
    FillValues(*made[i], seed + static_cast<double>(i));
  }
}

std::unique_ptr<CTRELVAProject> MakeWorld(int domain, double first, double last, bool manualCases) {
  auto project = MakeNewProject();
  CTRELVAProject& p = *project;
  p.SetBands(domain, first, last);
  AddRecords(p);
  AddHbxAndConfigs(p);

  CProcess& base = *p.GetProcess(PROC_BASE);
  CProcess& target = *p.GetProcess(PROC_TARGET);
  AddResults(p, base, 1.0);
  target.FindOrCreateSPL("IP1", "Front Seat", "Cabin", p.GetBandCount());
  FillValues(*target.FindResult("SPL[IP1]-Front Seat-Cabin"), 50.0);
  p.InitBaseWeights();
  p.SetPartsWeight(1, 2.0);
  p.GetPartCavityWeights(0)->DataValue(1, 2) = 0.25;
  p.SetPartLeakWeight(2, 1, 0.75);
  base.SetComment(std::string(300, 'c'));
  base.m_SelectedParts = {0, 2};
  base.SetCalculated(1);

  model::Context().SetProcessCounter(6);
  CProcess* autoCase = base.CreateChildProcess(ET_PROCESS_AUTO, 2);
  autoCase->SetComment("first optimisation\twith tab");
  autoCase->m_SelectedParts = {1};
  autoCase->SetCalculated(1);
  if (manualCases) {
    CProcess* manual = autoCase->CreateChildProcess(ET_PROCESS_MANUAL_TL, -1);
    manual->SetComment(std::string(1, '\xe6') + "\xb8\xac" "quiet");  // UTF-8 bytes
    base.CreateChildProcess(ET_PROCESS_MANUAL_IL, -1);
  }

  p.GetPartsTlLimits(1)->DataValue(1, 1) = 55.5;
  p.GetPartsTlLimits(0);
  p.GetStTlLimits(1);
  p.GetPanelDlfLimits(0);
  p.GetSipDlfLimits(1)->DataValue(0) = 0.01;
  p.GetIlLimits(0, 1);
  p.GetAcLimits(0);

  model3d::Geometry geometry;
  geometry.nodes = {{0, 0, 0}, {1.5, 0, 0}, {0, 0.25, 1e-3}};
  geometry.subsystems = {{"Floor", model3d::SubsystemKind::Plate}};
  geometry.faces = {{0, {0, 1, 2}}};
  auto model = std::make_unique<CModelData>();
  model->SetGeometry(geometry);
  p.AddChild(std::move(model));

  p.RaiseStage(STAGE_WEIGHTS);
  p.SetCurrentProcessId(static_cast<unsigned>(autoCase->GetNumber()));
  p.SetTargetCavities({0, 2});
  p.SetAdjustMode(1);
  p.SetManualAdjustKind(1);
  p.SetTlLimitSource(1);
  p.SetIncludeLeaks(1);
  return project;
}

}  // namespace

std::unique_ptr<CTRELVAProject> MakeRichProject() { return MakeWorld(3, 100.0, 1000.0, true); }

std::unique_ptr<CTRELVAProject> MakeCompactProject() { return MakeWorld(1, 125.0, 250.0, false); }

std::vector<std::uint8_t> Save(const CTRELVAProject& project) {
  return model::WriteProjectFile(project, "2.6.1 build(2650)");
}

}  // namespace modeltest
