#include "windows/RegisterWindowClasses.h"

#include "resources/resource.h"
#include "shell/WindowClasses.h"
#include "windows/manual/CManualTableView.h"
#include "windows/manual/CManualTlAcDoc.h"
#include "windows/manual/CManualTlAcFrame.h"
#include "windows/results/CTLDataGraphDoc.h"
#include "windows/results/CTLDataGraphFrame.h"
#include "windows/results/CTLDataTableView.h"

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
    shell::SetWindowClasses(IDR_MANUALTLAC,
                            Classes<CManualTlAcDoc, CManualTlAcFrame, CManualTLTableView>("CManualTLTableView"));
}

}  // namespace windows
