// Input-power configurations and parts SPL: the steps of the initialisation
// and of the updates that need no HBX server.

#include <algorithm>
#include <cmath>

#include "engine/project/CProjectManager.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

int CProjectManager::RebuildIPConfigs() {
  if (!m_pProject) return 0;
  CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
  const CHBXProjectGroup* hbxProjects = m_pProject->GetHbxProjectGroup();
  if (!configs || !hbxProjects) return 0;
  configs->RemoveAll();
  for (int i = 0; i < hbxProjects->GetProjectCount(); ++i) {
    const CHBXProject* hbx = hbxProjects->GetProject(i);
    if (!hbx) continue;
    for (int file = 0; file < hbx->GetInputPowerCount(); ++file) {
      // HBX projects whose input-power files have one title share one configuration.
      configs->FindOrAddConfig(hbx->GetInputPowerFileName(file), BandCount())->AddProject(i, 1.0);
    }
  }
  return 1;
}

int CProjectManager::CalcPartsSPL(CProcess& process, const CVmSubsystemTable& targets) {
  if (!m_pProject) return 0;
  const CHBXProjectGroup* hbxProjects = m_pProject->GetHbxProjectGroup();
  if (!hbxProjects) return 0;
  CVmSubsystemTable partRows;
  for (const auto& group : m_pProject->m_PartsGroups) partRows.Add(group->id + " " + group->name);
  for (int i = 0; i < hbxProjects->GetProjectCount(); ++i) {
    const CHBXProject* hbx = hbxProjects->GetProject(i);
    if (!hbx) continue;
    const std::string seat = GetSeatLocationKeyName(*hbx);
    for (int file = 0; file < hbx->GetInputPowerCount(); ++file) {
      const std::string ip = hbx->GetInputPowerFileName(file);
      for (int t = 0; t < targets.GetCount(); ++t) {
        const std::string& cavity = targets.At(t);
        const CVmFunc* spl = process.FindSPL(ip, seat, cavity);
        const CVmUnfixVecFunc* pc = process.FindPC(ip, seat, cavity);
        if (!spl || !pc) continue;
        CVmUnfixVecFunc* partsSpl = process.FindOrCreatePartsSPL(
            ip, seat, cavity, m_pProject->m_PartsGroups, pc->GetDataCount());
        if (!partsSpl) continue;  // the name is held by a result of another class
        // A function left from an older parts list gets the current rows.
        if (partsSpl->GetSubsystemTable() != partRows ||
            partsSpl->GetDataCount() != pc->GetDataCount())
          partsSpl->Reset(partRows, pc->GetDataCount());
        SumPartsContributions(*partsSpl, *spl, *pc);
      }
    }
  }
  return 1;
}

std::vector<double> CProjectManager::CalcTotalPower(const CVmUnfixVecFunc& pc,
                                                    const std::string& plate) const {
  std::vector<double> power(static_cast<std::size_t>(pc.GetDataCount()), 0.0);
  const std::string leakPrefix = plate + "<";
  for (int column = 0; column < pc.GetSubsystemCount(); ++column) {
    const std::string& name = pc.GetSubsystem(column);
    // The plate's own column and the columns of its leaks ("plate<leak>").
    if (name != plate && name.compare(0, leakPrefix.size(), leakPrefix) != 0) continue;
    for (int band = 0; band < pc.GetDataCount(); ++band) {
      const double value = pc.DataValue(band, column);
      if (value > 0.0) power[static_cast<std::size_t>(band)] += value;
    }
  }
  return power;
}

void CProjectManager::SumPartsContributions(CVmUnfixVecFunc& partsSpl, const CVmFunc& spl,
                                            const CVmUnfixVecFunc& pc) const {
  // HBX may hand back functions of another length than the project's bands:
  // only the bands all three functions hold are computed.
  const int bands = std::min({spl.GetDataCount(), pc.GetDataCount(), partsSpl.GetDataCount()});
  const int parts = std::min(partsSpl.GetSubsystemCount(), m_pProject->GetPartCount());
  for (int band = 0; band < bands; ++band) partsSpl.SetDataIndex(band, spl.DataIndex(band));
  partsSpl.SetAllValues(model::kNoLowerLevel);

  // Every part's power counts in the total, also of a part the function has
  // no row for.
  std::vector<double> total(static_cast<std::size_t>(bands), 0.0);
  for (int part = 0; part < m_pProject->GetPartCount(); ++part) {
    std::vector<double> sum(static_cast<std::size_t>(bands), 0.0);
    for (int plate : m_pProject->GetPart(part)->plates) {
      const TAG_SUBSYSTEM* record = m_pProject->GetPlate(plate);
      if (!record) continue;
      const std::vector<double> power = CalcTotalPower(pc, record->name);
      for (int band = 0; band < bands; ++band) {
        sum[static_cast<std::size_t>(band)] += power[static_cast<std::size_t>(band)];
        total[static_cast<std::size_t>(band)] += power[static_cast<std::size_t>(band)];
      }
    }
    for (int band = 0; band < bands && part < parts; ++band) {
      if (sum[static_cast<std::size_t>(band)] > 0.0)
        partsSpl.DataValue(band, part) = sum[static_cast<std::size_t>(band)];
    }
  }
  // A part's level is the cavity's level scaled by its share of the power that
  // reaches the cavity: Lp_g = Lp + 10 log10(W_g / W_total).
  for (int band = 0; band < bands; ++band) {
    const double energy = std::pow(10.0, 0.1 * spl.DataValue(band));
    for (int part = 0; part < parts; ++part) {
      double& value = partsSpl.DataValue(band, part);
      if (value > model::kNoLowerLevel)
        value = 10.0 * std::log10(value * energy / total[static_cast<std::size_t>(band)]);
    }
  }
}
