// Lets dialog templates name our hand-drawn controls by class: a template control of class
// "CColorButton", "CSXButton", "CColorComboBox" or "CEditListCtrl" is built as one. Called once
// by the application at start, before the first dialog is built.
#pragma once

namespace widgets {

void RegisterTemplateWidgets();

}  // namespace widgets
