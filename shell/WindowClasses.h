#pragma once
// The classes of each result template (104 to 121): the document, frame and
// view factories the application registers its templates with. Every window
// family registers its classes before the application starts:
//
//   shell::SetWindowClasses(IDR_TLDATA, {[] { return std::make_unique<CTLDataGraphDoc>(); },
//                                        [] { return new CTLDataGraphFrame; },
//                                        [] { return new CTLDataTableView; }, "CTLDataTableView"});

#include "platform/framework/DocTemplate.h"

#include <QString>

namespace shell {

struct WindowClasses {
    framework::DocTemplate::DocumentFactory document;
    framework::DocTemplate::FrameFactory frame;
    framework::DocTemplate::ViewFactory view;
    QString viewClass;
};

// Replaces the classes of a template id (before the application registers its templates).
void SetWindowClasses(int templateId, WindowClasses classes);
// The registered classes of the id; empty factories for an id no family registered.
WindowClasses GetWindowClasses(int templateId);

}  // namespace shell
