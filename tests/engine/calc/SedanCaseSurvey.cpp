// A survey of automatic cases on the sample vehicle with the program's own
// iteration settings (MAX_ITN 40, DIFF_TL 3.0, DIFF_AC 1.0, DIFF_COMP 0.01,
// MIN_ITN 1), every band: which cases are refused, how far the band models'
// final state lies from the delivered levels, and how far above its Target
// each case ends. It compares the optimiser of one build with another's on
// the same cases (docs/engine.md, "Measured over the sample's cases"); it is
// far too long for CI and runs only with TRELVA_MEASURE_PREDICTION=1, one
// line "SURVEY ..." per case (and "SURVEY-BANDS" with the excess of every
// band, and its weighted squared error after a slash, a star when the band
// made a move with a cut step, when
// TRELVA_SURVEY_BANDS=1). TRELVA_SURVEY_FILTER=<text> runs only the
// cases whose name holds the text; TRELVA_SURVEY_LOGS=<frequencies> prints
// the band log of the bands named (e.g. "100,125"); TRELVA_SURVEY_SEEDS=
// <first>-<last> gives the random subsets' seeds (e.g. "21-40");
// TRELVA_SURVEY_DIFF_TL=<dB> gives every case that DIFF_TL;
// TRELVA_SURVEY_MAX_ITN=<n> gives every case that MAX_ITN;
// TRELVA_SURVEY_ONLY_BAND=<Hz> gives the other bands no weight;
// TRELVA_SURVEY_SAVE and TRELVA_SURVEY_FROM keep each case's first
// generation and run the later ones from it (another build's, perhaps).
// A run from kept cases selects the same parts and weights (kept in the
// project file) and sets each generation's Target anew.
//
// Each line also counts the band end states (band and seat model) of the
// delivered models whose solve matrix of some source with input power has a
// column summing to zero or below (a subsystem that creates energy), with
// the lowest sum over diagonal met ("nondiss"), read from the working copies
// with the modeller's own network, so that every build is measured alike, and
// how many entries the edge capped in the run ("edge", -1 in a build without
// the edge).
//
// The file only uses what every build compared has, so that it can be
// compiled unchanged into an older build's test program.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SedanCalcFixture.h"
#include "engine/calc/CFormat.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/HbxModelServers.h"
#include "engine/calc/PushThresholds.h"
#include "engine/hbx/EtaEdits.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"

namespace projecttest {
namespace {

// The program's own iteration settings, the program's save.
class SurveyServices : public calc::CalcServices {
public:
    explicit SurveyServices(FakeAppServices& app) : app_(app) {}
    std::optional<std::uint32_t> ReadSettingDword(const std::string& name) override
    {
        if (name == "MAX_ITN") return maxItn;
        if (name == "MIN_ITN") return 1u;
        return std::nullopt;
    }
    std::optional<std::string> ReadSettingString(const std::string& name) override
    {
        if (name == "DIFF_TL") return diffTl;
        if (name == "DIFF_AC") return std::string("1.0");
        if (name == "DIFF_COMP") return std::string("0.01");
        return std::nullopt;
    }
    void Sleep(std::chrono::milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int SaveMainDocument() override
    {
        model::SaveProjectFile(app_.documentPath, *app_.mainProject);
        return 1;
    }
    std::vector<std::string> messages;
    std::string diffTl = "3.0";
    std::uint32_t maxItn = 40;

private:
    FakeAppServices& app_;
};

// What a case selects, changes and aims at. Each generation is a case of the
// one before (the first of Base) with the Target moved by `step` dB more.
struct SurveyCase {
    std::string name;
    // Whether the k-th shown parts group (name given) is selected.
    std::function<bool(int k, const std::string& name)> pick;
    bool includeLeaks = false;
    int generations = 1;
    // The Target against Base at a band of frequency f in generation g (0 first).
    std::function<double(double f, int g)> target;
    // Further changes of the project before the first case (weights, limits).
    std::function<void(CTRELVAProject&, CProcess& base)> prepare;
    // The TL step of the first pass (the program's 3.0 unless given).
    std::string diffTl = "3.0";
    // The iteration limit (the program's 40 unless given) and the adjust
    // mode (-1: the project's).
    std::uint32_t maxItn = 40;
    int adjustMode = -1;
};

class SedanCaseSurvey : public SedanCalcTest {
protected:
    void Select(const SurveyCase& c)
    {
        int shown = 0;
        for (int g = 0; g < project->GetPartCount(); ++g) {
            TAG_PARTSGROUP& part = *project->GetPart(g);
            part.calcFlag = 0;
            if (part.commonIndex != -1) continue;
            part.calcFlag = c.pick(shown++, part.name) ? 1 : 0;
        }
    }

