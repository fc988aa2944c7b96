/*
 * Builds a reproducible synthetic vehicle project and, for each HBX project, an in-memory SEA band
 * model that the band phase can load. The constructor first runs BuildProject. It draws the
 * subsystems, faces, parts, leaks, connections and configurations, and fills one Source per HBX
 * project with band-0 values. It then runs BuildProcesses, which fills the Base case's functions
 * and derives the Base and Target SPLs by solving each Source's loss-factor matrix. A Source keeps
 * only band-0 data and a project pointer and scales them to any band on request, so its Copy
 * methods agree for the same band. SetCavityWithoutLoss edits every Source and only changes
 * matrices copied after the call.
 */
#include <algorithm>
#include "engine/calc/SyntheticModel.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <random>

#include "engine/calc/CTRELVACalcFreqModel.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/SlitTransmission.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"

namespace calc {
namespace {

// Turns a band frequency into the angular frequency that CalcSlitTransmission takes in LeakClf.
constexpr double kTwoPi = 6.28318530717959;
// A leak's CLF is this factor times its slit transmission times its width, as LeakClf computes it.
constexpr double kLeakClfPerTransmission = 0.05;

// Formats one integer into a 32-character buffer; snprintf cuts off longer results instead of
// overrunning. Example: Name("P%03d", 7) gives "P007".
std::string Name(const char* format, int i)
{
    char text[32];
    std::snprintf(text, sizeof text, format, i);
    return text;
}

// Each Uniform call builds a fresh distribution on the shared engine, so every drawn value depends
// only on the seed and on the order of calls. Reordering or adding draws changes every value drawn
// after that point.
class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine_); }

private:
    std::mt19937 engine_;
};

}  // namespace

// One HBX project's in-memory model: per band the loss-factor matrix in
// modal-energy form (Lyon & DeJong, sec. 3.5) built from reciprocal
// couplings n_i eta_ij = n_j eta_ji, so that every column sums to the
// subsystem's own dissipation.
class SyntheticModel::Source : public BandModelSource {
public:
    // A symmetric conductance between two table indices. CopyEta applies it through couple(),
    // scaled by Scale(band), so it adds nothing to any column sum.
    struct Coupling {
        int a, b;
        double conductance;  // n_a eta_ab at band 0
    };
    // One unordered cavity pair. BuildProject always stores the lower cavity index as A. The pair
    // lists the plates facing both cavities and the leaks lying on those plates.
    struct PairPart {
        int cavityA, cavityB;  // project cavity indices, A -> B
        std::vector<int> plates;
        std::vector<int> leaks;
    };

    // Row names: plates first, then cavities. A row's position equals that subsystem's hseaIndex,
    // which every lookup by hseaIndex below relies on.
    CVmSubsystemTable table;
    std::string seat;
    // Band-0 modal density and damping per table row; Density and Damping scale them to other
    // bands.
    std::vector<double> density0, damping0;
    std::vector<Coupling> couplings;
    std::vector<PairPart> pairs;
    std::vector<double> massClf0;  // per plate: mass-law CLF between its cavities
    // One entry per input-power configuration: its name and a band-0 power per table row, zero
    // outside the sources.
    std::vector<std::pair<std::string, std::vector<double>>> powers;
    // Global CLFs: (group name or "" for the top level, row, column, eta).
    struct Gclf {
        std::string group;
        int row, column;
        double eta;
    };
    std::vector<Gclf> gclfs;
    // Not owned. It points at SyntheticModel::project_, which is declared before sources_ and is
    // therefore destroyed after every Source.
    const CTRELVAProject* project = nullptr;
    // Band-0 width per leak index, filled with the same 0.002 + 0.0005*l as the Base case's width
    // function.
    std::vector<double> leakWidth0;
    // Rows below this index are plates. Density gives them a slower growth per band than cavities.
    int plateCount = 0;
    std::vector<int> withoutLoss;  // table indices whose diagonal is negated

