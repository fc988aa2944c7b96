#pragma once
// The faces of the workflow's step buttons, shared by the project window, the
// wizards, the weighting bar and the manual and target editors' own steps.

#include <QColor>

namespace shell {

inline const QColor kStepCurrent(204, 153, 255);      // the step the project stands at
inline const QColor kStepDone(158, 160, 238);         // a step behind it
inline const QColor kStepUnavailable(200, 200, 200);  // a step not reached yet
inline const QColor kStepWeights(255, 192, 0);        // the weighting wizard
inline const QColor kStepManual(153, 204, 255);       // the manual TL/IL editor
inline const QColor kStepModify(50, 160, 50);         // the TL/AC modification workbook

}  // namespace shell
