#pragma once
// The table of a band window: one row per band, the Base value, or Base
// (Target where the look has it), the current case and their comparison, in
// the document's format. Copy puts the document's text on the clipboard.
// Every band window's table (TL, SPL, power contribution, absorption,
// insertion loss, dissipation, leak) is this table.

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
