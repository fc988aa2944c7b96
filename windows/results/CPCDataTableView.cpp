/*
 * Fills the power contribution table: headers come from the document's result layout, each marked
 * as a case minus Base, and columns come from GetLevel, with differences formed by
 * LevelDifference.
 */
#include "windows/results/CPCDataTableView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CPCDataGraphDoc.h"

CPCDataGraphDoc* CPCDataTableView::Doc() const { return dynamic_cast<CPCDataGraphDoc*>(GetDocument()); }

void CPCDataTableView::SetupGrid()
{
    CPCDataGraphDoc* doc = Doc();
    // Without a document the table is set up with no value columns.
    SetupFrequencyTable(doc ? windows::ValueHeaders(*doc, windows::GetResultLayout(*doc), "[%d]-Base") : QStringList());
}

void CPCDataTableView::FillGrid()
{
    FillBandColumns([doc = Doc()](int slot, int band) { return doc->GetLevel(slot, band); }, windows::LevelDifference);
}