    double Frequency(int band) const { return project->GetFrequency(band); }
    // Plates grow 2% per band and cavities 15%. Example: a cavity with density0 2.0 at band 2
    // gives 2.0 * 1.3 = 2.6.
    double Density(int i, int band) const
    {
        return density0[static_cast<std::size_t>(i)] * (i < plateCount ? 1.0 + 0.02 * band : 1.0 + 0.15 * band);
    }
    // Falls toward the band-0 value as the band rises: band 0 gives 1.3 times damping0, band 2
    // gives 1.1 times.
    double Damping(int i, int band) const { return damping0[static_cast<std::size_t>(i)] * (1.0 + 0.3 / (1.0 + band)); }
    double Scale(int band) const { return 1.0 + 0.05 * band; }
    double MassClf(int plate, int band) const
    {
        return massClf0[static_cast<std::size_t>(plate)] * Scale(band);
    }
    // Uses the leak's depth and flow resistance from the project but the width from leakWidth0, so
    // a change of the case's width function does not reach this CLF.
    double LeakClf(int leak, int band) const
    {
        const TAG_LEAK& l = *project->GetLeak(leak);
        const double w = leakWidth0[static_cast<std::size_t>(leak)];
        return kLeakClfPerTransmission * CalcSlitTransmission(kTwoPi * Frequency(band), 1.0, l.depth, w,
                                                              l.flowResistance) * w;
    }
    // The pair's CLF A -> B; B -> A follows by reciprocity.
    void PairValues(const PairPart& pair, int band, bool reverse, std::vector<double>& mass,
                    std::vector<double>& leak) const
    {
        const int rowA = project->GetCavity(pair.cavityA)->hseaIndex;
        const int rowB = project->GetCavity(pair.cavityB)->hseaIndex;
        // Reciprocity n_A eta_AB = n_B eta_BA gives eta_BA = eta_AB * n_A / n_B. Example: n_A 2,
        // n_B 4 and eta_AB 1e-4 give eta_BA 5e-5.
        const double ratio = reverse ? Density(rowA, band) / Density(rowB, band) : 1.0;
        mass.clear();
        leak.clear();
        for (int p : pair.plates) mass.push_back(MassClf(p, band) * ratio);
        for (int l : pair.leaks) leak.push_back(LeakClf(l, band) * ratio);
    }

    const CVmSubsystemTable& GetTable() const override { return table; }
    std::string GetSeatKeyName() const override { return seat; }

