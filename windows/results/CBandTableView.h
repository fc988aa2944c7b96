#pragma once
// The table of a comparison window: one row per band, the Base value, or
// Base, the current case and their comparison, in the document's format.
// Copy puts the document's text on the clipboard. The families' tables
// (absorption, insertion loss, dissipation, leak) are this table.

#include "windows/base/CTRELVATableView.h"

namespace windows {
class BandResult;
}

class CBandTableView : public CTRELVATableView {
    Q_OBJECT
public:
    void SetupGrid() override;
    void FillGrid() override;
    void WriteText(archive::Archive& ar) override;

protected:
    windows::BandResult* Result() const;
};
