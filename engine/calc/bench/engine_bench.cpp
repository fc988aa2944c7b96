// engine_bench: the band phase of an automatic calculation on seeded
// synthetic models, timed with both solve paths in one run.
//
//   engine_bench [--model A|B] [--path both|fast|literal] [--bands N]
//                [--max-itn N] [--literal-bands N] [--literal-max-itn N]
//                [--processors N] [--cancel-after S] [--seed N]
//
// Reports, per path: total time of the band phase, steps, time per step,
// factorisations; the fast/literal ratio of the time per step measured on the
// same bands and iteration limit; the peak resident set size; and the cancel
// latency (from the cancel request to the end of the run, all workers joined).

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/ModelServers.h"
#include "engine/calc/SyntheticModel.h"
#include "model/Progress.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchServices : public calc::CalcServices {
public:
    unsigned processors = 0;
    std::optional<std::uint32_t> maxItn;
    std::function<void()> onSleep;
    unsigned ProcessorCount() override { return processors ? processors : calc::CalcServices::ProcessorCount(); }
    std::optional<std::uint32_t> ReadSettingDword(const std::string& name) override
    {
        return name == "MAX_ITN" ? maxItn : std::nullopt;
    }
    std::optional<std::string> ReadSettingString(const std::string&) override { return std::nullopt; }
    void Sleep(std::chrono::milliseconds d) override
    {
        if (onSleep) onSleep();
        calc::CalcServices::Sleep(d);
    }
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
};

class BenchServers : public calc::ModelServers {
public:
    explicit BenchServers(calc::SyntheticModel& model) : model_(model) {}
    void CreateManagers(CTRELVACalc&) override {}
    int Initialize(CTRELVACalc&, CProcess&, int) override { return 1; }
    int LoadBandModels(CTRELVACalc&, std::vector<const calc::BandModelSource*>& sources) override
    {
        sources = model_.Sources();
        return 1;
    }
    int CalcPartsSpl(CTRELVACalc&, CProcess&) override { return 1; }
    void ReleaseManagers(int) override {}
    int CopyAndUpdate(CTRELVACalc&, CProcess&) override { return 1; }
    int SaveCopiesAs(CTRELVACalc&, int) override { return 1; }

private:
    calc::SyntheticModel& model_;
};