    // Fills a row-major n-by-n matrix. Couplings and pairs only move conductance between entries
    // and leave each column summing to zero. Only the damping term adds to a column, so column i
    // sums to Damping(i)*Density(i) before any negation.
    void CopyEta(int band, std::vector<double>& eta) const override
    {
        const int n = table.GetCount();
        eta.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
        auto at = [&](int r, int c) -> double& {
            return eta[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)];
        };
        // Example: couple(0, 1, c) adds c to (0,0) and (1,1) and -c to (0,1) and (1,0), keeping
        // the matrix symmetric and both column sums unchanged.
        auto couple = [&](int a, int b, double c) {
            at(a, b) -= c;
            at(b, a) -= c;
            at(a, a) += c;
            at(b, b) += c;
        };
        for (const Coupling& k : couplings) couple(k.a, k.b, k.conductance * Scale(band));
        std::vector<double> mass, leak;
        for (const PairPart& pair : pairs) {
            PairValues(pair, band, false, mass, leak);
            double total = 0.0;
            for (double v : mass) total += v;
            for (double v : leak) total += v;
            const int a = project->GetCavity(pair.cavityA)->hseaIndex;
            const int b = project->GetCavity(pair.cavityB)->hseaIndex;
            // The pair's summed CLF A to B times n_A is the conductance n_A eta_AB, which by
            // reciprocity also serves B to A.
            couple(a, b, total * Density(a, band));
        }
        for (int i = 0; i < n; ++i) at(i, i) += Damping(i, band) * Density(i, band);
        // Must run after the damping loop: it negates the whole diagonal entry, including the
        // coupling terms added to it.
        for (int i : withoutLoss) at(i, i) = -at(i, i);
    }

    // Values follow the table order, the same row order as CopyEta's matrix.
    void CopyModalDensity(int band, std::vector<double>& density) const override
    {
        density.clear();
        for (int i = 0; i < table.GetCount(); ++i) density.push_back(Density(i, band));
    }

    // Every power grows 10% per band, the same for all configurations and rows.
    void CopyInputPowers(int band, std::vector<InputPowerBand>& out) const override
    {
        out.clear();
        for (const auto& [name, power] : powers) {
            InputPowerBand p;
            p.name = name;
            for (double v : power) p.power.push_back(v * (1.0 + 0.1 * band));
            out.push_back(std::move(p));
        }
    }

    // Emits two records per pair, forward and reverse. The reverse record swaps the cavities and
    // takes its values from PairValues with the density ratio applied. The mass and leak values
    // follow the order of massColumns and leakColumns, which are named after the pair's plates and
    // leaks.
    void CopyCavityPairs(int band, std::vector<CavityPairBand>& out) const override
    {
        out.clear();
        for (const PairPart& pair : pairs) {
            for (int reverse = 0; reverse < 2; ++reverse) {
                CavityPairBand p;
                p.cavityA = reverse ? pair.cavityB : pair.cavityA;
                p.cavityB = reverse ? pair.cavityA : pair.cavityB;
                p.rowA = project->GetCavity(p.cavityA)->hseaIndex;
                p.rowB = project->GetCavity(p.cavityB)->hseaIndex;
                for (int plate : pair.plates) p.massColumns.Add(project->GetPlate(plate)->name);
                for (int l : pair.leaks) p.leakColumns.Add(GetLeakDisplayName(*project->GetLeak(l), project));
                p.hasLeak = !pair.leaks.empty();
                PairValues(pair, band, reverse != 0, p.mass, p.leak);
                out.push_back(std::move(p));
            }
        }
    }

    // Entries with an empty group apply to every group name. Each value is negated and multiplied
    // by the column's density, the same sign and form as the off-diagonal terms of CopyEta.
    void GetGlobalClfs(const std::string& groupName, int band, std::vector<SparseEntry>& entries) const override
    {
        entries.clear();
        for (const Gclf& g : gclfs) {
            if (!g.group.empty() && g.group != groupName) continue;
            entries.push_back({g.row, g.column, -g.eta * Scale(band) * Density(g.column, band)});
        }
    }
    // Sums every entry per column over all groups, named ones included, without the group filter
    // of GetGlobalClfs.
    void GetGlobalClfColumnSums(int band, std::vector<double>& sums) const override
    {
        sums.assign(static_cast<std::size_t>(table.GetCount()), 0.0);
        for (const Gclf& g : gclfs)
            sums[static_cast<std::size_t>(g.column)] -= g.eta * Scale(band) * Density(g.column, band);
    }
    // The HBX manager's flag: set when the case excludes the leaks.
    bool ScalesLeakClf() const override { return project->GetExcludeLeaks() != 0; }
};

// The order matters: BuildProcesses reads project_ and solves the sources_ that BuildProject
// fills.
SyntheticModel::SyntheticModel(const SyntheticSpec& spec) : spec_(spec)
{
    BuildProject();
    BuildProcesses();
}

// Defined here, where Source is a complete type, so the unique_ptr members can destroy it.
SyntheticModel::~SyntheticModel() = default;

// Non-owning pointers, valid as long as this model lives.
std::vector<const BandModelSource*> SyntheticModel::Sources() const
{
    std::vector<const BandModelSource*> out;
    for (const auto& s : sources_) out.push_back(s.get());
    return out;
}

// Removes the index before adding it back. A second call with true therefore keeps one entry; two
// entries would negate the diagonal twice and cancel out.
void SyntheticModel::SetCavityWithoutLoss(int cavity, bool without)
{
    const int index = project_->GetCavity(cavity)->hseaIndex;
    for (const auto& s : sources_) {
        auto& list = s->withoutLoss;
        list.erase(std::remove(list.begin(), list.end(), index), list.end());
        if (without) list.push_back(index);
    }
}

