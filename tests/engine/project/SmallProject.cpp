#include "SmallProject.h"

#include <cstdint>
#include <vector>

namespace projecttest {

std::unique_ptr<CTRELVAProject> MakeSmallProject() {
  auto p = std::make_unique<CTRELVAProject>(1);
  p->SetBands(3, 100.0, 200.0);
  const char* plates[] = {"Dash", "Floor", "Roof", "Motor", "Pump"};
  for (int i = 0; i < 5; ++i)
    p->AddSubsystem(SUBSYSTEM_PLATE, {0, i >= 3 ? 1 : 0, plates[i], i, 10.0 + i, 1.0 + i});
  const char* cavities[] = {"Cabin-C", "Engine", "Trunk"};
  for (int i = 0; i < 3; ++i)
    p->AddSubsystem(SUBSYSTEM_CAVITY, {0, 0, cavities[i], 5 + i, 2.0 + i, 8.0 + i});
  p->AddCavityFace({0, 0, 1});
  p->AddCavityFace({1, 0, 2});
  p->AddCavityFace({2, 0, -1});
  p->AddPart({1, "10", "Insulator", -1, {0, 1}, {0}, {1, 2}});
  p->AddPart({1, "20", "Carpet", -1, {1}, {0}, {2}});
  p->AddPart({0, "30", "Empty", -1, {}, {}, {}});
  p->AddLeak({0, "S1", 0, 0, 0.2, 0.01, 1e3});
  p->AddLeak({0, "S2", 0, 1, 0.3, 0.02, 2e3});
  p->AddLeak({0, "S3", 0, 0, 0.4, 0.03, 3e3});
  // Row j, column i: from plate i to plate j.
  p->m_PlateConnections.assign(5, std::vector<std::uint8_t>(5, 0));
  p->m_PlateConnections[0][3] = 1;  // Motor -> Dash
  p->m_PlateConnections[3][0] = 1;  // Dash -> Motor
  p->m_PlateConnections[1][4] = 2;  // Pump -> Floor
  p->m_PlateConnections[0][1] = 1;  // Floor -> Dash
  p->m_PlateConnections[1][0] = 1;  // Dash -> Floor
  p->SetTargetCavityName("Cabin-C");
  p->SetTargetCavities({0});
  p->InitBaseWeights();
  p->InitAveragingMatrix(1);
  return p;
}

}  // namespace projecttest