    struct Outcome {
        bool ok = false;
        double difference = 0.0;   // largest |prediction - delivery|, dB
        std::string differenceAt;
        double meanExcess = 0.0;   // mean over the optimised bands of the largest excess over Target
        double meanError = 0.0;    // mean over the optimised bands of the weighted squared error
        int bands = 0, steps = 0, noEnergyLevels = 0;
        double seconds = 0.0;
        std::string messages;
        std::string bandExcess;
        EdgeCount edge;
        long edgeActions = -1;  // entries the edge capped in the run (-1: a build without the count)
    };

    Outcome Run(CProcess& from, CProcess*& made)
    {
        Outcome out;
        CProcess* process = from.CreateChildProcess(ET_PROCESS_AUTO, project->GetAdjustMode());
        for (int g = 0; g < project->GetPartCount(); ++g)
            if (project->GetPart(g)->calcFlag) process->GetSelectedParts().push_back(g);
        PredictionServers servers;
        std::vector<int> optimised;
        std::map<int, bool> cut;  // bands that made a move with a cut step
        calcServices.messages.clear();
#ifdef HBX_EDGE_COUNTED
        const long edgeBefore = hbx::EdgeActions();
#endif
        const auto start = std::chrono::steady_clock::now();
        {
            CTRELVACalc engine(project.get());
            engine.SetServices(&calcServices);
            engine.SetModelServers(&servers);
            out.ok = engine.Execute(process) == 1;
            for (std::size_t i = 0; i < engine.bands.size(); ++i) {
                const auto& band = engine.bands[i];
                optimised.push_back(band->band);
                cut[band->band] = band->cutMoves > 0;
                out.steps += static_cast<int>(band->log.size());
                if (const char* logs = std::getenv("TRELVA_SURVEY_LOGS"); logs && std::strstr(logs, calc::CFormat("%g", band->frequency).c_str()))
                    std::printf("SURVEY-LOG %g Hz\n%s", band->frequency, engine.FormatBandLog(static_cast<int>(i)).c_str());
            }
        }
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#ifdef HBX_EDGE_COUNTED
        out.edgeActions = hbx::EdgeActions() - edgeBefore;
#endif
        for (const std::string& m : calcServices.messages) out.messages += (out.messages.empty() ? "" : " | ") + m;
        made = process;
        if (!out.ok) return out;
        process->SetCalculated(1);
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        const CProcess* target = project->GetProcess(PROC_TARGET);
        std::map<int, double> excess;
        for (const auto& [ip, seat] : Splits())
            for (int j = 0; j < targets.GetCount(); ++j) {
                const CVmFunc* spl = process->FindSPL(ip, seat, targets.At(j));
                const CVmFunc* aim = target->FindSPL(ip, seat, targets.At(j));
                if (!spl || !aim) continue;
                const auto cells = servers.prediction.find(spl->GetName());
                for (int b = 0; b < project->GetBandCount(); ++b) {
                    const double level = spl->DataValue(b);
                    if (level >= 300.0) ++out.noEnergyLevels;
                    if (cells != servers.prediction.end()) {
                        const double d = std::abs(cells->second.at(static_cast<std::size_t>(b)) - level);
                        if (d > out.difference)
                            out.differenceAt = calc::CFormat("%g Hz ", project->GetFrequency(b)) + ip + " " + seat;
                        out.difference = std::max(out.difference, d);
                    }
                    const double over = level - aim->DataValue(b);
                    const auto it = excess.find(b);
                    excess[b] = it == excess.end() ? over : std::max(it->second, over);
                }
            }
        std::map<int, double> error;
        for (int b : optimised) {
            out.meanExcess += excess[b];
            // The optimiser's own measure of the delivered levels: the
            // weighted squared error against the case's own target copy.
            if (CProcess* own = process->GetOwnTarget()) error[b] = Error(b, *own, *process);
            out.meanError += error[b];
        }
        if (!optimised.empty()) out.meanError /= static_cast<double>(optimised.size());
        if (std::getenv("TRELVA_SURVEY_BANDS"))
            for (int b : optimised)
                out.bandExcess += calc::CFormat(" %g:%+.3f/%.4g%s", project->GetFrequency(b), excess[b], error[b],
                                                cut[b] ? "*" : "");
        out.bands = static_cast<int>(optimised.size());
        if (out.bands > 0) out.meanExcess /= out.bands;
        out.edge = CountNonDissipating(*process);
        return out;
    }

