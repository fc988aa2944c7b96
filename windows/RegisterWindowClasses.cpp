#include "windows/RegisterWindowClasses.h"

#include "resources/resource.h"
#include "shell/WindowClasses.h"
#include "windows/manual/CManualTableView.h"
#include "windows/manual/CManualTlAcDoc.h"
#include "windows/manual/CManualTlAcFrame.h"
#include "windows/results/CTLDataGraphDoc.h"
#include "windows/results/CTLDataGraphFrame.h"
#include "windows/results/CTLDataTableView.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CACDataGraphFrame.h"
#include "windows/results/CDlfCurvesDoc.h"
#include "windows/results/CDlfDataGraphFrame.h"
#include "windows/results/CILDataGraphDoc.h"
#include "windows/results/CILDataGraphFrame.h"
#include "windows/results/CLWDataGraphDoc.h"
#include "windows/results/CLWDataGraphFrame.h"
#include "windows/results/CStTlDataGraphDoc.h"
#include "windows/parts/CPartsSPLGraphDoc.h"
#include "windows/parts/CPartsSPLGraphFrame.h"
#include "windows/parts/CPartsSPLTableView.h"
#include "windows/parts/CPartsTlAcGraphDoc.h"
#include "windows/parts/CPartsTlAcGraphFrame.h"
#include "windows/parts/CPartsTlAcViews.h"
#include "windows/results/CPCDataGraphDoc.h"
#include "windows/results/CPCDataGraphFrame.h"
#include "windows/results/CPCDataTableView.h"
#include "windows/results/CSPLDataDoc.h"
#include "windows/results/CSPLDataFrame.h"
#include "windows/results/CSPLDataTableView.h"
#include "windows/target/CTargetSPLDoc.h"
#include "windows/target/CTargetSPLFrame.h"
#include "windows/target/CTargetSPLViews.h"

#include <memory>

namespace windows {
namespace {

// One row per window family: template, document, frame, first view.
template <class Doc, class Frame, class View>
shell::WindowClasses Classes(const char* viewClass)
{
    return {[] { return std::make_unique<Doc>(); }, [] { return new Frame; }, [] { return new View; },
            QString::fromLatin1(viewClass)};
}

}  // namespace

void RegisterWindowClasses()
{
    shell::SetWindowClasses(IDR_TLDATA, Classes<CTLDataGraphDoc, CTLDataGraphFrame, CTLDataTableView>("CTLDataTableView"));
    shell::SetWindowClasses(IDR_STTLDATA, Classes<CStTlDataGraphDoc, CTLDataGraphFrame, CTLDataTableView>("CTLDataTableView"));
    shell::SetWindowClasses(IDR_ACDATA, Classes<CACDataGraphDoc, CACDataGraphFrame, CACDataTableView>("CACDataTableView"));
    shell::SetWindowClasses(IDR_ILDATA, Classes<CILDataGraphDoc, CILDataGraphFrame, CILDataTableView>("CILDataTableView"));
    shell::SetWindowClasses(IDR_SIPDATA, Classes<CSipDataGraphDoc, CDlfDataGraphFrame, CDlfDataTableView>("CDlfDataTableView"));
    shell::SetWindowClasses(IDR_PANELDATA, Classes<CPanelDataGraphDoc, CDlfDataGraphFrame, CDlfDataTableView>("CDlfDataTableView"));
    shell::SetWindowClasses(IDR_LWDATA, Classes<CLWDataGraphDoc, CLWDataGraphFrame, CLWDataTableView>("CLWDataTableView"));
    shell::SetWindowClasses(IDR_MANUALTLAC,
                            Classes<CManualTlAcDoc, CManualTlAcFrame, CManualTLTableView>("CManualTLTableView"));
    shell::SetWindowClasses(IDR_SPLDATA, Classes<CSPLDataGraphDoc, CSPLDataGraphFrame, CSPLDataTableView>("CSPLDataTableView"));
    shell::SetWindowClasses(IDR_TARGETSPL, Classes<CTargetSPLDoc, CTargetSPLFrame, CTargetSPLTableView>("CTargetSPLTableView"));
    shell::SetWindowClasses(IDR_PARTSSPL, Classes<CPartsSPLGraphDoc, CPartsSPLGraphFrame, CPartsSPLTableView>("CPartsSPLTableView"));
    shell::SetWindowClasses(IDR_PCDATA, Classes<CPCDataGraphDoc, CPCDataGraphFrame, CPCDataTableView>("CPCDataTableView"));
    shell::SetWindowClasses(IDR_PARTSTLAC,
                            Classes<CPartsTlAcGraphDoc, CPartsTlAcGraphFrame, CPartsTLTableView>("CPartsTLTableView"));
    shell::SetWindowClasses(IDR_PARTSTLDAMP,
                            Classes<CPartsTlAcGraphDoc, CPartsTlDampGraphFrame, CPartsTLTableView>("CPartsTLTableView"));
}

}  // namespace windows
