#pragma once
// The calculation tests' small world: scripted services (memory, processors,
// clock, no real pause), scripted HBX servers that hand out a synthetic
// model's band sources, and a helper that runs a band phase.

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/ModelServers.h"
#include "engine/calc/SyntheticModel.h"
#include "model/CProcess.h"
#include "model/Progress.h"
#include "platform/elements/CVmFunc.h"

namespace calctest {

class FakeServices : public calc::CalcServices {
public:
    sys::MemoryStatus memory{16u << 20, 12u << 20, true};  // 16 GB total, 12 GB available
    unsigned processors = 4;
    std::time_t now = 1700000000;
    std::atomic<int> pumps{0};
    std::vector<std::string> messages;
    std::function<void()> onSleep;
    std::optional<std::uint32_t> minItn, maxItn;
    std::optional<std::string> diffComp, diffTl, diffAc;

    sys::MemoryStatus GetMemoryStatus() override { return memory; }
    unsigned ProcessorCount() override { return processors; }
    std::optional<std::uint32_t> ReadSettingDword(const std::string& name) override
    {
        return name == "MIN_ITN" ? minItn : name == "MAX_ITN" ? maxItn : std::nullopt;
    }
    std::optional<std::string> ReadSettingString(const std::string& name) override
    {
        return name == "DIFF_COMP" ? diffComp : name == "DIFF_TL" ? diffTl : name == "DIFF_AC" ? diffAc : std::nullopt;
    }
    void PumpWaitingMessages() override { ++pumps; }
    void Sleep(std::chrono::milliseconds) override
    {
        if (onSleep) onSleep();
        std::this_thread::yield();
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // The language strings the engine asks for, by id (empty when not given).
    std::map<int, std::string> strings;
    std::string LanguageString(int id) override
    {
        const auto it = strings.find(id);
        return it == strings.end() ? std::string() : it->second;
    }
    std::time_t Now() override
    {
        if (onNow) onNow();
        return now;
    }
    // Called by a worker at every recorded step.
    std::function<void()> onNow;
};

class FakeServers : public calc::ModelServers {
public:
    explicit FakeServers(calc::SyntheticModel& model) : model_(model) {}
    int initializeResult = 1;
    int partsSplResult = 1;
    int initializeCalls = 0;
    std::vector<int> releases;  // the save flag of every release
    // When set, the preparing solve writes this level into every SPL cell
    // of the case, as the modeller's solve writes its levels.
    std::optional<double> preparedLevel;

    void CreateManagers(CTRELVACalc&) override {}
    int Initialize(CTRELVACalc&, CProcess& process, int) override
    {
        ++initializeCalls;
        if (initializeCalls == 1 && preparedLevel) {
            CMElementList spl;
            process.FindResultsOfType(RT_SPL, spl);
            for (CMElement* e : spl) static_cast<CVmFunc*>(e)->SetAllValues(*preparedLevel);
        }
        return initializeCalls == 1 ? 1 : initializeResult;
    }
    int LoadBandModels(CTRELVACalc&, std::vector<const calc::BandModelSource*>& sources) override
    {
        sources = model_.Sources();
        return 1;
    }
    int CalcPartsSpl(CTRELVACalc&, CProcess&) override { return partsSplResult; }
    void ReleaseManagers(int save) override { releases.push_back(save); }
    int CopyAndUpdate(CTRELVACalc&, CProcess&) override { return 1; }
    int SaveCopiesAs(CTRELVACalc&, int number) override
    {
        savedAs.push_back(number);
        return 1;
    }
    std::vector<int> savedAs;

private:
    calc::SyntheticModel& model_;
};

// A progress window that keeps every status line and can be cancelled from
// any thread.
class RecordingProgress : public model::NullProgress {
public:
    std::vector<std::string> lines;
    void SetText1(const std::string& text, bool update) override
    {
        lines.push_back(text);
        model::NullProgress::SetText1(text, update);
    }
};

class RecordingWindows : public model::ProgressWindows {
public:
    RecordingWindows() { model::SetProgressWindows(this); }
    ~RecordingWindows() override { model::SetProgressWindows(nullptr); }
    model::Progress* OpenProgress(Owner) override
    {
        if (!progress) progress = std::make_unique<RecordingProgress>();
        return progress.get();
    }
    model::Progress* GetProgress() override { return progress.get(); }
    void CloseProgress() override { closed = true; }
    void OpenMessage() override {}
    void SetMessage(const std::string&) override {}
    void CloseMessage() override {}
    std::unique_ptr<RecordingProgress> progress;
    bool closed = false;
};

// The values of every result function of a case, by name (what a case
// shows: its levels, TL, absorption, IL, widths, couplings and damping).
inline std::map<std::string, std::vector<double>> CaseValues(const CProcess& process)
{
    std::map<std::string, std::vector<double>> values;
    for (const CMElement* e : process.GetResults())
        if (const auto* f = dynamic_cast<const CVmFuncElement*>(e)) values[f->GetName()] = f->GetValues();
    return values;
}

// A fresh directory under the test's working directory.
inline std::string TempDir(const std::string& name)
{
    const std::filesystem::path dir = std::filesystem::current_path() / ("calc-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace calctest