    // TRELVA_SURVEY_SAVE=<folder>: the project and its working copies are
    // kept after the first generation, in <folder>/<case number>;
    // TRELVA_SURVEY_FROM=<folder>: the first generation is the one kept
    // there (calculated by another build, perhaps), and only the later
    // generations run, from it.
    static std::string Kept(const char* variable, int number)
    {
        const char* folder = std::getenv(variable);
        return folder && *folder ? std::string(folder) + "/" + std::to_string(number) : std::string();
    }
    static constexpr const char* kKeptFiles[] = {"Sedan.trv", "[TRELVA]SedanFront.hbx", "[TRELVA]SedanRear.hbx"};

    void Survey(const SurveyCase& c, int number = -1)
    {
        // TRELVA_SURVEY_THRESHOLDS_OFF=1: every change pushed and modelled,
        // however small (the push thresholds' share of a result).
        calc::SetPushThresholds(!std::getenv("TRELVA_SURVEY_THRESHOLDS_OFF"));
        project->SetIncludeLeaks(c.includeLeaks ? 1 : 0);
        calcServices.diffTl = c.diffTl;
        if (const char* diffTl = std::getenv("TRELVA_SURVEY_DIFF_TL")) calcServices.diffTl = diffTl;
        calcServices.maxItn = c.maxItn;
        if (const char* maxItn = std::getenv("TRELVA_SURVEY_MAX_ITN"))
            calcServices.maxItn = static_cast<std::uint32_t>(std::strtoul(maxItn, nullptr, 10));
        if (c.adjustMode >= 0) project->SetAdjustMode(c.adjustMode);
        Select(c);
        if (c.prepare) c.prepare(*project, *base);
        // TRELVA_SURVEY_ONLY_BAND=<Hz>: the other bands weigh nothing.
        if (const char* only = std::getenv("TRELVA_SURVEY_ONLY_BAND"))
            for (int i = 0; i < project->GetIPConfigGroup()->GetConfigCount(); ++i)
                for (int b = 0; b < project->GetBandCount(); ++b)
                    if (std::abs(project->GetFrequency(b) - std::atof(only)) > 1.0)
                        project->GetIPConfigGroup()->GetConfig(i)->SetBandWeight(b, 0.0);
        CProcess* from = base;
        int first = 0;
        if (const std::string kept = Kept("TRELVA_SURVEY_FROM", number); !kept.empty()) {
            if (c.generations < 2 || !fs::exists(kept + "/Sedan.trv")) return;
            for (const char* name : kKeptFiles)
                fs::copy_file(kept + "/" + name, TempPath(name), fs::copy_options::overwrite_existing);
            project = model::LoadProjectFile(TempPath("Sedan.trv")).project;
            services.mainProject = project.get();
            base = project->GetProcess(PROC_BASE);
            from = dynamic_cast<CProcess*>(base->GetChild(base->GetChildCount() - 1));
            if (!from || !from->IsCalculated()) return;
            first = 1;
        }
        for (int g = first; g < c.generations; ++g) {
            SetTarget([&c, g](double f) { return c.target(f, g); });
            CProcess* made = nullptr;
            const Outcome o = Run(*from, made);
            std::printf("SURVEY %-40s gen %d %-7s diff %.3g excess %+.3f bands %d steps %d nolevel %d time %.1f s err %.4g "
                        "nondiss %d/%d lowest %.3g edge %ld %s%s%s\n",
                        c.name.c_str(), g + 1, o.ok ? "ok" : "REFUSED", o.difference, o.meanExcess, o.bands, o.steps,
                        o.noEnergyLevels, o.seconds, o.meanError, o.edge.nonDissipating, o.edge.states, o.edge.lowest, o.edgeActions,
                        o.edge.where.c_str(), o.messages.empty() ? "" : " msg ", o.messages.substr(0, 300).c_str());
            if (!o.bandExcess.empty()) std::printf("SURVEY-BANDS%s\n", o.bandExcess.c_str());
            if (!o.edge.bands.empty()) std::printf("SURVEY-NONDISS%s\n", o.edge.bands.c_str());
            if (o.difference > 1e-6) std::printf("SURVEY-DIFF %.3g dB at %s\n", o.difference, o.differenceAt.c_str());
            std::fflush(stdout);
            if (!o.ok) break;
            from = made;
            if (const std::string kept = Kept("TRELVA_SURVEY_SAVE", number); g == 0 && !kept.empty()) {
                fs::create_directories(kept);
                model::SaveProjectFile(TempPath("Sedan.trv"), *project);  // the case marked calculated
                for (const char* name : kKeptFiles)
                    fs::copy_file(TempPath(name), kept + "/" + name, fs::copy_options::overwrite_existing);
            }
        }
    }

