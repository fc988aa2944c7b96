#pragma once
// Small window helpers the project's windows share.

#include <QFont>
#include <QString>

#include <vector>

class CTRELVAProject;
class QWidget;

namespace shell {

// A bold font of the given one, 16 pixels high.
QFont CreateBoldFont(const QFont& base);
// Moves and sizes a child window: a negative coordinate keeps the old one, a
// width or height of zero or less keeps the old one.
void MoveChildWindow(QWidget* child, int x, int y, int width, int height);
// Shows or hides the tab of a child frame of the main window's tabbed area
// (a hidden window keeps no tab to be chosen).
void ShowFrameTab(QWidget* frame, bool shown);
// Labels that tell their parts apart: a label that two or more parts share
// starts with its part's id ("P04 Door Glass", "P14 Door Glass"); every other
// label is left as it is.
std::vector<QString> DistinctLabels(const std::vector<QString>& labels, const std::vector<QString>& ids);
// A parts group's name as lists show it: with its id where another group of
// the project has the same name.
QString PartsGroupLabel(const CTRELVAProject& project, int group);

}  // namespace shell

#include "model/BandRangeCombos.h"

namespace shell {

// The band-range combo boxes (1108, 1109) of a form or dialog, as the
// project model's band-range functions see them.
class QtBandRangeCombos : public model::BandRangeCombos {
public:
    explicit QtBandRangeCombos(QWidget* root) : root_(root) {}
    bool HasCombo(int id) const override;
    void ResetContent(int id) override;
    void AddItem(int id, const std::string& text, int data) override;
    int GetCount(int id) const override;
    int GetItemData(int id, int index) const override;
    int GetCurSel(int id) const override;
    void SetCurSel(int id, int index) override;

private:
    QWidget* root_;
};

}  // namespace shell
