/*
 * Computes band-averaged per-part quantities (TL, AC, IL, leak TL, StTl, Sip and panel) for each
 * of the five process slots and maps their rows onto parts, cavities, plates and leaks. Calculate
 * first copies the project's lists in FetchLists, then CalculateSlot resets each slot's arrays to
 * NaN and copies the engine's results into them. GetValue, RowPart, RowSubsystem and the text
 * writers read these rows. AC and IL rows go through the active entries, so a row's position is
 * not its entry index. OpenRow sends a row to its data window, and the text sections take their
 * headers from kSections by layout.
 */
#include "windows/parts/CPartsTlAcGraphDoc.h"

#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ProjectRecords.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/ShellIds.h"
#include "windows/base/GraphIds.h"
#include "windows/results/CACDataGraphDoc.h"
#include "windows/results/CILDataGraphDoc.h"

#include <cmath>
#include <limits>

using windows::PartsQuantity;

namespace {

// NaN marks a value the engine did not give; GetValue treats it and the missing level alike as no
// value.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

std::size_t Index(PartsQuantity q) { return static_cast<std::size_t>(q); }

template <class T>
T At(const std::vector<T>& v, int i, T fallback)
{
    // A bounds-checked read: At(v, 7, -1) on a three-element vector gives -1, as does any negative
    // index.
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : fallback;
}

// What a text section states beside its values, by layout (Base only, one
// process, two processes): the label header after "No.\tParts (HBXPP
// Worksheet)\t" and the value headers.
struct SectionText {
    PartsQuantity quantity;
    const char* title;
    // Indexed by the TextLayout value cast to an index in WriteSection.
    const char* labelHeader[3];
    const char* valueHeader[3];
};

// The formats take 1, 3 or 5 strings to match what WriteSection passes per layout: "Base"; Base,
// current name and its number label; or Base, parent and current names and their two number
// labels.
constexpr const char* kDb1 = "\t%s[dB]\n";
constexpr const char* kDb3 = "\t%s[dB]\t%s[dB]\t%s[dB]\n";
constexpr const char* kDb5 = "\t%s[dB]\t%s[dB]\t%s[dB]\t%s[dB]\t%s[dB]\n";

// The section texts of the copied text. They are part of its format: sheets and
// scripts that read the text find the sections by them, so they keep their
// spelling ("Insersion", the one-process leak header "Lea").
constexpr SectionText kSections[] = {
    {PartsQuantity::Tl, "\nTL (Transmission Loss)\n", {"", "", ""}, {kDb1, kDb3, kDb5}},
    {PartsQuantity::Ac, "\nAC (Absorption Coefficient)\n", {"\tCavity", "\tCavity", "\tCavity"}, {kDb1, kDb3, kDb5}},
    {PartsQuantity::Il, "\nIL (Insersion Loss)\n", {"\tCavity", "\tCavity", "\tCavity"}, {kDb1, kDb3, kDb5}},
    {PartsQuantity::Leak,
     "\nLeak TL\n",
     {"\tLeak", "\tLea", "\tLeak"},
     {kDb1, "\t%s[dB]\t%s[dB]\t%s\n", "\t%s[dB]\t%s[dB]\t%s[dB]\t%s\t%s\n"}},
};

}  // namespace

CPartsTlAcGraphDoc::CPartsTlAcGraphDoc()
{
    // Without a project the arrays stay empty until a refresh.
    if (project) Calculate();
}

void CPartsTlAcGraphDoc::RefreshData()
{
    CTRELVADataDoc::RefreshData();
    // Calculate fetches the lists again, so parts, entries and leaks added to the project are
    // picked up here.
    Calculate();
}