void SyntheticModel::BuildProject()
{
    // All project draws come from this one stream in a fixed order, so the same seed gives the
    // same layout.
    Random rnd(spec_.seed);
    project_ = std::make_unique<CTRELVAProject>(1);
    CTRELVAProject& p = *project_;
    p.SetBands(3, 100.0, 10000.0);
    p.SetAdjustMode(spec_.adjustMode);
    p.SetIncludeLeaks(spec_.includeLeaks ? 1 : 0);

    const int groupPlates = spec_.plates;
    // Index layout: group plates [0, plates), then the extra plates, then the input plates. With
    // the defaults, 24 + 4 + 2 = 30 plates, and the input plates are 28 and 29.
    const int plateCount = groupPlates + spec_.extraPlates + spec_.inputPlates;
    for (int i = 0; i < plateCount; ++i) {
        TAG_SUBSYSTEM plate;
        plate.name = Name("P%03d", i);
        plate.hseaIndex = i;
        plate.area = rnd.Uniform(0.2, 1.5);
        plate.size = plate.area * 8.0;
        plate.inputFlag = i >= groupPlates + spec_.extraPlates ? 1 : 0;
        p.AddSubsystem(SUBSYSTEM_PLATE, plate);
    }
    for (int c = 0; c < spec_.cavities; ++c) {
        TAG_SUBSYSTEM cavity;
        // Each cavity with c % 3 == 2 gets the "-C" name form. Example: c = 2 gives "K02-C", c = 3
        // gives "C03".
        cavity.name = c % 3 == 2 ? Name("K%02d-C", c) : Name("C%02d", c);
        // Cavity rows follow the plates, so cavity c sits in row plateCount + c.
        cavity.hseaIndex = plateCount + c;
        cavity.size = rnd.Uniform(1.0, 5.0);
        cavity.area = rnd.Uniform(6.0, 15.0);
        p.AddSubsystem(SUBSYSTEM_CAVITY, cavity);
    }
    // Parts groups: plates in turn; each group between a front and a back
    // cavity; the last plate of every third group faces its front cavity only.
    for (int g = 0; g < spec_.groups; ++g) {
        TAG_PARTSGROUP group;
        group.calcFlag = 1;
        group.id = Name("%d", 100 + g);
        group.name = Name("Part%02d", g);
        const int front = g % spec_.cavities;
        // The offset 1 + (g*7+3) % (cavities-1) lies in [1, cavities-1], so back never equals
        // front. This needs at least two cavities, since % (cavities-1) divides by zero for one.
        // Example: cavities 6, g 0 gives front 0 and back (0 + 1 + 3) % 6 = 4.
        const int back = (front + 1 + (g * 7 + 3) % (spec_.cavities - 1)) % spec_.cavities;
        group.frontCavities.push_back(front);
        group.backCavities.push_back(back);
        for (int k = 0; k < spec_.platesPerGroup; ++k) {
            // Plates wrap modulo groupPlates, so groups can share plates once
            // groups*platesPerGroup exceeds groupPlates.
            const int plate = (g * spec_.platesPerGroup + k) % groupPlates;
            group.plates.push_back(plate);
            TAG_CAVITYFACE face;
            face.plate = plate;
            face.cavity = front;
            // In every third group the last plate faces the front cavity only; cavity2 -1 marks a
            // one-sided face.
            face.cavity2 = (g % 3 == 2 && k == spec_.platesPerGroup - 1) ? -1 : back;
            // Only the first face per plate is kept. A later group that reuses the plate adds it
            // to its plate list but not a face.
            if (!p.FindCavityFace(plate)) p.AddCavityFace(face);
        }
        p.AddPart(group);
    }
    // Leaks on plates that face two cavities.
    int placed = 0;
    // Looks at every second group plate and skips one-sided or faceless plates, so fewer than
    // spec_.leaks leaks can be placed.
    for (int plate = 0; plate < groupPlates && placed < spec_.leaks; plate += 2) {
        const TAG_CAVITYFACE* face = p.FindCavityFace(plate);
        if (!face || face->cavity2 < 0) continue;
        TAG_LEAK leak;
        leak.name = Name("L%d", placed);
        leak.plate = plate;
        leak.length = 0.5;
        leak.depth = 0.02;
        leak.flowResistance = 0.0;
        p.AddLeak(leak);
        ++placed;
    }
    // Structure-borne inputs connect to the plates of every few groups.
    p.m_PlateConnections.assign(static_cast<std::size_t>(plateCount),
                                std::vector<std::uint8_t>(static_cast<std::size_t>(plateCount), 0));
    for (int k = 0; k < spec_.inputPlates; ++k) {
        const int input = groupPlates + spec_.extraPlates + k;
        for (int g = k; g < spec_.groups; g += spec_.inputPlates)
            for (int plate : p.GetPart(g)->plates) p.m_PlateConnections[static_cast<std::size_t>(plate)][static_cast<std::size_t>(input)] = 1;
    }
    std::vector<int> targets;
    // Targets are the first min(targets, cavities) cavities, which the source list below skips.
    for (int t = 0; t < spec_.targets && t < spec_.cavities; ++t) targets.push_back(t);
    p.SetTargetCavities(targets);

    // HBX projects and input-power configurations.
    for (int m = 0; m < spec_.projects; ++m) {
        CHBXProject* hp = p.GetHbxProjectGroup()->AddProject(Name("Vehicle%d.hbx", m));
        hp->SetSeatLocationNumber(m % 5);
    }
    const int bands = p.GetBandCount();
    for (int k = 0; k < spec_.inputPowers; ++k) {
        // A band's weight is 1 only inside [firstBand, firstBand+bandCount) and 0 elsewhere.
        // Config k weighs 1 + 0.5k.
        CIPConfig* config = p.GetIPConfigGroup()->FindOrAddConfig(Name("IP%d", k), bands);
        config->SetWeight(1.0 + 0.5 * k);
        for (int b = 0; b < bands; ++b)
            config->SetBandWeight(b, b >= spec_.firstBand && b < spec_.firstBand + spec_.bandCount ? 1.0 : 0.0);
        for (int m = 0; m < spec_.projects; ++m) config->AddProject(m, 1.0 + 0.25 * m);
    }

    // The models.
    const int n = plateCount + spec_.cavities;
    for (int m = 0; m < spec_.projects; ++m) {
        // Each model gets its own stream, mixed from the seed and m, so models differ from one
        // another while staying reproducible. The project layout they describe is shared.
        Random r(spec_.seed * 7919u + static_cast<unsigned>(m) * 104729u + 17u);
        auto s = std::make_unique<Source>();
        s->project = project_.get();
        s->plateCount = plateCount;
        s->seat = GetSeatLocationKeyName(*p.GetHbxProjectGroup()->GetProject(m));
        // The names must follow hseaIndex order, because every lookup into this table goes by
        // hseaIndex.
        for (int i = 0; i < plateCount; ++i) s->table.Add(p.GetPlate(i)->name + "-F");
        for (int c = 0; c < spec_.cavities; ++c) s->table.Add(p.GetCavity(c)->name + "-");
        for (int i = 0; i < n; ++i) {
            const bool plate = i < plateCount;
            s->density0.push_back(plate ? r.Uniform(0.05, 0.5) : r.Uniform(0.5, 5.0));
            s->damping0.push_back(plate ? r.Uniform(0.005, 0.02) : r.Uniform(0.01, 0.05));
        }
        auto nd = [&](int i) { return s->density0[static_cast<std::size_t>(i)]; };
        // Chains neighbouring plates across all plates, input and extra plates included. The
        // conductance is scaled by the smaller of the two densities.
        for (int i = 0; i + 1 < plateCount; ++i)
            s->couplings.push_back({i, i + 1, r.Uniform(0.001, 0.004) * std::min(nd(i), nd(i + 1))});
        for (int k = 0; k < spec_.inputPlates; ++k) {
            const int input = groupPlates + spec_.extraPlates + k;
            for (int plate = 0; plate < groupPlates; ++plate)
                if (p.m_PlateConnections[static_cast<std::size_t>(plate)][static_cast<std::size_t>(input)])
                    s->couplings.push_back({input, plate, r.Uniform(0.002, 0.006) * std::min(nd(input), nd(plate))});
        }
        s->massClf0.assign(static_cast<std::size_t>(plateCount), 0.0);
        // Each face couples its plate to each cavity it faces. massClf0 is set only for plates
        // with a face and stays 0 for the others.
        for (int f = 0; f < p.GetCavityFaceCount(); ++f) {
            const TAG_CAVITYFACE& face = *p.GetCavityFace(f);
            for (int c : {face.cavity, face.cavity2}) {
                if (c < 0) continue;
                s->couplings.push_back({face.plate, p.GetCavity(c)->hseaIndex, r.Uniform(0.005, 0.02) * nd(face.plate)});
            }
            s->massClf0[static_cast<std::size_t>(face.plate)] = r.Uniform(2e-5, 2e-4) * p.GetPlate(face.plate)->area;
            if (face.cavity2 < 0) continue;
            // One pair record per unordered cavity pair.
            const int a = std::min(face.cavity, face.cavity2), b = std::max(face.cavity, face.cavity2);
            Source::PairPart* pair = nullptr;
            for (Source::PairPart& existing : s->pairs)
                if (existing.cavityA == a && existing.cavityB == b) pair = &existing;
            if (!pair) {
                s->pairs.push_back({a, b, {}, {}});
                pair = &s->pairs.back();
            }
            pair->plates.push_back(face.plate);
            // Leaks join the pair through their plate, so a pair's leaks are exactly those on its
            // plates.
            for (int l = 0; l < p.GetLeakCount(); ++l)
                if (p.GetLeak(l)->plate == face.plate) pair->leaks.push_back(l);
        }
        for (int l = 0; l < p.GetLeakCount(); ++l) s->leakWidth0.push_back(0.002 + 0.0005 * l);

        // Sources: the input plates, then cavities from the last, then extra plates.
        std::vector<int> sources;
        // All input plates are always included, even beyond spec_.sources. Non-target cavities
        // from the last downward and then extra plates fill the rest. Example with the defaults:
        // rows 28 and 29, then cavities 5, 4 and 3 (rows 35, 34 and 33), making 5.
        for (int k = 0; k < spec_.inputPlates; ++k) sources.push_back(groupPlates + spec_.extraPlates + k);
        for (int c = spec_.cavities - 1; c >= spec_.targets && static_cast<int>(sources.size()) < spec_.sources; --c)
            sources.push_back(plateCount + c);
        for (int e = 0; e < spec_.extraPlates && static_cast<int>(sources.size()) < spec_.sources; ++e)
            sources.push_back(groupPlates + e);
        for (int k = 0; k < spec_.inputPowers; ++k) {
            std::vector<double> power(static_cast<std::size_t>(n), 0.0);
            // Every configuration drives the same sources; config k draws powers scaled by 1 + k.
            for (int src : sources) power[static_cast<std::size_t>(src)] = r.Uniform(0.5e-3, 2e-3) * (1.0 + k);
            s->powers.emplace_back(Name("IP%d", k), std::move(power));
        }
        // Global CLFs: one top-level coupling, and per input plate a few
        // couplings to the plates it is connected to.
        s->gclfs.push_back({"", 1, 0, 1e-4});
        for (int k = 0; k < spec_.inputPlates; ++k) {
            const int input = groupPlates + spec_.extraPlates + k;
            for (int plate = 0; plate < groupPlates; ++plate)
                if (p.m_PlateConnections[static_cast<std::size_t>(plate)][static_cast<std::size_t>(input)])
                    s->gclfs.push_back({p.GetPlate(input)->name, plate, input, r.Uniform(2e-4, 8e-4)});
        }
        // Named groups of the first few cavity sources: couplings between the
        // source and three plates, over three columns.
        int grouped = 0;
        // Only cavity sources count toward groupedSources. For j = 0 and 1 the source is the row;
        // for j = 2 it is the column, giving three columns per group.
        for (int src : sources) {
            if (grouped >= spec_.groupedSources) break;
            if (src < plateCount) continue;
            const std::string name = p.GetCavity(src - plateCount)->name;
            for (int j = 0; j < 3; ++j) {
                const int plate = (grouped * 5 + j * 7) % groupPlates;
                s->gclfs.push_back({name, j == 2 ? plate : src, j == 2 ? src : plate, r.Uniform(1e-4, 4e-4)});
            }
            ++grouped;
        }
        sources_.push_back(std::move(s));
    }
}

