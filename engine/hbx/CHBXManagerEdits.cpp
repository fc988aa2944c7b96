// The HBX manager's edits of its model's loss factors and the cavity-pair CLF
// cache. The arithmetic on the matrix is hbx::EtaEdits, shared with the band
// model; here it runs on one band of the modeller's matrix, read in one call
// and written back entry by entry where it changed.

#include <cmath>

#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CHSEAModelData.h"
#include "engine/hbx/EtaEdits.h"
#include "engine/hbx/HbxMessages.h"
#include "engine/hbx/TempFiles.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/SlitTransmission.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CVmVecFunc.h"

using hbx::ShowError;

namespace {

// 2π as the band's angular frequency is formed from its centre frequency.
constexpr double kTwoPi = 6.28318530717959;

// The row names of the matrix are looked up exactly as these build them: the record name plus "-F"
// for a plate, plus "-" for a cavity.
std::string PlateName(const TAG_SUBSYSTEM& plate) { return plate.name + "-F"; }
std::string CavityName(const TAG_SUBSYSTEM& cavity) { return cavity.name + "-"; }

// Compares addresses, so only the very record held in the list is found; a copy with equal fields
// is not.
bool Contains(const std::vector<std::unique_ptr<TAG_SUBSYSTEM>>& list, const TAG_SUBSYSTEM& record)
{
    for (const auto& item : list)
        if (item.get() == &record)
            return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the matrix

bool CHBXManager::GetEtaMatrix(CHBXModelProjectEx& model, CVmCOM_VecFunc& modalDensity, CVmCOM_MatFunc& matrix)
{
    // Each step of the chain runs only if the one before it succeeded. Both automation exceptions
    // become a plain failure, and every kind of failure shows the same single error.
    CHBXHSEAData hsea;
    bool ok = false;
    try {
        ok = GetModel(model) && model.GetHSEAData(&hsea) && hsea.GetModalDensityData(&modalDensity) &&
             hsea.GetEtaMatrixData(&matrix);
    } catch (const automation::DispatchException&) {
        ok = false;
    } catch (const automation::OleException&) {
        ok = false;  // the server is gone
    }
    if (!ok)
        ShowError("ERR:getHSEAEtaMatrix");
    return ok;
}

// When the cached name count already equals the row count and is non-zero, the table is reused
// without re-reading the names or checking the column count. Otherwise it is rebuilt from the row
// names. It returns true only for a non-empty square matrix, e.g. 3 rows by 3 columns.
bool CHBXManager::EnsureMatrixTable(CVmCOM_MatFunc& matrix)
{
    const long rows = matrix.GetRowCount();
    if (static_cast<long>(m_matrixTable.size()) == rows && rows > 0)
        return true;
    m_matrixTable.clear();
    for (long i = 0; i < rows; ++i)
        m_matrixTable.push_back(matrix.GetRowName(i));
    return rows > 0 && matrix.GetColumnCount() == rows;
}

// The table is read at most once while it holds names. A read failure that leaves it empty makes
// the next call try again.
bool CHBXManager::LoadMatrixTable()
{
    if (!m_matrixTable.empty())
        return true;
    CHBXModelProjectEx model;
    CVmCOM_VecFunc density;
    CVmCOM_MatFunc matrix;
    if (!GetEtaMatrix(model, density, matrix))
        return false;
    if (!EnsureMatrixTable(matrix)) {
        ShowError("ERR:getHSEAEtaMatrix");
        return false;
    }
    return true;
}

// Linear search over the cached row names; the first exact match wins. It gives -1 when the name
// is absent or the matrix cannot be read.
int CHBXManager::MatrixIndexOf(const std::string& hseaName)
{
    if (!LoadMatrixTable())
        return -1;
    for (std::size_t i = 0; i < m_matrixTable.size(); ++i)
        if (m_matrixTable[i] == hseaName)
            return static_cast<int>(i);
    return -1;
}

// Which project list holds the record, compared by address, decides whether the plate suffix or
// the cavity suffix is used.
int CHBXManager::MatrixIndexOfRecord(const TAG_SUBSYSTEM& record)
{
    // A record found in neither list is tried first as a plate, then as a cavity.
    const CTRELVAProject* project = Project();
    if (project && Contains(project->GetSubsystemList(SUBSYSTEM_CAVITY), record))
        return MatrixIndexOf(CavityName(record));
    if (project && Contains(project->GetSubsystemList(SUBSYSTEM_PLATE), record))
        return MatrixIndexOf(PlateName(record));
    // A record of no list: its name decides.
    const int plate = MatrixIndexOf(PlateName(record));
    return plate >= 0 ? plate : MatrixIndexOf(CavityName(record));
}

// One band of the modeller's matrix as the edits see it: its global CLFs
// counted in every column (read once, the first time an edge rule asks), and
// the columns an edge rule capped remembered.
class CHBXManager::EdgeView : public hbx::RowMajorEtaView {
public:
    // The view edits the buffers that EditBand owns, so it must not outlive that call. The band
    // selects which cached global CLF band the edge rules read.
    EdgeView(CHBXManager& manager, int band, double* matrix, const double* density, int size)
        : RowMajorEtaView(matrix, density, size), manager_(manager), band_(band)
    {
    }
    // The cache stores each subsystem's loss as -sum/n, so multiplying by -n turns it back into
    // the column sum. Example: sum -4 and density 2 store 2, and -2·2 gives -4. A band past the
    // cache, or a name not in it, counts as 0. A cache that cannot be read throws, so EditBand
    // reports it under its step.
    double GlobalClfSum(int column) const override
    {
        if (!manager_.LoadGlobalClfLoss())
            throw hbx::EtaEditError("the global CLFs of the model cannot be read");
        if (band_ >= static_cast<int>(manager_.m_globalClfLoss.size()))
            return 0.0;
        const auto& loss = manager_.m_globalClfLoss[static_cast<std::size_t>(band_)];
        const auto it = loss.find(manager_.m_matrixTable[static_cast<std::size_t>(column)]);
        return it == loss.end() ? 0.0 : -it->second * GetModalDensity(column);
    }
    // Only the band and the column's name are kept; they build up until TakeCappedColumns hands
    // them over.
    void Capped(int row, int column) override
    {
        (void)row;
        manager_.m_capped.emplace_back(band_, manager_.m_matrixTable[static_cast<std::size_t>(column)]);
    }

private:
    CHBXManager& manager_;
    int band_;
};

// A non-empty cache means it has already been loaded. Otherwise the model is exported to a
// temporary file and parsed, and the loss of each band and subsystem is derived from that band's
// global CLF column sums and the modal density.
bool CHBXManager::LoadGlobalClfLoss()
{
    if (!m_globalClfLoss.empty())
        return true;
    const hbx::TempFile file("trelva-clf-", ".txt");
    if (!file.IsValid())
        return false;
    CHSEAModelData data;
    try {
        if (!GetApp().ExportHSEAModel(m_modelIndex, file.Path()) || !ReadHSEAExport(file.Path(), data))
            return false;
    } catch (const automation::DispatchException&) {
        return false;
    } catch (const automation::OleException&) {
        return false;
    }
    const CVmVecFunc* density = data.GetModalDensity(1);
    const CVmSubsystemTable& table = data.GetSubsystemTable();
    std::vector<std::map<std::string, double>> loss(static_cast<std::size_t>(data.GetBandCount()));
    std::vector<double> sums;
    for (int band = 0; band < data.GetBandCount(); ++band) {
        data.GetGlobalClfColumnSums(band, sums);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            // With no density function, n is 0 and no entry is stored. Zero sums and zero
            // densities are skipped to avoid a division by zero, and such subsystems later read as
            // 0.
            const double n = density ? density->DataValue(band, static_cast<int>(i)) : 0.0;
            if (sums[i] != 0.0 && n != 0.0)
                loss[static_cast<std::size_t>(band)][table.At(static_cast<int>(i))] = -sums[i] / n;
        }
    }
    // A model without any band keeps one empty band, so that it is read once.
    if (loss.empty())
        loss.resize(1);
    m_globalClfLoss = std::move(loss);
    return true;
}

// The swap hands back every recorded column and leaves the list empty for the next edit.
std::vector<std::pair<int, std::string>> CHBXManager::TakeCappedColumns()
{
    std::vector<std::pair<int, std::string>> taken;
    taken.swap(m_capped);
    return taken;
}

// The edit runs on a copy of one band. Only the entries whose value changed are written back to
// the modeller, one by one. If the edit returns false or throws, nothing is written. If a write
// fails partway, the entries already written stay changed and keep their recorded originals.
template <class Edit>
bool CHBXManager::EditBand(int band, const char* step, Edit&& edit)
{
    CHBXModelProjectEx model;
    CVmCOM_VecFunc density;
    CVmCOM_MatFunc matrix;
    if (!GetEtaMatrix(model, density, matrix))
        return false;
    std::vector<double> values, densities;
    const long size = matrix.GetRowCount();
    if (!EnsureMatrixTable(matrix) || band < 0 || band >= matrix.GetDataCount() ||
        !matrix.GetBandValues(band, size, size, values) || !density.GetBandValues(band, densities) ||
        static_cast<long>(densities.size()) != size) {
        ShowError("ERR:getHSEAEtaMatrix");
        return false;
    }
    // This snapshot is what the changed entries are found against, and it supplies their original
    // values.
    const std::vector<double> before = values;
    EdgeView view(*this, band, values.data(), densities.data(), static_cast<int>(size));
    try {
        if (!edit(model, view))
            return false;
    } catch (const hbx::EtaEditError& e) {
        ShowError(std::string("ERR:") + step + "\n" + e.what());
        return false;
    }
    // The per-band record of originals grows to reach this band; lower bands get empty maps.
    if (static_cast<int>(m_unedited.size()) <= band)
        m_unedited.resize(static_cast<std::size_t>(band) + 1);
    auto& unedited = m_unedited[static_cast<std::size_t>(band)];
    for (long r = 0; r < size; ++r)
        for (long c = 0; c < size; ++c) {
            const std::size_t k = static_cast<std::size_t>(r * size + c);
            // Exact comparison, so an entry the edit rewrote with the same value is neither sent
            // nor recorded.
            if (values[k] == before[k])
                continue;
            // emplace keeps an existing key, so after several edits the stored value is the one
            // from before the first edit of that entry.
            unedited.emplace(std::make_pair(m_matrixTable[static_cast<std::size_t>(r)],
                                            m_matrixTable[static_cast<std::size_t>(c)]),
                             before[k]);
            if (!matrix.SetValue(band, r, c, values[k])) {
                ShowError(std::string("ERR:") + step);
                return false;
            }
        }
    return true;
}

// The name pairs are mapped to the model's subsystem indices. A pair with either name not found
// there is dropped, and a band with no record gives an empty list.
void CHBXManager::GetUneditedEntries(int band, std::vector<UneditedEntry>& entries) const
{
    entries.clear();
    if (band < 0 || band >= static_cast<int>(m_unedited.size()))
        return;
    for (const auto& [at, value] : m_unedited[static_cast<std::size_t>(band)]) {
        const int row = GetModelSubsystemIndex(at.first);
        const int column = GetModelSubsystemIndex(at.second);
        if (row >= 0 && column >= 0)
            entries.push_back({row, column, value});
    }
}

// Every plate of the group, and each cavity on its faces, must be present in the matrix before an
// edit begins. The edits rely on this when they dereference plates without checking.
bool CHBXManager::CheckGroupInMatrix(const TAG_PARTSGROUP& group, const char* step)
{
    const CTRELVAProject* project = Project();
    auto fail = [step](const std::string& what) {
        ShowError(std::string("ERR:") + step + "\n" + what);
        return false;
    };
    if (!project)
        return fail("no project");
    // A matrix that cannot be read is reported as such, not as a plate
    // missing from the model.
    if (!LoadMatrixTable())
        return false;
    for (int p : group.plates) {
        const TAG_SUBSYSTEM* plate = project->GetPlate(p);
        if (!plate)
            return fail("no plate " + std::to_string(p));
        if (MatrixIndexOf(PlateName(*plate)) < 0)
            return fail("\"" + PlateName(*plate) + "\" is not in the model");
        const TAG_CAVITYFACE* face = project->FindCavityFace(p);
        if (!face)
            continue;
        // A negative cavity index means that side of the face has no cavity.
        for (int c : {face->cavity, face->cavity2}) {
            if (c < 0)
                continue;
            const TAG_SUBSYSTEM* cavity = project->GetCavity(c);
            if (!cavity)
                return fail("no cavity " + std::to_string(c));
            if (MatrixIndexOf(CavityName(*cavity)) < 0)
                return fail("\"" + CavityName(*cavity) + "\" is not in the model");
        }
    }
    return true;
}

// ---------------------------------------------------------------- edits

void CHBXManager::ScaleAACLF(CHBXModelProjectEx& model, int band, const TAG_SUBSYSTEM& plate, const TAG_SUBSYSTEM& a,
                             const TAG_SUBSYSTEM& b, double factor)
{
    // The plate's mass-law column is scaled. When leak scaling is on, so is every leak column
    // whose name starts with the plate name followed by "<" (e.g. "P1<…" for plate "P1"). The band
    // is flagged even when no column matched, so UpdateEtaMatrix rewrites the pair.
    TAG_AACLFDATA* record = GetAACLFData(model, a, b);
    if (!record || band < 0 || band >= static_cast<int>(record->modified.size()))
        return;
    const int column = record->massLaw->GetIndex(plate.name);
    if (column >= 0)
        record->massLaw->DataValue(band, column) *= factor;
    if (m_scaleLeakClf && record->leak && band < record->leak->GetDataCount()) {
        const std::string prefix = plate.name + "<";
        for (int c = 0; c < record->leak->GetSubsystemCount(); ++c)
            if (record->leak->GetSubsystem(c).compare(0, prefix.size(), prefix) == 0)
                record->leak->DataValue(band, c) *= factor;
    }
    record->modified[static_cast<std::size_t>(band)] = 1;
}

void CHBXManager::UpdateEtaMatrix(hbx::EtaMatrixView& eta, int band, bool marginRule)
{
    // Only pairs flagged on this band are written. Each gets the band total of its mass-law CLF
    // plus its leak CLF (0 without leak data). The arguments are passed in B, A order.
    for (const auto& record : m_cache) {
        if (band < 0 || band >= static_cast<int>(record->modified.size()) ||
            !record->modified[static_cast<std::size_t>(band)])
            continue;
        const double massLaw = record->massLaw->GetTotal(band);
        const double leak = record->leak && band < record->leak->GetDataCount() ? record->leak->GetTotal(band) : 0.0;
        hbx::SetCavityPairEntry(eta, record->cavityB, record->cavityA, massLaw + leak, marginRule);
    }
}

bool CHBXManager::AdjustGroupTL(double& applied, int band, const TAG_PARTSGROUP& group, double dB, bool marginRule)
{
    // The requested value is reported back even when the check or the edit fails.
    applied = dB;
    if (!CheckGroupInMatrix(group, "adjustGroupTL"))
        return false;
    const double k = hbx::EnergyFactor(dB);
    const double kHalf = hbx::AmplitudeFactor(dB);
    const CTRELVAProject* project = Project();
    return EditBand(band, "adjustGroupTL", [&](CHBXModelProjectEx& model, hbx::EtaMatrixView& eta) {
        // Flags from earlier edits are cleared so that only the pairs scaled in this call are
        // rewritten into the matrix.
        ClearAACLFFlags(band);
        for (int p : group.plates) {
            const TAG_SUBSYSTEM& plate = *project->GetPlate(p);
            const TAG_CAVITYFACE* face = project->FindCavityFace(p);
            const TAG_SUBSYSTEM* c1 = face && face->cavity >= 0 ? project->GetCavity(face->cavity) : nullptr;
            const TAG_SUBSYSTEM* c2 = face && face->cavity2 >= 0 ? project->GetCavity(face->cavity2) : nullptr;
            // The mass-law cache is scaled only for a face with cavities on both sides, and in
            // both directions of the pair.
            if (c1 && c2) {
                ScaleAACLF(model, band, plate, *c1, *c2, k);
                ScaleAACLF(model, band, plate, *c2, *c1, k);
            }
            hbx::FaceCavities cavities;
            cavities.cavity1 = c1 ? MatrixIndexOf(CavityName(*c1)) : -1;
            cavities.cavity2 = c2 ? MatrixIndexOf(CavityName(*c2)) : -1;
            cavities.cavity1IsC = c1 && IsCSubsystemName(c1->name);
            cavities.cavity2IsC = c2 && IsCSubsystemName(c2->name);
            hbx::ScalePanelCavityCLF(eta, MatrixIndexOf(PlateName(plate)), cavities, k, kHalf, marginRule);
        }
        UpdateEtaMatrix(eta, band, marginRule);
        return true;
    });
}

bool CHBXManager::AdjustPairTL(double& appliedA, double& appliedB, int band, int cavityA, int cavityB,
                               const TAG_PARTSGROUP& group, double a, double b, bool marginRule)
{
    // Plates whose face does not join exactly cavityA and cavityB, in either order, are skipped.
    // The cached pair CLF is scaled by the factor of a+b. The panel-to-cavity entries are scaled
    // by a for the face's first cavity and by b for its second.
    appliedA = a;
    appliedB = b;
    if (!CheckGroupInMatrix(group, "adjustPairTL"))
        return false;
    const double ka = hbx::EnergyFactor(a);
    const double kb = hbx::EnergyFactor(b);
    const double kab = hbx::EnergyFactor(a + b);
    const CTRELVAProject* project = Project();
    return EditBand(band, "adjustPairTL", [&](CHBXModelProjectEx& model, hbx::EtaMatrixView& eta) {
        ClearAACLFFlags(band);
        for (int p : group.plates) {
            const TAG_CAVITYFACE* face = project->FindCavityFace(p);
            if (!face || !((face->cavity == cavityA && face->cavity2 == cavityB) ||
                           (face->cavity == cavityB && face->cavity2 == cavityA)))
                continue;
            const TAG_SUBSYSTEM& plate = *project->GetPlate(p);
            const TAG_SUBSYSTEM* c1 = project->GetCavity(face->cavity);
            const TAG_SUBSYSTEM* c2 = project->GetCavity(face->cavity2);
            if (!c1 || !c2)
                continue;
            ScaleAACLF(model, band, plate, *c1, *c2, kab);
            ScaleAACLF(model, band, plate, *c2, *c1, kab);
            const int plateIndex = MatrixIndexOf(PlateName(plate));
            hbx::ScalePanelCavityPair(eta, plateIndex, MatrixIndexOf(CavityName(*c1)), ka, marginRule);
            hbx::ScalePanelCavityPair(eta, plateIndex, MatrixIndexOf(CavityName(*c2)), kb, marginRule);
        }
        UpdateEtaMatrix(eta, band, marginRule);
        return true;
    });
}

bool CHBXManager::ScaleDLF(int band, const TAG_SUBSYSTEM& subsystem, double factor, double* applied)
{
    // The diagonal entry of the record's matrix index is scaled. The value returned by
    // ScaleDiagonal is passed out only when a pointer is given.
    return EditBand(band, "scaleDLF", [&](CHBXModelProjectEx&, hbx::EtaMatrixView& eta) {
        const double made = hbx::ScaleDiagonal(eta, MatrixIndexOfRecord(subsystem), factor, true);
        if (applied)
            *applied = made;
        return true;
    });
}

bool CHBXManager::GetEdgeDampingFactor(int band, const TAG_SUBSYSTEM& subsystem, double factor, double& applied)
{
    // The requested factor is reported back unless the edit runs. The call edits the band under
    // the step name "scaleDLF".
    applied = factor;
    return EditBand(band, "scaleDLF", [&](CHBXModelProjectEx&, hbx::EtaMatrixView& eta) {
        applied = hbx::EdgeDampingFactor(eta, MatrixIndexOfRecord(subsystem), factor);
        return true;
    });
}

bool CHBXManager::AdjustLeak(int band, const TAG_LEAK& leak, const TAG_SUBSYSTEM& cavityA,
                             const TAG_SUBSYSTEM& cavityB, double w1, double w2, bool marginRule)
{
    const CTRELVAProject* project = Project();
    if (!project || band < 0 || band >= project->GetBandCount())
        return false;
    // The band's angular frequency. For example, a 1000 Hz band gives about 6283.2 rad/s.
    const double omega = kTwoPi * project->GetFrequency(band);
    // A false return from this lambda makes EditBand stop without writing anything and without
    // showing a message.
    return EditBand(band, "adjustLeak", [&](CHBXModelProjectEx& model, hbx::EtaMatrixView& eta) {
        ClearAACLFFlags(band);
        TAG_AACLFDATA* record = GetAACLFData(model, cavityA, cavityB);
        if (!record || !record->leak || band >= record->leak->GetDataCount() ||
            band >= static_cast<int>(record->modified.size()))
            return false;
        const int column = record->leak->GetIndex(GetLeakDisplayName(leak, project));
        if (column < 0)
            return false;
        // The leak column is scaled by the ratio of transmission times width at the new and old
        // widths. Example: t1 = 0.2 and t2 = 0.5 give a factor of 2.5. The negated comparisons
        // also reject NaN.
        const double t1 = CalcSlitTransmission(omega, 1.0, leak.depth, w1, leak.flowResistance) * w1;
        const double t2 = CalcSlitTransmission(omega, 1.0, leak.depth, w2, leak.flowResistance) * w2;
        if (!(t1 > 0.0) || !(t2 > 0.0) || !std::isfinite(t2 / t1))
            return false;
        // Both pair entries are checked before the cached CLF changes.
        eta.CheckIndex(record->cavityA, "cavity A");
        eta.CheckIndex(record->cavityB, "cavity B");
        record->leak->DataValue(band, column) *= t2 / t1;
        record->modified[static_cast<std::size_t>(band)] = 1;
        UpdateEtaMatrix(eta, band, marginRule);
        return true;
    });
}

// The first record's name goes along as the third argument of the CLF lookup.
bool CHBXManager::ScaleJunctionCLF(int band, const TAG_SUBSYSTEM& a, const TAG_SUBSYSTEM& b, double factor)
{
    return ScaleGlobalCLF(band, PlateName(a), PlateName(b), factor, &a.name);
}

bool CHBXManager::ScaleGlobalCLF(int band, const std::string& from, const std::string& to, double factor,
                                 const std::string* third)
{
    // This edits the modeller's global CLF object directly rather than through EditBand, so
    // nothing is added to the record of unedited entries.
    CHBXModelProjectEx model;
    CHBXHSEAData hsea;
    CHBXGClfData clfs;
    CVmCOM_ClfFunc clf;
    if (!GetModel(model) || !model.GetHSEAData(&hsea) || !hsea.GetGlobalClfData(&clfs) ||
        !clfs.GetClfData(from, to, &clf, third))
        return false;
    const long column = clf.GetColumnIndex(from);
    if (column < 0 || band < 0 || band >= clf.GetDataCount())
        return false;
    const double old = clf.GetValue(band, column);
    const double value = old * factor;
    if (!std::isfinite(value))
        return false;
    if (!clf.SetValue(band, column, value))
        return false;
    // The modeller rebuilds the subsystem's loss from its CLFs: the whole
    // network's column keeps its sum, its global CLFs' share follows.
    if (band < static_cast<int>(m_globalClfLoss.size()))
        m_globalClfLoss[static_cast<std::size_t>(band)][from] += value - old;
    return true;
}

// ---------------------------------------------------------------- the cache

CHBXManager::TAG_AACLFDATA* CHBXManager::FindAACLFData(const TAG_SUBSYSTEM& a, const TAG_SUBSYSTEM& b) const
{
    // The match uses the ordered pair of names stored on the mass-law function, so (a, b) and (b,
    // a) are different records.
    for (const auto& record : m_cache)
        if (record->massLaw->GetCavity(0) == a.name && record->massLaw->GetCavity(1) == b.name)
            return record.get();
    return nullptr;
}

CHBXManager::TAG_AACLFDATA* CHBXManager::GetAACLFData(CHBXModelProjectEx& model, const TAG_SUBSYSTEM& a,
                                                      const TAG_SUBSYSTEM& b)
{
    // On a cache miss the CLFs are read in mode 0. A pair with no mass-law data is not cached and
    // is read again on each call. Leak data is optional.
    if (TAG_AACLFDATA* found = FindAACLFData(a, b))
        return found;
    auto massLaw = std::make_unique<CVmCavity2Func>();
    if (!model.GetMassLawCLFData(a.name, b.name, 0, *massLaw))
        return nullptr;
    auto leak = std::make_unique<CVmCavity2Func>();
    if (!model.GetLeakCLFData(a.name, b.name, 0, *leak))
        leak.reset();
    auto record = std::make_unique<TAG_AACLFDATA>();
    // The unscaled values are kept band by band, one value for each column.
    const auto keep = [](const CVmCavity2Func& f, std::vector<std::vector<double>>& out) {
        out.assign(static_cast<std::size_t>(f.GetDataCount()), {});
        for (int band = 0; band < f.GetDataCount(); ++band)
            for (int c = 0; c < f.GetSubsystemCount(); ++c)
                out[static_cast<std::size_t>(band)].push_back(f.DataValue(band, c));
    };
    keep(*massLaw, record->unscaledMassLaw);
    if (leak)
        keep(*leak, record->unscaledLeak);
    // These matrix indices may be -1 when the cavity is not in the matrix.
    record->cavityA = MatrixIndexOf(CavityName(a));
    record->cavityB = MatrixIndexOf(CavityName(b));
    record->modified.assign(static_cast<std::size_t>(massLaw->GetDataCount()), 0);
    record->massLaw = std::move(massLaw);
    record->leak = std::move(leak);
    m_cache.push_back(std::move(record));
    return m_cache.back().get();
}

// The cache is rebuilt for every ordered pair of distinct cavities, so n cavities give at most
// n(n-1) records.
void CHBXManager::LoadAACLFData()
{
    m_cache.clear();
    const CTRELVAProject* project = Project();
    CHBXModelProjectEx model;
    if (!project || !GetModel(model))
        return;
    const int n = project->GetCavityCount();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                GetAACLFData(model, *project->GetCavity(i), *project->GetCavity(j));
}

// For every cached ordered pair, all band flags are reset and the model's subsystem indices are
// refreshed. Pairs missing from the cache are skipped.
void CHBXManager::MapCavityPairs()
{
    const CTRELVAProject* project = Project();
    if (!project)
        return;
    const int n = project->GetCavityCount();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const TAG_SUBSYSTEM& a = *project->GetCavity(i);
            const TAG_SUBSYSTEM& b = *project->GetCavity(j);
            TAG_AACLFDATA* record = FindAACLFData(a, b);
            if (!record)
                continue;
            std::fill(record->modified.begin(), record->modified.end(), 0);
            record->modelA = GetModelSubsystemIndex(CavityName(a));
            record->modelB = GetModelSubsystemIndex(CavityName(b));
        }
}

// Bands outside a record's flag range are left alone.
void CHBXManager::ClearAACLFFlags(int band)
{
    for (const auto& record : m_cache)
        if (band >= 0 && band < static_cast<int>(record->modified.size()))
            record->modified[static_cast<std::size_t>(band)] = 0;
}
