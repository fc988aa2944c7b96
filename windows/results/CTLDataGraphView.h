#pragma once
// The TL window's graph: TL over log frequency from 0 dB to the document's
// upper range; Base alone, or Base, the current case and their difference on
// a second axis.

#include "windows/base/CTRELVAGraphView.h"

class CTLDataGraphDoc;

class CTLDataGraphView : public CTRELVAGraphView {
    Q_OBJECT
public:
    void OnInitialUpdate() override { InitialUpdate(InitialForm::A); }
    void SetGraphData() override;
    void SetGraphScale() override;
    void SetSubsetStyles() override;

private:
    CTLDataGraphDoc* Doc() const;
};
