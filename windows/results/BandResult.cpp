#include "windows/results/BandResult.h"

#include "engine/calc/CFormat.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectTypes.h"
#include "platform/archive/Archive.h"
#include "shell/CTRELVADataDoc.h"

namespace windows {

std::vector<Value> RowValues(const BandResult& result, ResultLayout layout, int row)
{
    const Value base = result.BandValue(PROC_BASE, row);
    switch (layout) {
    case ResultLayout::None: return {};
    case ResultLayout::BaseOnly: return {base};
    case ResultLayout::OneProcess: {
        const Value current = result.BandValue(PROC_CURRENT, row);
        return {base, current, Compare(result.Look().comparison, current, base)};
    }
    }
    return {};
}

void WriteBandText(archive::Archive& ar, const CTRELVADataDoc& doc, const BandResult& result)
{
    const ResultLayout layout = GetResultLayout(doc);
    if (layout == ResultLayout::None) return;
    const BandLook look = result.Look();
    const QStringList headers = ValueHeaders(doc, layout, look.tableHeader);
    std::string line = "Freq.[Hz]";
    for (int c = 0; c < headers.size(); ++c) line += "\t" + headers[c].toStdString() + (c < 2 ? look.unit : "");
    ar.WriteString(line + "\n");
    const CTRELVAProject* project = doc.GetProject();
    const int bands = project ? project->GetBandCount() : 0;
    for (int row = 0; row < result.BandRows() && row < bands; ++row) {
        line = calc::CFormat("%g", project->GetFrequency(row));
        for (const Value& v : RowValues(result, layout, row)) line += "\t" + (v ? FormatValue("%g", *v) : std::string());
        ar.WriteString(line + "\n");
    }
}

}  // namespace windows
