#pragma once
// The calculation cases end to end on the sample vehicle: the sample is
// initialised once per test program through the hbx-server process, each test
// works on a copy of the initialised project and its working copies, and a
// case's levels are checked against the modeller's own solve of the working
// copies the run saved.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SedanWorld.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/HbxModelServers.h"
#include "engine/project/CProjectManager.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "resources/resource.h"
#include "servers/hbx/HbxDocument.h"
#include "servers/hbx/SeaNetwork.h"
#include "servers/hbx/Solver.h"

namespace projecttest {

namespace fs = std::filesystem;

// Few optimiser steps per band keep the run short; the program's own pump,
// pause and save otherwise.
class E2eServices : public calc::CalcServices {
public:
    explicit E2eServices(FakeAppServices& app) : app_(app) {}
    std::optional<std::uint32_t> ReadSettingDword(const std::string& name) override
    {
        if (name == "MAX_ITN") return maxItn;
        if (name == "MIN_ITN") return 1u;
        return std::nullopt;
    }
    std::optional<std::string> ReadSettingString(const std::string& name) override
    {
        return name == "DIFF_TL" ? diffTl : std::nullopt;
    }
    void Sleep(std::chrono::milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // The bands whose moves were cut, as the message lists them.
    std::string LanguageString(int id) override
    {
        return id == IDS_OPTIMISER_CUT_STEPS ? "cut %s" : calc::CalcServices::LanguageString(id);
    }
    int SaveMainDocument() override
    {
        model::SaveProjectFile(app_.documentPath, *app_.mainProject);
        ++saves;
        return 1;
    }
    std::vector<std::string> messages;
    int saves = 0;
    std::uint32_t maxItn = 4;
    std::optional<std::string> diffTl;

private:
    FakeAppServices& app_;
};

// The modeller's servers, keeping the case's SPL cells as the band phase
// leaves them: taken when the final push-back begins (the run's second
// initialisation), whose solve then replaces them. In an active band they are
// the band models' SPL of the optimiser's final state; in an inactive one the
// solve of the models as the preparing push-back left them.
class PredictionServers : public calc::HbxModelServers {
public:
    int Initialize(CTRELVACalc& engine, CProcess& process, int update) override
    {
        if (++initializations_ == 2) {
            CMElementList spl;
            process.FindResultsOfType(RT_SPL, spl);
            for (const CMElement* e : spl) {
                const auto* f = static_cast<const CVmFunc*>(e);
                std::vector<double>& cells = prediction[f->GetName()];
                for (int b = 0; b < f->GetDataCount(); ++b) cells.push_back(f->DataValue(b));
            }
        }
        return HbxModelServers::Initialize(engine, process, update);
    }
    // By the name of the SPL function, one value per band.
    std::map<std::string, std::vector<double>> prediction;

private:
    int initializations_ = 0;
};

class SedanCalcTest : public SedanTest {
protected:
    void SetUp() override
    {
        SedanTest::SetUp();
        project = LoadInitialisedCopy();
        ASSERT_TRUE(project);
        base = project->GetProcess(PROC_BASE);
        ASSERT_TRUE(base);
    }

    // The user's target: every level of the Target case `dB` below Base.
    void LowerTarget(double dB)
    {
        SetTarget([dB](double) { return -dB; });
    }

    // The Target case's levels: Base's plus `offset`(band frequency) dB.
    void SetTarget(const std::function<double(double)>& offset)
    {
        CProcess* target = project->GetProcess(PROC_TARGET);
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        for (const auto& [ip, seat] : Splits())
            for (int m = 0; m < targets.GetCount(); ++m) {
                CVmFunc* spl = target->FindSPL(ip, seat, targets.At(m));
                const CVmFunc* from = base->FindSPL(ip, seat, targets.At(m));
                ASSERT_TRUE(spl && from) << ip << " " << seat;
                for (int b = 0; b < spl->GetDataCount(); ++b)
                    spl->DataValue(b) = from->DataValue(b) + offset(project->GetFrequency(b));
            }
    }

    // Input power and seat of every solve of the sample.
    static std::vector<std::pair<std::string, std::string>> Splits()
    {
        return {{"Engine", "Front Seat"}, {"Road", "Front Seat"}, {"Engine", "Rear Seat"}, {"Wind", "Rear Seat"}};
    }

    double Error(int band, const CProcess& ownTarget, const CProcess& process) const
    {
        CVmSubsystemTable targets;
        project->GetTargetCavityTable(targets);
        std::vector<double> weights;
        for (int m = 0; m < targets.GetCount(); ++m) weights.push_back(project->GetTargetCavityWeightValue(band, m));
        return CProjectManager(project.get()).CalcWeightedSPLDiff(band, ownTarget, process, targets, weights);
    }


