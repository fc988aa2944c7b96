// The parts-group editor's group list (CDlgSetPartsGroup::CPartsListCtrl):
// the group name in column 0 is edited in place (only while the editor is
// editable), the id is not. The end of an edit goes to the editor's rename.
#pragma once

#include "shell/widgets/CEditListCtrl.h"

#include <functional>

class CPartsListCtrl : public CEditListCtrl {
    Q_OBJECT
public:
    explicit CPartsListCtrl(QWidget* parent = nullptr) : CEditListCtrl(parent) {}
    bool IsEditColumn(int column) const override { return column == 0 && editable; }
    void OnEndLabelEdit(const EndLabelEdit& info) override {
        if (info.column == 0 && onRename) onRename(info);
    }

    bool editable = true;
    std::function<void(const EndLabelEdit&)> onRename;
};
