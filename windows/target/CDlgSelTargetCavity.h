#pragma once
// The choice of the project's target cavities (template 27020): a check list
// (51601) of every cavity that is not an input subsystem, ticked where it is
// a target cavity now, the cavity index as item data.

#include "platform/framework/Dialog.h"

#include <vector>

class CTRELVAProject;
class QListWidget;

class CDlgSelTargetCavity : public framework::Dialog {
    Q_OBJECT
public:
    CDlgSelTargetCavity(CTRELVAProject& project, QWidget* parent);

    // The ticked cavities' indices in list order.
    std::vector<int> GetChosen() const;
    QListWidget* List() const;
    // Ticks or clears the entry of a cavity index (a script's hand).
    bool SetTicked(int cavity, bool ticked);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CTRELVAProject& project_;
};