    // The modeller's own solve of the case's model in each saved working copy
    // (the model named after the case, right after the base model) gives the
    // case's levels, and the solve of the base model gives Base's; with
    // `changed` the case's levels differ from Base's somewhere.
    void ExpectModellerSolvesTheCase(const CProcess& process, bool changed)
    {
        const std::map<std::string, std::string> copies = {{"Front Seat", "[TRELVA]SedanFront.hbx"},
                                                           {"Rear Seat", "[TRELVA]SedanRear.hbx"}};
        bool differs = false;
        for (const auto& [ip, seat] : Splits()) {
            SCOPED_TRACE(ip + " " + seat);
            hbx::HbxDocument doc;
            doc.open(TempPath(copies.at(seat)));
            int index = -1;
            for (int m = 0; m < doc.modelCount(); ++m)
                if (doc.model(m).name == process.GetName()) index = m;
            ASSERT_GE(index, 1) << "no model " << process.GetName();
            const hbx::SolveResult solved = doc.solve(index, ip);
            const int entry = doc.network(index).cavityEntry(kTarget);
            ASSERT_GE(entry, 0);
            double volume = 0.0;
            for (const hbx::Cavity& k : doc.model(index).cavities)
                if (k.name == kTarget) volume = k.volume;
            const CVmFunc* spl = process.FindSPL(ip, seat, kTarget);
            const CVmFunc* baseSpl = base->FindSPL(ip, seat, kTarget);
            ASSERT_TRUE(spl && baseSpl);
            const int baseIndex = index - 1;
            const hbx::SolveResult solvedBase = doc.solve(baseIndex, ip);
            for (int b = 0; b < project->GetBandCount(); ++b) {
                const auto k = static_cast<std::size_t>(b);
                const auto e = static_cast<std::size_t>(entry);
                const double level =
                    hbx::soundPressureLevel(doc.band(index, b).modalDensity[e], solved.modalEnergy[k][e], volume);
                const double baseLevel = hbx::soundPressureLevel(doc.band(baseIndex, b).modalDensity[e],
                                                                 solvedBase.modalEnergy[k][e], volume);
                EXPECT_NEAR(spl->DataValue(b), level, 0.01) << "band " << b;
                EXPECT_NEAR(baseSpl->DataValue(b), baseLevel, 0.01) << "band " << b;
                differs = differs || std::abs(spl->DataValue(b) - baseSpl->DataValue(b)) > 0.01;
            }
        }
        // A part of one seat's models need not reach the other seat's target.
        EXPECT_EQ(differs, changed);
    }

    // The end states (band, seat model) of a case's delivered models whose
    // solve matrix of some source with input power has a column summing to
    // zero or below: a subsystem that gives out more power through its
    // couplings than it takes in, that is, creates energy. Read from the saved
    // working copies with the modeller's own network.
    struct EdgeCount {
        int states = 0, nonDissipating = 0;
        // The lowest column sum over its diagonal entry met, and where.
        double lowest = std::numeric_limits<double>::infinity();
        std::string where;
        std::string bands;  // " <Hz><F|R>" per state that does not dissipate
    };

    EdgeCount CountNonDissipating(const CProcess& process)
    {
        EdgeCount count;
        const std::map<std::string, std::string> copies = {{"F", "[TRELVA]SedanFront.hbx"},
                                                           {"R", "[TRELVA]SedanRear.hbx"}};
        for (const auto& [seat, file] : copies) {
            hbx::HbxDocument doc;
            doc.open(TempPath(file));
            int index = -1;
            for (int m = 0; m < doc.modelCount(); ++m)
                if (doc.model(m).name == process.GetName()) index = m;
            if (index < 0) continue;
            const hbx::SeaNetwork& network = doc.network(index);
            const int n = static_cast<int>(network.size());
            for (int b = 0; b < project->GetBandCount(); ++b) {
                const hbx::BandNetwork& net = doc.band(index, b);
                std::map<std::string, bool> seen;
                bool creates = false;
                for (const hbx::InputPower& ip : doc.project().inputPowers)
                    for (const auto& [name, watts] : ip.watts) {
                        const auto k = static_cast<std::size_t>(b);
                        const double p = k < watts.size() ? watts[k] : 0.0;
                        const int entry = network.plateEntry(name) >= 0 ? network.plateEntry(name) : network.cavityEntry(name);
                        if (p == 0.0 || entry < 0 || seen[name]) continue;
                        seen[name] = true;
                        const std::vector<double> m = network.solveMatrix(net, name);
                        for (int c = 0; c < n; ++c) {
                            double sum = 0.0;
                            for (int r = 0; r < n; ++r) sum += m[static_cast<std::size_t>(r * n + c)];
                            const double diagonal = m[static_cast<std::size_t>(c * n + c)];
                            const double ratio = diagonal > 0.0 ? sum / diagonal : -std::numeric_limits<double>::infinity();
                            creates = creates || !(sum > 0.0);
                            if (ratio < count.lowest) {
                                count.lowest = ratio;
                                count.where = network.table()[static_cast<std::size_t>(c)] + " at " +
                                              std::to_string(static_cast<int>(project->GetFrequency(b))) + " Hz " +
                                              seat + " (" + name + ")";
                            }
                        }
                    }
                ++count.states;
                if (creates) count.bands += " " + std::to_string(static_cast<int>(project->GetFrequency(b))) + seat;
                count.nonDissipating += creates ? 1 : 0;
            }
        }
        return count;
    }

    std::unique_ptr<CTRELVAProject> project;
    CProcess* base = nullptr;
};

}  // namespace projecttest
