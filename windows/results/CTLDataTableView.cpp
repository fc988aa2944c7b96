/*
 * Fills the TL table from the TL document. The headers follow the document's result layout, with
 * the difference column labelled from "[%d]-Base". The cells take GetTl for each slot and band,
 * and the difference column uses windows::Difference.
 */
#include "windows/results/CTLDataTableView.h"

#include "model/CTRELVAProject.h"
#include "windows/base/ResultCurves.h"
#include "windows/base/ResultLayout.h"
#include "windows/results/CTLDataGraphDoc.h"

CTLDataGraphDoc* CTLDataTableView::Doc() const { return dynamic_cast<CTLDataGraphDoc*>(GetDocument()); }

void CTLDataTableView::SetupGrid()
{
    CTLDataGraphDoc* doc = Doc();
    SetupFrequencyTable(doc ? windows::ValueHeaders(*doc, windows::GetResultLayout(*doc), "[%d]-Base") : QStringList());
}

void CTLDataTableView::FillGrid()
{
    FillBandColumns([doc = Doc()](int slot, int band) { return doc->GetTl(slot, band); }, windows::Difference);
}