calc::SyntheticSpec ModelSpec(char which, int bands, unsigned seed)
{
    calc::SyntheticSpec s;
    s.seed = seed;
    s.firstBand = 0;
    s.bandCount = bands;
    s.inputPowers = 2;
    if (which == 'B') {
        s.projects = 2;
        s.groups = 100;
        s.platesPerGroup = 3;
        s.plates = 300;
        s.extraPlates = 740;
        s.inputPlates = 10;
        s.cavities = 150;
        s.leaks = 100;
        s.sources = 40;
        s.targets = 3;
    } else {
        s.projects = 1;
        s.groups = 40;
        s.platesPerGroup = 3;
        s.plates = 120;
        s.extraPlates = 90;
        s.inputPlates = 10;
        s.cavities = 40;
        s.leaks = 30;
        s.sources = 25;
        s.targets = 2;
    }
    return s;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

long PeakRssKB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Result {
    double seconds = 0.0;
    double cpu = 0.0;
    int steps = 0;
    int factors = 0;
    int bands = 0;
    int failed = 0;
    int ok = 0;
};

Result RunBandPhase(const calc::SyntheticSpec& spec, calc::SolvePath path, int maxItn, unsigned processors,
                    double cancelAfter, double* cancelLatency)
{
    calc::SyntheticModel model(spec);
    BenchServices services;
    services.processors = processors;
    services.maxItn = static_cast<std::uint32_t>(maxItn);
    BenchServers servers(model);
    model::NullProgressWindows windows;
    model::SetProgressWindows(&windows);
    Result r;
    {
        CTRELVACalc engine(&model.Project());
        engine.SetServices(&services);
        engine.SetModelServers(&servers);
        engine.SetSolvePath(path);
        engine.SetLogDirectory("engine_bench_logs");
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        Clock::time_point cancelled{};
        if (cancelAfter > 0.0)
            services.onSleep = [&] {
                if (cancelled == Clock::time_point{} &&
                    std::chrono::duration<double>(Clock::now() - start).count() >= cancelAfter) {
                    cancelled = Clock::now();
                    if (windows.Null()) windows.Null()->RequestCancel();
                }
            };
        r.ok = engine.Execute(&model.Process());
        const auto end = Clock::now();
        r.seconds = std::chrono::duration<double>(end - start).count();
        r.cpu = CpuSeconds() - cpuStart;
        if (cancelLatency && cancelled != Clock::time_point{})
            *cancelLatency = std::chrono::duration<double>(end - cancelled).count();
        for (const auto& band : engine.bands) {
            r.steps += static_cast<int>(band->log.size());
            if (band->state.load() == CTRELVACalcFreq::kFailed) ++r.failed;
        }
        r.bands = static_cast<int>(engine.bands.size());
    }
    model::SetProgressWindows(nullptr);
    return r;
}

void Print(const char* label, const Result& r)
{
    std::printf("%-8s bands %2d  steps %5d  failed %d  total %8.2f s  per step %9.4f s  CPU %8.1f s  CPU per step "
                "%8.4f s  ok %d  peak RSS %ld MB\n",
                label, r.bands, r.steps, r.failed, r.seconds, r.steps ? r.seconds / r.steps : 0.0, r.cpu,
                r.steps ? r.cpu / r.steps : 0.0, r.ok, PeakRssKB() / 1024);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    char which = 'A';
    std::string path = "both";
    int bands = 21, maxItn = 40, literalBands = 8, literalMaxItn = 2;
    unsigned processors = 0, seed = 1;
    double cancelAfter = 2.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--model") which = value[0];
        else if (key == "--path") path = value;
        else if (key == "--bands") bands = std::atoi(value);
        else if (key == "--max-itn") maxItn = std::atoi(value);
        else if (key == "--literal-bands") literalBands = std::atoi(value);
        else if (key == "--literal-max-itn") literalMaxItn = std::atoi(value);
        else if (key == "--processors") processors = static_cast<unsigned>(std::atoi(value));
        else if (key == "--cancel-after") cancelAfter = std::atof(value);
        else if (key == "--seed") seed = static_cast<unsigned>(std::atoi(value));
    }
    std::printf("model %c, processors %u\n", which,
                processors ? processors : calc::CalcServices().ProcessorCount());
    std::fflush(stdout);

    if (path == "both") {
        // Same bands and iteration limit for both paths: the ratio.
        const calc::SyntheticSpec spec = ModelSpec(which, literalBands, seed);
        const Result literal = RunBandPhase(spec, calc::SolvePath::Literal, literalMaxItn, processors, 0.0, nullptr);
        Print("literal", literal);
        const Result fast = RunBandPhase(spec, calc::SolvePath::Fast, literalMaxItn, processors, 0.0, nullptr);
        Print("fast", fast);
        if (fast.steps && literal.steps)
            std::printf("fast/literal time per step: 1/%.1f (CPU time per step: 1/%.1f)\n",
                        (literal.seconds / literal.steps) / (fast.seconds / fast.steps),
                        (literal.cpu / literal.steps) / (fast.cpu / fast.steps));
    }
    if (path == "both" || path == "fast") {
        const Result full = RunBandPhase(ModelSpec(which, bands, seed), calc::SolvePath::Fast, maxItn, processors, 0.0,
                                         nullptr);
        Print("fast-all", full);
        double latency = -1.0;
        const Result cancel = RunBandPhase(ModelSpec(which, bands, seed), calc::SolvePath::Fast, maxItn, processors,
                                           cancelAfter, &latency);
        Print("cancel", cancel);
        std::printf("cancel latency: %.3f s (run result %d)\n", latency, cancel.ok);
    }
    if (path == "literal") {
        const Result literal = RunBandPhase(ModelSpec(which, literalBands, seed), calc::SolvePath::Literal,
                                            literalMaxItn, processors, 0.0, nullptr);
        Print("literal", literal);
    }
    return 0;
}