void SyntheticModel::BuildProcesses()
{
    // A stream separate from BuildProject's, so the case values do not depend on how many draws
    // the project took.
    Random rnd(spec_.seed * 31u + 5u);
    CTRELVAProject& p = *project_;
    const int bands = p.GetBandCount();
    CProcess* base = p.GetProcess(PROC_BASE);
    CProcess* target = p.GetProcess(PROC_TARGET);
    // Sets each band's abscissa to the project frequency of that band.
    auto frequencies = [&](CVmFuncElement* f) {
        for (int b = 0; b < bands; ++b) f->SetDataIndex(b, p.GetFrequency(b));
    };

    CVmUnfixVecFunc* tl = base->FindOrCreateTL(p.m_PartsGroups, bands);
    CVmUnfixVecFunc* alpha = base->FindOrCreateAlpha(p.GetSubsystemList(SUBSYSTEM_CAVITY), bands);
    CVmUnfixVecFunc* width = base->FindOrCreateLeakWidth(p.m_Leaks, bands);
    CVmUnfixVecFunc* idlf = base->FindOrCreatePlateIDLF(p.GetSubsystemList(SUBSYSTEM_PLATE), bands);
    CVmUnfixVecFunc* tdlf = base->FindOrCreatePlateTDLF(p.GetSubsystemList(SUBSYSTEM_PLATE), bands);
    for (CVmFuncElement* f : {static_cast<CVmFuncElement*>(tl), static_cast<CVmFuncElement*>(alpha),
                              static_cast<CVmFuncElement*>(width), static_cast<CVmFuncElement*>(idlf),
                              static_cast<CVmFuncElement*>(tdlf)})
        frequencies(f);
    for (int b = 0; b < bands; ++b) {
        for (int g = 0; g < p.GetPartCount(); ++g) tl->DataValue(b, g) = rnd.Uniform(25.0, 35.0);
        for (int c = 0; c < p.GetCavityCount(); ++c) alpha->DataValue(b, c) = rnd.Uniform(0.1, 0.4);
        // Matches leakWidth0, so the case and the models start from the same widths.
        for (int l = 0; l < p.GetLeakCount(); ++l) width->DataValue(b, l) = 0.002 + 0.0005 * l;
        for (int q = 0; q < p.GetPlateCount(); ++q) {
            idlf->DataValue(b, q) = rnd.Uniform(0.01, 0.03);
            // TDLF is always 1.5 times the IDLF drawn for the same plate and band.
            tdlf->DataValue(b, q) = idlf->DataValue(b, q) * 1.5;
        }
    }
    // An AC function exists only for cavities that some face plate faces; its rows are those
    // plates.
    for (int c = 0; c < p.GetCavityCount(); ++c) {
        CVmSubsystemTable rows;
        p.GetCavityFacePlates(c, rows);
        if (rows.GetCount() == 0) continue;
        CVmUnfixVecFunc* ac = base->FindOrCreateAC(p.GetCavity(c)->name, rows, bands);
        frequencies(ac);
        for (int b = 0; b < bands; ++b)
            for (int row = 0; row < rows.GetCount(); ++row) ac->DataValue(b, row) = rnd.Uniform(0.05, 0.3);
    }
    // Each input plate gets a GCLF function whose row for a plate is 1e-3 when that plate is
    // connected to the input, otherwise 0.
    for (int q = 0; q < p.GetPlateCount(); ++q) {
        if (!p.GetPlate(q)->inputFlag) continue;
        CVmUnfixVecFunc* gclf =
            base->FindOrCreateSipPlateGCLF(p.GetPlate(q)->name, p.GetSubsystemList(SUBSYSTEM_PLATE), bands);
        frequencies(gclf);
        for (int b = 0; b < bands; ++b)
            for (int r = 0; r < p.GetPlateCount(); ++r)
                gclf->DataValue(b, r) = p.m_PlateConnections[static_cast<std::size_t>(r)][static_cast<std::size_t>(q)] ? 1e-3 : 0.0;
    }
    // A TL upper limit on the first part, a little above its TL.
    if (p.GetPartCount() > 0) {
        // Row 0 of this limit is the first part's TL plus 5 dB in every band.
        CVmUnfixVecFunc* upper = p.GetPartsTlLimits(1);
        for (int b = 0; b < bands; ++b) upper->DataValue(b, 0) = tl->DataValue(b, 0) + 5.0;
    }

    // SPL of Base and Target from the models; the Target lies below.
    std::vector<int> targets;
    p.GetTargetCavities(targets);
    // Creates one SPL per case, model seat, configuration and target cavity, all preset to -307.
    // Inactive bands are skipped below and keep that value, which the Target offset loop leaves
    // alone.
    for (auto* process : {base, target})
        for (std::size_t m = 0; m < sources_.size(); ++m)
            for (int k = 0; k < spec_.inputPowers; ++k)
                for (int c : targets) {
                    CVmFunc* spl = process->FindOrCreateSPL(Name("IP%d", k), sources_[m]->seat, p.GetCavity(c)->name, bands);
                    frequencies(spl);
                    spl->SetAllValues(-307.0);
                }
    // One factorisation per model and band: the SPL without the global CLFs
    // (a stand-in level for the Base and the Target, not a solve the
    // optimiser repeats), from the transposed system's rows at the targets.
    for (int b = 0; b < bands; ++b) {
        if (!p.IsBandActive(b)) continue;
        for (const auto& s : sources_) {
            std::vector<double> eta, density;
            s->CopyEta(b, eta);
            s->CopyModalDensity(b, density);
            std::vector<InputPowerBand> powers;
            s->CopyInputPowers(b, powers);
            const int n = s->table.GetCount();
            const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> m(eta.data(), n, n);
            const Eigen::PartialPivLU<Eigen::MatrixXd> lu(m.transpose());
            for (int c : targets) {
                const int row = p.GetCavity(c)->hseaIndex;
                Eigen::VectorXd unit = Eigen::VectorXd::Zero(n);
                unit(row) = 1.0;
                const Eigen::VectorXd y = lu.solve(unit);  // row `row` of the inverse
                for (const InputPowerBand& power : powers) {
                    double energy = 0.0;
                    for (int i = 0; i < n; ++i) energy += y(i) * power.power[static_cast<std::size_t>(i)];
                    const double x = density[static_cast<std::size_t>(row)] * kRhoC2OverP02 * energy / p.GetCavity(c)->size;
                    // A non-positive energy, as a cavity without loss can give, becomes
                    // kNoEnergySpl instead of a logarithm. Base and Target get the same level
                    // here.
                    const double level = x > 0.0 ? 10.0 * std::log10(x) : kNoEnergySpl;
                    for (auto* process : {base, target})
                        process->FindSPL(power.name, s->seat, p.GetCavity(c)->name)->DataValue(b) = level;
                }
            }
        }
    }
    // Lowers every set Target SPL by the offset plus 0, 0.7 or 1.4 dB. Example: offset 4, band 1,
    // index 0 subtracts 4.7 dB. The index follows the order FindResultsOfType returns.
    CMElementList spls;
    target->FindResultsOfType(RT_SPL, spls);
    int index = 0;
    for (CMElement* e : spls) {
        auto* f = static_cast<CVmFunc*>(e);
        for (int b = 0; b < bands; ++b)
            if (f->DataValue(b) > -307.0) f->DataValue(b) -= spec_.targetOffsetDb + 0.7 * ((b + index) % 3);
        ++index;
    }

    // Weights that differ from item to item, so that costs are well apart.
    base->CreateWeights();
    for (int g = 0; g < p.GetPartCount(); ++g) {
        p.SetPartsWeight(g, rnd.Uniform(0.5, 1.5));
        p.SetPanelWeight(g, rnd.Uniform(0.5, 1.5));
        for (int c = 0; c < p.GetCavityCount(); ++c) p.SetPartCavityWeight(g, c, rnd.Uniform(0.5, 1.5));
        for (int l = 0; l < p.GetLeakCount(); ++l) p.SetPartLeakWeight(g, l, rnd.Uniform(0.5, 1.5));
        for (int q = 0; q < p.GetPlateCount(); ++q) p.SetPartPlateWeight(g, q, rnd.Uniform(0.5, 1.5));
    }
    for (int q = 0; q < p.GetPlateCount(); ++q) p.SetPlateWeight(q, rnd.Uniform(0.5, 1.5));
    // Target cavity c weighs 1 + 0.25c, for every cavity and not only the targets.
    for (int c = 0; c < p.GetCavityCount(); ++c) p.SetTargetCavityWeight(c, 1.0 + 0.25 * c);

    // The new child of Base becomes the project's current process and is what Process() returns.
    process_ = base->CreateChildProcess(ET_PROCESS_AUTO, spec_.adjustMode);
    p.SetCurrentProcessId(static_cast<unsigned>(process_->GetNumber()));
}

}  // namespace calc
