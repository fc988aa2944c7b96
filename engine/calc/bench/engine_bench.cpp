// engine_bench: the band phase of an automatic calculation on seeded
// synthetic models, timed with the solve paths compared in one run.
//
//   engine_bench [--model A|B] [--path all|LIST] [--bands N] [--max-itn N]
//                [--compare-bands N] [--compare-max-itn N] [--full 0|1]
//                [--processors N] [--cancel-after S] [--seed N]
//
// LIST is a comma list of literal, fast (one inverse per source) and shared
// (one inverse per band model); all is literal,fast,shared. With more than
// one path (or literal alone) each runs on the same --compare-bands bands and
// --compare-max-itn iteration limit, and the ratios of their time per step
// are reported. Then, unless --full 0, the last path of the list that is not
// literal runs on --bands bands with --max-itn, and once more with a cancel
// after --cancel-after seconds (0: no cancel run).
//
// Reports, per run: total time of the band phase, steps, time per step, CPU
// time, the peak resident set size so far, the load average at the end; and
// the cancel latency (from the cancel request to the end of the run, all
// workers joined).

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/calc/CTRELVACalc.h"
#include "engine/calc/CalcServices.h"
#include "engine/calc/ModelServers.h"
#include "engine/calc/SyntheticModel.h"
#include "model/Progress.h"

namespace {

using Clock = std::chrono::steady_clock;

// Services for the bench. A zero processor count falls back to the base count, only MAX_ITN is
// answered, and every Sleep first calls onSleep. That hook is the only point where the cancel run
// checks the clock.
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

// Every server step reports success without work, except LoadBandModels, which hands over the
// synthetic model's sources. What remains to time is the band phase.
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

// Model A has 120 + 90 + 10 = 220 plates and 40 cavities, so 260 rows in one model. Model B has
// 300 + 740 + 10 = 1050 plates and 150 cavities, so 1200 rows in each of two models. Any letter
// other than B gives A.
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

// User plus system time of the whole process, all threads included.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// ru_maxrss is the process's peak since its start, in kilobytes on Linux, so later runs report at
// least the earlier peaks.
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

// Each run builds a fresh model and engine, so runs share no state. The engine lives in the inner
// block and is destroyed before the progress windows are unset.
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
        // The first Sleep after cancelAfter seconds records the time and requests the cancel.
        // Later calls do nothing because cancelled is then set.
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
        // Latency runs from the cancel request to the return of Execute. If the cancel never
        // fired, the caller's value, -1 in main, stays.
        if (cancelLatency && cancelled != Clock::time_point{})
            *cancelLatency = std::chrono::duration<double>(end - cancelled).count();
        // Steps are the summed log sizes of all bands; a band counts as failed when its state is
        // kFailed.
        for (const auto& band : engine.bands) {
            r.steps += static_cast<int>(band->log.size());
            if (band->state.load() == CTRELVACalcFreq::kFailed) ++r.failed;
        }
        r.bands = static_cast<int>(engine.bands.size());
    }
    model::SetProgressWindows(nullptr);
    return r;
}

// The first three fields of /proc/loadavg; they stay empty when the file cannot be read.
std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void Print(const std::string& label, const Result& r)
{
    std::printf("%-8s bands %2d  steps %5d  failed %d  total %8.2f s  per step %9.4f s  CPU %8.1f s  CPU per step "
                "%8.4f s  ok %d  peak RSS %ld MB  load %s\n",
                label.c_str(), r.bands, r.steps, r.failed, r.seconds, r.steps ? r.seconds / r.steps : 0.0, r.cpu,
                r.steps ? r.cpu / r.steps : 0.0, r.ok, PeakRssKB() / 1024, LoadAverage().c_str());
    std::fflush(stdout);
}

bool ParsePath(const std::string& name, calc::SolvePath& path)
{
    if (name == "literal") path = calc::SolvePath::Literal;
    else if (name == "fast") path = calc::SolvePath::Fast;
    else if (name == "shared") path = calc::SolvePath::Shared;
    else return false;
    return true;
}

}  // namespace

