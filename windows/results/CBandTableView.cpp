/*
 * Fills a band window's table from the document's BandResult: headers from BandHeaders, one row
 * per project band, and cells from RowValues in the look's format; Copy hands the text to the
 * document's own WriteText.
 */
#include "windows/results/CBandTableView.h"

#include "model/CTRELVAProject.h"
#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

using windows::ResultLayout;

windows::BandResult* CBandTableView::Result() const { return dynamic_cast<windows::BandResult*>(GetDocument()); }

void CBandTableView::SetupGrid()
{
    CTRELVADataDoc* doc = GetDataDoc();
    windows::BandResult* result = Result();
    // Without a document or result the frequency table gets no value headers.
    SetupFrequencyTable(doc && result ? windows::BandHeaders(*doc, windows::GetResultLayout(*doc), result->Look())
                                      : QStringList());
}

void CBandTableView::FillGrid()
{
    CTRELVADataDoc* doc = GetDataDoc();
    windows::BandResult* result = Result();
    if (!doc || !result || !doc->GetProject()) return;
    const ResultLayout layout = windows::GetResultLayout(*doc);
    const windows::BandLook look = result->Look();
    const int columns = windows::BandColumns(layout, look);
    const char* format = look.cellFormat;
    // Rows past the document's values stay empty.
    for (int b = 0; b < doc->GetProject()->GetBandCount(); ++b) {
        const std::vector<windows::Value> values =
            b < result->BandRows() ? windows::RowValues(*result, layout, b) : std::vector<windows::Value>();
        for (int c = 0; c < columns; ++c)
            SetValueCell(b + 1, c + 1, c < static_cast<int>(values.size()) ? values[c] : std::nullopt, format);
    }
}

void CBandTableView::WriteText(archive::Archive& ar)
{
    if (windows::BandResult* result = Result()) result->WriteText(ar);
}
