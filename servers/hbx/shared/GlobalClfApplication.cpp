#include "servers/hbx/shared/GlobalClfApplication.h"

namespace hbx::shared {

void applyClfGroup(double* matrix, const MatrixContext& ctx, const std::vector<ClfValue>& group,
                   const std::string& groupName, bool checkInputs) {
  const std::size_t n = ctx.size;
  for (const ClfValue& clf : group) {
    const int ia = ctx.indexOf(clf.a);
    const int ib = ctx.indexOf(clf.b);
    if (ia < 0 || ib < 0)
      continue;
    auto usable = [&](const std::string& from) {
      if (!checkInputs)
        return true;
      const std::string plain = ctx.removeWaveSign(from);
      return plain == groupName || !ctx.isInputSubsystem(plain);
    };
    double etaAB = usable(clf.a) ? clf.etaAB : 0.0;
    double etaBA = usable(clf.b) ? clf.etaBA : 0.0;
    if (etaAB == 0.0 && etaBA != 0.0)
      etaAB = kOneWayFloor;
    else if (etaBA == 0.0 && etaAB != 0.0)
      etaBA = kOneWayFloor;
    matrix[static_cast<std::size_t>(ib) * n + static_cast<std::size_t>(ia)] -= etaAB * ctx.modalDensity[ia];
    matrix[static_cast<std::size_t>(ia) * n + static_cast<std::size_t>(ib)] -= etaBA * ctx.modalDensity[ib];
  }
}

void applyGlobalClfs(double* matrix, const MatrixContext& ctx, const std::vector<ClfValue>& topLevel,
                     const std::vector<ClfValue>* namedGroup, const std::vector<ClfValue>* commonGroup,
                     const std::string& groupName) {
  applyClfGroup(matrix, ctx, topLevel, groupName, true);
  if (namedGroup)
    applyClfGroup(matrix, ctx, *namedGroup, groupName, false);
  if (commonGroup)
    applyClfGroup(matrix, ctx, *commonGroup, groupName, false);
}

} // namespace hbx::shared