    SurveyServices calcServices{services};
};

bool Nth(int k, int every, int offset) { return k % every == offset; }

// The sample's selections.
struct Pick {
    const char* name;
    std::function<bool(int, const std::string&)> pick;
};

std::vector<Pick> Picks()
{
    return {
        {"other1", [](int k, const std::string&) { return Nth(k, 2, 0); }},
        {"other2", [](int k, const std::string&) { return Nth(k, 2, 1); }},
        {"third1", [](int k, const std::string&) { return Nth(k, 3, 0); }},
        {"third2", [](int k, const std::string&) { return Nth(k, 3, 1); }},
        {"third3", [](int k, const std::string&) { return Nth(k, 3, 2); }},
    };
}

// A random subset of the shown groups (about half), seeded.
std::function<bool(int, const std::string&)> RandomPick(unsigned seed)
{
    auto chosen = std::make_shared<std::map<int, bool>>();
    return [seed, chosen](int k, const std::string&) {
        if (chosen->empty()) {
            std::mt19937 random(seed);
            for (int i = 0; i < 200; ++i) (*chosen)[i] = random() % 2 == 0;
        }
        return (*chosen)[k];
    };
}

bool BarePanel(const std::string& name)
{
    return name == "Door Glass" || name == "Windshield" || name == "Backlight";
}

std::vector<SurveyCase> Cases()
{
    std::vector<SurveyCase> cases;
    const auto minus3Chain = [](double, int g) { return -3.0 - g; };
    // Every other / every third group from each offset, leaks in and out,
    // Target 3 dB below Base and each child's 1 dB lower (the last round's classes).
    for (const Pick& p : Picks())
        for (bool leaks : {false, true})
            cases.push_back({std::string(p.name) + (leaks ? " in" : " out") + " -3 chain", p.pick, leaks, 3,
                             minus3Chain, {}});
    // Targets from Base - 20 to Base + 10 dB.
    for (double t : {-20.0, -10.0, -6.0, -1.0, 0.0, 1.0, 3.0, 6.0, 10.0})
        for (int p : {0, 2})
            cases.push_back({std::string(Picks()[static_cast<std::size_t>(p)].name) + " out " +
                                 std::to_string(static_cast<int>(t)) + " flat",
                             Picks()[static_cast<std::size_t>(p)].pick, false, 1,
                             [t](double, int) { return t; }, {}});
    // The examples reported refused or stopped, and Targets above Base in some bands only.
    cases.push_back({"other1 out +3 (reported)", Picks()[0].pick, false, 1, [](double, int) { return 3.0; }, {}});
    cases.push_back({"third2 out +3 (reported)", Picks()[3].pick, false, 1, [](double, int) { return 3.0; }, {}});
    cases.push_back({"other1 out -3@100-160 +3 else (reported)", Picks()[0].pick, false, 1,
                     [](double f, int) { return f >= 99.0 && f <= 161.0 ? -3.0 : 3.0; }, {}});
    cases.push_back({"other1 in -3@100-160 +3 else", Picks()[0].pick, true, 1,
                     [](double f, int) { return f >= 99.0 && f <= 161.0 ? -3.0 : 3.0; }, {}});
    cases.push_back({"other2 out +3 above 1k, -3 below", Picks()[1].pick, false, 2,
                     [](double f, int g) { return f > 1001.0 ? 3.0 + g : -3.0 - g; }, {}});
    cases.push_back({"third1 in +3 every other band", Picks()[2].pick, true, 1,
                     [](double f, int) { return std::fmod(std::round(10.0 * std::log10(f)), 2.0) == 0.0 ? 3.0 : -3.0; },
                     {}});
    cases.push_back({"third3 out -3 then child +2", Picks()[4].pick, false, 3,
                     [](double, int g) { return g == 0 ? -3.0 : -3.0 + 2.0 * g; }, {}});
    cases.push_back({"other1 out +3 then child +2", Picks()[0].pick, false, 2,
                     [](double, int g) { return 3.0 + 2.0 * g; }, {}});
    cases.push_back({"other2 in -6 then child raised +6", Picks()[1].pick, true, 2,
                     [](double, int g) { return g == 0 ? -6.0 : 0.0; }, {}});
    // The bare panels (the two door glasses, windshield, backlight).
    cases.push_back({"bare panels out -3", [](int, const std::string& n) { return BarePanel(n); }, false, 1,
                     [](double, int) { return -3.0; }, {}});
    cases.push_back({"bare panels in -3 chain", [](int, const std::string& n) { return BarePanel(n); }, true, 2,
                     minus3Chain, {}});
    cases.push_back({"front trims out -3 chain",
                     [](int, const std::string& n) {
                         return n == "Front Carpet" || n == "Door Trim" || n == "Door Glass" || n == "Headliner";
                     },
                     false, 2, minus3Chain, {}});
    // Changed weights.
    cases.push_back({"other1 out -3 Engine weight 0", Picks()[0].pick, false, 2, minus3Chain,
                     [](CTRELVAProject& project, CProcess&) {
                         for (int i = 0; i < project.GetIPConfigGroup()->GetConfigCount(); ++i) {
                             CIPConfig* config = project.GetIPConfigGroup()->GetConfig(i);
                             if (config->GetName().find("Engine") == std::string::npos) continue;
                             for (int b = 0; b < project.GetBandCount(); ++b) config->SetBandWeight(b, 0.0);
                         }
                     }});
    cases.push_back({"all shown in -3 structure-borne x20", [](int, const std::string&) { return true; }, true, 2,
                     minus3Chain, [](CTRELVAProject& project, CProcess&) {
                         for (int q = 0; q < project.GetPlateCount(); ++q) {
                             if (!project.GetPlate(q)->inputFlag) continue;
                             project.SetPlateWeight(q, 20.0);
                             for (int g = 0; g < project.GetPartCount(); ++g) project.SetPartPlateWeight(g, q, 20.0);
                         }
                     }});
    for (unsigned seed : {1u, 2u})
        cases.push_back({"other1 out -3 random part weights " + std::to_string(seed), Picks()[0].pick, false, 1,
                         minus3Chain, [seed](CTRELVAProject& project, CProcess&) {
                             std::mt19937 random(seed);
                             std::uniform_real_distribution<double> w(0.2, 5.0);
                             for (int g = 0; g < project.GetPartCount(); ++g) {
                                 project.SetPartsWeight(g, w(random));
                                 project.SetPanelWeight(g, w(random));
                             }
                         }});
    // Binding limits: TL within 1 dB of Base, panel damping within 1 dB.
    cases.push_back({"other1 out -6 TL limits Base+-1", Picks()[0].pick, false, 2,
                     [](double, int g) { return -6.0 - g; },
                     [](CTRELVAProject& project, CProcess& base) {
                         CVmUnfixVecFunc* upper = project.GetPartsTlLimits(1);
                         CVmUnfixVecFunc* lower = project.GetPartsTlLimits(0);
                         const CVmUnfixVecFunc* tl = base.FindTL();
                         for (int g = 0; g < project.GetPartCount(); ++g)
                             for (int b = 0; b < project.GetBandCount(); ++b) {
                                 upper->DataValue(b, g) = tl->DataValue(b, g) + 1.0;
                                 lower->DataValue(b, g) = tl->DataValue(b, g) - 1.0;
                             }
                     }});
    cases.push_back({"third1 in +6 TL lower limit Base-1", Picks()[2].pick, true, 1, [](double, int) { return 6.0; },
                     [](CTRELVAProject& project, CProcess& base) {
                         CVmUnfixVecFunc* lower = project.GetPartsTlLimits(0);
                         const CVmUnfixVecFunc* tl = base.FindTL();
                         for (int g = 0; g < project.GetPartCount(); ++g)
                             for (int b = 0; b < project.GetBandCount(); ++b)
                                 lower->DataValue(b, g) = tl->DataValue(b, g) - 1.0;
                     }});
    // Random subsets with random Targets per band (-6 to +6 dB); seeds 11 to
    // 14, or those of TRELVA_SURVEY_SEEDS=<first>-<last>.
    std::vector<unsigned> seeds{11u, 12u, 13u, 14u};
    if (const char* range = std::getenv("TRELVA_SURVEY_SEEDS")) {
        unsigned first = 0, last = 0;
        if (std::sscanf(range, "%u-%u", &first, &last) == 2 && first <= last && last - first < 1000) {
            seeds.clear();
            for (unsigned seed = first; seed <= last; ++seed) seeds.push_back(seed);
        }
    }
    for (unsigned seed : seeds)
        cases.push_back({"random subset " + std::to_string(seed) + (seed % 2 ? " in" : " out"), RandomPick(seed),
                         seed % 2 == 1, 2, [seed](double f, int g) {
                             std::mt19937 random(seed * 1000u + static_cast<unsigned>(f));
                             std::uniform_real_distribution<double> t(-6.0, 6.0);
                             return t(random) - g;
                         },
                         {}});
    // TL steps so small that the panel damping moves win (DIFF_TL 0.005):
    // their full step leaves the band without energy from the second step
    // on, and 100 and 125 Hz crawled through their passes by the trial's
    // step (the crawling case).
    for (double t : {3.0, -3.0}) {
        SurveyCase crawl{std::string("other1 out ") + (t > 0 ? "+3" : "-3") + " DIFF_TL 0.005", Picks()[0].pick,
                         false, 1, [t](double, int) { return t; }, {}};
        crawl.diffTl = "0.005";
        cases.push_back(crawl);
    }
    // Damping only: every part's TL, absorption and leak weight 0, so that
    // only the panel, structure-borne TL and source damping moves weigh.
    const auto dampingOnly = [](CTRELVAProject& project, CProcess&) {
        for (int g = 0; g < project.GetPartCount(); ++g) {
            project.SetPartsWeight(g, 0.0);
            if (const CVmVecFunc* w = project.GetPartCavityWeights(g))
                for (int c = 0; c < w->GetSubsystemCount(); ++c) project.SetPartCavityWeight(g, c, 0.0);
            if (const CVmVecFunc* w = project.GetPartLeakWeights(g))
                for (int l = 0; l < w->GetSubsystemCount(); ++l) project.SetPartLeakWeight(g, l, 0.0);
        }
    };
    for (double t : {3.0, -3.0})
        for (int p : {0, 2})
            cases.push_back({std::string(Picks()[static_cast<std::size_t>(p)].name) + " out damping only " +
                                 (t > 0 ? "+3" : "-3"),
                             Picks()[static_cast<std::size_t>(p)].pick, false, t > 0 ? 2 : 1,
                             [t](double, int g) { return t + (t > 0 ? 2.0 : -1.0) * g; }, dampingOnly});
    cases.push_back({"all shown out damping only +6", [](int, const std::string&) { return true; }, false, 1,
                     [](double, int) { return 6.0; }, dampingOnly});
    // Glazing only (the door glasses, windshield, backlight), Targets above Base.
    for (double t : {3.0, 6.0})
        cases.push_back({std::string("glazing in +") + std::to_string(static_cast<int>(t)),
                         [](int, const std::string& n) { return BarePanel(n); }, true, 2,
                         [t](double, int g) { return t + g; }, {}});
    // The structure-borne paths weighted 20, Targets above Base, and St only.
    const auto structureBorne = [](CTRELVAProject& project, CProcess&) {
        for (int q = 0; q < project.GetPlateCount(); ++q) {
            if (!project.GetPlate(q)->inputFlag) continue;
            project.SetPlateWeight(q, 20.0);
            for (int g = 0; g < project.GetPartCount(); ++g) project.SetPartPlateWeight(g, q, 20.0);
        }
    };
    cases.push_back({"all shown out +3 structure-borne x20", [](int, const std::string&) { return true; }, false, 2,
                     [](double, int g) { return 3.0 + 2.0 * g; }, structureBorne});
    for (double t : {3.0, -3.0}) {
        SurveyCase st{std::string("other1 out St only ") + (t > 0 ? "+3" : "-3"), Picks()[0].pick, false, 1,
                      [t](double, int) { return t; }, structureBorne};
        st.adjustMode = 2;
        cases.push_back(st);
    }
    // Each shown group alone with the Target 10 dB above Base.
    for (int k = 0; k < 22; ++k)
        cases.push_back({"single " + std::to_string(k + 1) + " out +10", [k](int i, const std::string&) { return i == k; },
                         false, 1, [](double, int) { return 10.0; }, {}});
    // The reported cases with MAX_ITN 4 (the cut item of pass 1 taken up by
    // pass 2 at its full step), and their children.
    for (double t : {3.0, 6.0}) {
        SurveyCase short4{std::string("other1 out +") + std::to_string(static_cast<int>(t)) + " MAX_ITN 4",
                          Picks()[0].pick, false, 2, [t](double, int g) { return t + g; }, {}};
        short4.maxItn = 4;
        cases.push_back(short4);
    }
    return cases;
}

class SedanCaseSurveyRun : public SedanCaseSurvey, public ::testing::WithParamInterface<int> {};

// One test per case, so that each starts from its own copy of the initialised sample.
TEST_P(SedanCaseSurveyRun, Case)
{
    if (!std::getenv("TRELVA_MEASURE_PREDICTION")) GTEST_SKIP() << "set TRELVA_MEASURE_PREDICTION=1 to survey";
    const SurveyCase c = Cases().at(static_cast<std::size_t>(GetParam()));
    const char* filter = std::getenv("TRELVA_SURVEY_FILTER");
    if (filter && c.name.find(filter) == std::string::npos) GTEST_SKIP();
    Survey(c, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Survey, SedanCaseSurveyRun, ::testing::Range(0, static_cast<int>(Cases().size())));

}  // namespace
}  // namespace projecttest
