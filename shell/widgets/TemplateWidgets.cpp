#include "shell/widgets/TemplateWidgets.h"

#include "platform/framework/Dialog.h"
#include "shell/widgets/CColorButton.h"
#include "shell/widgets/CColorComboBox.h"
#include "shell/widgets/CEditListCtrl.h"
#include "shell/widgets/CSXButton.h"

namespace widgets {

namespace {

template <class T>
void Register(const char* className) {
    framework::RegisterTemplateWidget(QString::fromLatin1(className),
                                      [](QWidget* parent) -> QWidget* { return new T(parent); });
}

}  // namespace

void RegisterTemplateWidgets() {
    Register<CColorButton>("CColorButton");
    Register<CSXButton>("CSXButton");
    Register<CColorComboBox>("CColorComboBox");
    Register<CEditListCtrl>("CEditListCtrl");
}

}  // namespace widgets