// Arguments are read as key and value pairs. Unknown keys and a trailing lone argument are
// ignored, and --literal-bands and --literal-max-itn are aliases of the compare options.
int main(int argc, char** argv)
{
    char which = 'A';
    std::string list = "all";
    int bands = 21, maxItn = 40, compareBands = 8, compareMaxItn = 2, full = 1;
    unsigned processors = 0, seed = 1;
    double cancelAfter = 2.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--model") which = value[0];
        else if (key == "--path") list = value;
        else if (key == "--bands") bands = std::atoi(value);
        else if (key == "--max-itn") maxItn = std::atoi(value);
        else if (key == "--compare-bands" || key == "--literal-bands") compareBands = std::atoi(value);
        else if (key == "--compare-max-itn" || key == "--literal-max-itn") compareMaxItn = std::atoi(value);
        else if (key == "--full") full = std::atoi(value);
        else if (key == "--processors") processors = static_cast<unsigned>(std::atoi(value));
        else if (key == "--cancel-after") cancelAfter = std::atof(value);
        else if (key == "--seed") seed = static_cast<unsigned>(std::atoi(value));
    }
    if (list == "all") list = "literal,fast,shared";
    std::vector<std::string> names;
    std::vector<calc::SolvePath> paths;
    // The bound at <= size also yields a trailing empty name. Example: "fast," gives "fast" and
    // then "", which is rejected as an unknown path.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, comma - at);
        calc::SolvePath path;
        if (!ParsePath(name, path)) {
            std::fprintf(stderr, "unknown path \"%s\" (literal, fast, shared or all)\n", name.c_str());
            return 2;
        }
        names.push_back(name);
        paths.push_back(path);
        at = comma + 1;
    }
    std::printf("model %c, processors %u, seed %u\n", which,
                processors ? processors : calc::CalcServices().ProcessorCount(), seed);
    std::fflush(stdout);

    // A single fast or shared path skips the comparison and goes straight to the full run.
    if (paths.size() > 1 || paths.front() == calc::SolvePath::Literal) {
        // The same bands, iteration limit and seed for every path: the ratios.
        const calc::SyntheticSpec spec = ModelSpec(which, compareBands, seed);
        std::vector<Result> results;
        for (std::size_t p = 0; p < paths.size(); ++p) {
            results.push_back(RunBandPhase(spec, paths[p], compareMaxItn, processors, 0.0, nullptr));
            Print(names[p], results.back());
        }
        // For each later path a and earlier path b, prints N, how many times shorter a's time per
        // step is than b's. Example: literal 2.0 s and fast 0.1 s per step print "fast/literal
        // 1/20.0".
        for (std::size_t a = 0; a < paths.size(); ++a)
            for (std::size_t b = 0; b < a; ++b) {
                const Result& x = results[a];
                const Result& y = results[b];
                if (x.steps && y.steps)
                    std::printf("%s/%s time per step: 1/%.1f (CPU time per step: 1/%.1f)\n", names[a].c_str(),
                                names[b].c_str(), (y.seconds / y.steps) / (x.seconds / x.steps),
                                (y.cpu / y.steps) / (x.cpu / x.steps));
            }
    }
    // Trailing literal paths are skipped, so the full and cancel runs use the last non-literal
    // path; a list of literal alone has none.
    std::size_t last = paths.size();
    while (last > 0 && paths[last - 1] == calc::SolvePath::Literal) --last;
    if (full && last > 0) {
        const calc::SolvePath path = paths[last - 1];
        const Result all = RunBandPhase(ModelSpec(which, bands, seed), path, maxItn, processors, 0.0, nullptr);
        Print(names[last - 1] + "-all", all);
        // The cancel run uses a fresh model of the same spec, so its result is comparable with the
        // full run before it.
        if (cancelAfter > 0.0) {
            double latency = -1.0;
            const Result cancel =
                RunBandPhase(ModelSpec(which, bands, seed), path, maxItn, processors, cancelAfter, &latency);
            Print("cancel", cancel);
            std::printf("cancel latency: %.3f s (run result %d)\n", latency, cancel.ok);
        }
    }
    return 0;
}
