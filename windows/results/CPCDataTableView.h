#pragma once
// The power contribution table: one row per band, Base alone, or Base, the
// current case and current minus Base, each "%.1f" (-307.0 where there is no
// energy). Copy puts the document's text on the clipboard.

#include "windows/base/CTRELVATableView.h"

class CPCDataGraphDoc;

class CPCDataTableView : public CTRELVATableView {
    Q_OBJECT
public:
    void SetupGrid() override;
    void FillGrid() override;
    void WriteText(archive::Archive& ar) override { WriteDocumentText(ar); }

private:
    CPCDataGraphDoc* Doc() const;
};