void CPartsTlAcGraphDoc::SetBandRange(int lower, int upper)
{
    SetRangeWithinBands(lower, upper);
    // Unlike RefreshData, this leaves the base document's slots as they are and only recomputes
    // with the new range.
    Calculate();
    UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

// ---- computation -------------------------------------------------------------------

void CPartsTlAcGraphDoc::FetchLists()
{
    // No project gives zero parts, so the TL and panel row counts are zero.
    partCount_ = project ? project->GetPartCount() : 0;
    entries_.clear();
    entryParts_.clear();
    entryCavities_.clear();
    leaks_.clear();
    leakParts_.clear();
    pairPlates_.clear();
    pairParts_.clear();
    inputPlates_.clear();
    if (!project) return;
    entryParts_ = project->m_EntryParts;
    entryCavities_ = project->m_EntryCavities;
    // Active entries outside entryParts_ are dropped, so every element of entries_ indexes
    // entryParts_.
    for (int e : project->m_ActiveEntries)
        if (e >= 0 && e < static_cast<int>(entryParts_.size())) entries_.push_back(e);
    CProjectManager manager(project);
    manager.GetLeakGroupPairs(leaks_, leakParts_);
    // Every parts group, those not selected for calculation included.
    manager.GetPlateGroupPairs(pairPlates_, pairParts_, 1);
    // The plates whose values make up the Sip rows.
    manager.GetInputPlates(inputPlates_);
}

void CPartsTlAcGraphDoc::Calculate()
{
    FetchLists();
    // Every slot is recomputed, including those without a process, which end up all NaN.
    for (int slot = 0; slot < 5; ++slot) CalculateSlot(slot);
}

void CPartsTlAcGraphDoc::CalculateSlot(int slot)
{
    CProcess* process = GetProcess(slot);
    // Every array is sized to its rows first: what the engine leaves
    // untouched (a case without the function) stays missing.
    const std::size_t entryCount = entryParts_.size();
    // The sizes follow the quantity order Tl, Ac, Il, Leak, StTl, Sip, Panel. AC and IL are sized
    // to all entries, not the active ones, because GetValue looks them up by entry index.
    const std::size_t sizes[] = {static_cast<std::size_t>(partCount_), entryCount, entryCount, leaks_.size(),
                                 pairPlates_.size(), inputPlates_.size(), static_cast<std::size_t>(partCount_)};
    for (int q = 0; q < windows::kPartsQuantityCount; ++q)
        values_[static_cast<std::size_t>(q)][static_cast<std::size_t>(slot)].assign(sizes[q], kNone);
    if (!process || !project) return;

    CTRELVACalc calc(project);
    const int lo = lower_, hi = upper_;
    std::vector<double> out;
    // Copies up to the shorter length, so extra engine values are dropped and rows the engine did
    // not fill stay NaN; clearing out leaves it empty for the next quantity.
    auto take = [&](PartsQuantity q) {
        std::vector<double>& target = Values(q, slot);
        for (std::size_t i = 0; i < target.size() && i < out.size(); ++i) target[i] = out[i];
        out.clear();
    };
    calc.GetBandAverageTl(out, process, lo, hi);
    // A parts group added after the case was calculated has no row in its TL.
    if (const CVmUnfixVecFunc* tl = process->FindTL())
        for (std::size_t g = static_cast<std::size_t>(std::max(0, tl->GetSubsystemCount())); g < out.size(); ++g)
            out[g] = kNone;
    take(PartsQuantity::Tl);
    calc.GetBandAverageAc(out, process, lo, hi);
    take(PartsQuantity::Ac);
    calc.GetBandAverageIl(out, process, lo, hi);
    take(PartsQuantity::Il);
    calc.CalcLeakTl(out, leaks_, process, lo, hi);
    take(PartsQuantity::Leak);
    calc.GetBandAverageStTl(out, pairPlates_, pairParts_, process, lo, hi);
    take(PartsQuantity::StTl);
    calc.GetBandAverageSipDlf(out, inputPlates_, process, lo, hi);
    take(PartsQuantity::Sip);
    // Without plate DLF in the process, the panel rows stay NaN.
    if (process->FindPlateIDLF()) {
        // Asks for every parts group, indices 0..partCount_-1, in order, so panel row g is parts
        // group g.
        std::vector<int> groups(static_cast<std::size_t>(partCount_));
        for (int g = 0; g < partCount_; ++g) groups[static_cast<std::size_t>(g)] = g;
        calc.GetBandAveragePanelDlf(out, groups, process, lo, hi);
        take(PartsQuantity::Panel);
    }
}

std::vector<double>& CPartsTlAcGraphDoc::Values(PartsQuantity q, int slot)
{
    return values_[Index(q)][static_cast<std::size_t>(slot)];
}

const std::vector<double>& CPartsTlAcGraphDoc::Values(PartsQuantity q, int slot) const
{
    return values_[Index(q)][static_cast<std::size_t>(slot)];
}

// ---- rows ----------------------------------------------------------------------------

int CPartsTlAcGraphDoc::RowCount(PartsQuantity q) const
{
    switch (q) {
    case PartsQuantity::Tl:
    // TL and panel have one row per parts group.
    case PartsQuantity::Panel: return partCount_;
    case PartsQuantity::Ac:
    case PartsQuantity::Il: return static_cast<int>(entries_.size());
    case PartsQuantity::Leak: return static_cast<int>(leaks_.size());
    case PartsQuantity::StTl: return static_cast<int>(pairPlates_.size());
    case PartsQuantity::Sip: return static_cast<int>(inputPlates_.size());
    }
    return 0;
}

int CPartsTlAcGraphDoc::GetEntry(int position) const { return At(entries_, position, -1); }

windows::Value CPartsTlAcGraphDoc::GetValue(PartsQuantity q, int slot, int row) const
{
    // The row is checked against the quantity's count first. For AC with entries_ {4, 7}, row 1
    // reads element 7 of the slot's values.
    if (slot < 0 || slot >= 5 || row < 0 || row >= RowCount(q)) return std::nullopt;
    const int index = q == PartsQuantity::Ac || q == PartsQuantity::Il ? GetEntry(row) : row;
    const double v = At(Values(q, slot), index, kNone);
    // Both no-value marks become an empty value, so the table and text never show them as numbers.
    if (!std::isfinite(v) || v == windows::gid::kMissingLevel) return std::nullopt;
    return v;
}

int CPartsTlAcGraphDoc::RowPart(PartsQuantity q, int row) const
{
    if (row < 0 || row >= RowCount(q)) return -1;
    switch (q) {
    case PartsQuantity::Tl:
    case PartsQuantity::Panel: return row;
    case PartsQuantity::Ac:
    case PartsQuantity::Il: return At(entryParts_, GetEntry(row), -1);
    case PartsQuantity::Leak: return At(leakParts_, row, -1);
    case PartsQuantity::StTl: return At(pairParts_, row, -1);
    // Sip rows have no part, so their id and name come out empty.
    case PartsQuantity::Sip: return -1;
    }
    return -1;
}

int CPartsTlAcGraphDoc::RowSubsystem(PartsQuantity q, int row) const
{
    if (row < 0 || row >= RowCount(q)) return -1;
    switch (q) {
    case PartsQuantity::Ac:
    case PartsQuantity::Il: return At(entryCavities_, GetEntry(row), -1);
    case PartsQuantity::Leak: {
        // A leak row's subsystem is the leak's plate.
        const TAG_LEAK* leak = project ? project->GetLeak(At(leaks_, row, -1)) : nullptr;
        return leak ? leak->plate : -1;
    }
    case PartsQuantity::StTl: return At(pairPlates_, row, -1);
    case PartsQuantity::Sip: return At(inputPlates_, row, -1);
    default: return -1;
    }
}

std::string CPartsTlAcGraphDoc::RowSubsystemName(PartsQuantity q, int row) const
{
    if (!project) return {};
    if (q == PartsQuantity::Leak) {
        const TAG_LEAK* leak = project->GetLeak(At(leaks_, row, -1));
        // Leak rows take the leak's display name rather than its plate's name.
        return leak ? GetLeakDisplayName(*leak, project) : std::string();
    }
    const int index = RowSubsystem(q, row);
    // AC and IL rows name cavities; the other quantities name plates.
    const TAG_SUBSYSTEM* s = q == PartsQuantity::Ac || q == PartsQuantity::Il ? project->GetCavity(index)
                                                                               : project->GetPlate(index);
    return s ? s->name : std::string();
}

std::string CPartsTlAcGraphDoc::PartId(int part) const
{
    const TAG_PARTSGROUP* g = project ? project->GetPart(part) : nullptr;
    return g ? g->id : std::string();
}

std::string CPartsTlAcGraphDoc::PartName(int part) const
{
    const TAG_PARTSGROUP* g = project ? project->GetPart(part) : nullptr;
    return g ? g->name : std::string();
}

bool CPartsTlAcGraphDoc::IncludesLeaks() const
{
    const CProcess* current = GetProcess(PROC_CURRENT);
    // Leaks count only when a current process exists and its exclude flag is 0.
    return current && current->GetExcludeLeaks() == 0;
}

CPartsTlAcGraphDoc::TextLayout CPartsTlAcGraphDoc::GetTextLayout() const
{
    const CProcess* current = GetProcess(PROC_CURRENT);
    // No current process or a Base current gives Base only; a manual-TL current with a parent
    // gives both processes; anything else gives one process.
    if (!current || current->GetKind() == ET_PROCESS_BASE) return TextLayout::BaseOnly;
    if (current->GetKind() == ET_PROCESS_MANUAL_TL && GetProcess(PROC_PARENT)) return TextLayout::TwoProcesses;
    return TextLayout::OneProcess;
}

// ---- text ----------------------------------------------------------------------------

void CPartsTlAcGraphDoc::WriteBandRangeLine(archive::Archive& ar) const
{
    ar.WriteString(calc::CFormat("Freq.[Hz]\t%g\t%g\n", GetFromFrequency(), GetToFrequency()));
}

void CPartsTlAcGraphDoc::WriteTlAcText(archive::Archive& ar) const
{
    WriteBandRangeLine(ar);
    const TextLayout layout = GetTextLayout();
    for (const SectionText& s : kSections) {
        // The leak section is left out when leaks are excluded or the project has none.
        if (s.quantity == PartsQuantity::Leak && (!IncludesLeaks() || leaks_.empty())) continue;
        WriteSection(ar, s.quantity, layout);
    }
}

void CPartsTlAcGraphDoc::WriteTlText(archive::Archive& ar) const
{
    WriteBandRangeLine(ar);
    WriteSection(ar, PartsQuantity::Tl, GetTextLayout());
}

void CPartsTlAcGraphDoc::WriteSection(archive::Archive& ar, PartsQuantity q, TextLayout layout) const
{
    const SectionText* text = nullptr;
    for (const SectionText& s : kSections)
        if (s.quantity == q) text = &s;
    // StTl, Sip and panel have no section text and write nothing.
    if (!text) return;
    ar.WriteString(text->title);

    const CProcess* current = GetProcess(PROC_CURRENT);
    const CProcess* parent = GetProcess(PROC_PARENT);
    const auto name = [](const CProcess* p) { return p ? p->GetName() : std::string(); };
    // Without a process the label reads "[0]-Base".
    const auto number = [](const CProcess* p) { return calc::CFormat("[%d]-Base", p ? p->GetNumber() : 0); };
    const auto l = static_cast<std::size_t>(layout);
    std::string header = std::string("No.\tParts (HBXPP Worksheet)\t") + text->labelHeader[l];
    switch (layout) {
    case TextLayout::BaseOnly: header += calc::CFormat(text->valueHeader[l], "Base"); break;
    case TextLayout::OneProcess:
        header += calc::CFormat(text->valueHeader[l], "Base", name(current).c_str(), number(current).c_str());
        break;
    case TextLayout::TwoProcesses:
        header += calc::CFormat(text->valueHeader[l], "Base", name(parent).c_str(), name(current).c_str(),
                                number(parent).c_str(), number(current).c_str());
        break;
    }
    ar.WriteString(header);

    // TL has no subsystem column, matching its empty label header.
    const bool labelled = q != PartsQuantity::Tl;
    for (int row = 0; row < RowCount(q); ++row) {
        const int part = RowPart(q, row);
        std::string line = calc::CFormat("%d\t%s\t%s", row + 1, PartId(part).c_str(), PartName(part).c_str());
        if (labelled) line += "\t" + RowSubsystemName(q, row);
        const windows::Value base = GetValue(q, PROC_BASE, row);
        std::vector<windows::Value> fields{base};
        if (layout == TextLayout::OneProcess) {
            const windows::Value c = GetValue(q, PROC_CURRENT, row);
            // The difference is taken against Base, whatever the layout.
            fields.insert(fields.end(), {c, windows::Difference(c, base)});
        } else if (layout == TextLayout::TwoProcesses) {
            const windows::Value p = GetValue(q, PROC_PARENT, row);
            const windows::Value c = GetValue(q, PROC_CURRENT, row);
            fields.insert(fields.end(), {p, c, windows::Difference(p, base), windows::Difference(c, base)});
        }
        for (const windows::Value& v : fields) line += "\t" + TextField(v);
        ar.WriteString(line + "\n");
    }
}

// ---- windows of one row ----------------------------------------------------------------

void CPartsTlAcGraphDoc::OpenRow(PartsQuantity q, int row)
{
    // Rows outside the quantity's count open nothing.
    if (row < 0 || row >= RowCount(q)) return;
    switch (q) {
    case PartsQuantity::Tl: OpenTLData(row); break;
    case PartsQuantity::Ac: OpenACData(row); break;
    case PartsQuantity::Il: OpenILData(row); break;
    // Leak rows index leaks_ directly; RowCount for leaks is leaks_.size(), so row is within it
    // here.
    case PartsQuantity::Leak: OpenLeakData(leaks_[static_cast<std::size_t>(row)]); break;
    // A StTl window needs both the parts group and its plate.
    case PartsQuantity::StTl: OpenStTlData(RowPart(q, row), RowSubsystem(q, row)); break;
    case PartsQuantity::Sip: OpenSipData(RowSubsystem(q, row)); break;
    case PartsQuantity::Panel: OpenPanelData(row); break;
    }
}

void CPartsTlAcGraphDoc::OpenTLData(int part)
{
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenDataWindow(IDR_TLDATA, part);
}

void CPartsTlAcGraphDoc::OpenACData(int position)
{
    const int e = GetEntry(position);
    CTRELVAApp* app = CTRELVAApp::Get();
    if (e < 0 || !app) return;
    // The AC window opens without a key and is then given the entry's part and cavity.
    if (auto* ac = dynamic_cast<CACDataGraphDoc*>(app->OpenDataWindow(IDR_ACDATA, -1)))
        ac->Calculate(At(entryParts_, e, -1), At(entryCavities_, e, -1));
}

void CPartsTlAcGraphDoc::OpenILData(int position)
{
    const int e = GetEntry(position);
    CTRELVAApp* app = CTRELVAApp::Get();
    if (e < 0 || !app) return;
    // The IL window opens without a key and is then given the entry's part and cavity.
    if (auto* il = dynamic_cast<CILDataGraphDoc*>(app->OpenDataWindow(IDR_ILDATA, -1)))
        il->SetPartSubsystem(At(entryParts_, e, -1), At(entryCavities_, e, -1));
}

void CPartsTlAcGraphDoc::OpenLeakData(int leak)
{
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenDataWindow(IDR_LWDATA, leak);
}

void CPartsTlAcGraphDoc::OpenStTlData(int part, int plate)
{
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenStTlDataWindow(part, plate);
}

void CPartsTlAcGraphDoc::OpenPanelData(int part)
{
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenDlfDataWindow(IDR_PANELDATA, part);
}

void CPartsTlAcGraphDoc::OpenSipData(int plate)
{
    // The key is a plate index, not a parts group.
    if (CTRELVAApp* app = CTRELVAApp::Get()) app->OpenDlfDataWindow(IDR_SIPDATA, plate);
}
