// Cost of the HBX manager's round trips to the hbx-server process on the
// sedan's front-seat model: loading the HSEA model into memory, solving and
// capturing the four input powers into a case, and one damping edit (one band
// of the matrix read, changed and written back). Figures: docs/hbx-manager.md.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "engine/clients/ClientServices.h"
#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/automation/CreateObject.h"
#include "platform/elements/CVmSubsystemTable.h"

namespace {

namespace fs = std::filesystem;

std::string Sample(const std::string& name)
{
    const char* dir = std::getenv("TRELVA_SOURCE_DIR");
    return std::string(dir ? dir : TRELVA_SOURCE_DIR_DEFAULT) + "/samples/sedan/" + name;
}

class Services : public model::AppServices {
public:
    CTRELVAProject* MainProject() override { return project; }
    std::string MainDocumentPath() override { return document; }
    CTRELVAProject* project = nullptr;
    std::string document;
};

// The sedan's front seat with its four input powers imported, served by a
// private hbx-server process.
struct FrontSeat {
    FrontSeat()
    {
        std::string pattern = (fs::temp_directory_path() / "hbx-manager-bench-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        fs::create_directories(dir / "automation");
        automation::WriteClassRegistration((dir / "automation").string(), CHBXWrapper::kProgId, HBX_SERVER_PATH, {});
        ::setenv("TRELVA_AUTOMATION_PATH", (dir / "automation").c_str(), 1);
        fs::copy_file(Sample("SedanFront.hbx"), dir / "[TRELVA]SedanFront.hbx");
        RegisterModelClasses();
        project = std::make_unique<CTRELVAProject>(1);
        services.project = project.get();
        services.document = (dir / "bench.trelva").string();
        model::Context().SetServices(&services);
        hbx = project->GetHbxProjectGroup()->AddProject(Sample("SedanFront.hbx"));
        CVmStringList files;
        for (const char* ip : {"Engine", "Road", "Wind", "Exhaust"})
            files.Add(Sample(std::string(ip) + ".txt"));
        hbx->SetInputPowerFiles(files);
        manager = std::make_unique<CHBXManager>(hbx, false);
        manager->ImportIPFiles();
        CHBXHSEAData hsea;
        manager->GetHSEAData(&hsea);
        int domain = 0;
        double first = 0, last = 0;
        hsea.GetFreqInfo(domain, first, last);
        project->SetBands(domain, first, last);
    }
    ~FrontSeat()
    {
        manager.reset();
        model::Context().Reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    Services services;
    std::unique_ptr<CTRELVAProject> project;
    CHBXProject* hbx = nullptr;
    std::unique_ptr<CHBXManager> manager;
};

void BM_LoadHSEAModel(benchmark::State& state)
{
    FrontSeat seat;
    for (auto _ : state)
        benchmark::DoNotOptimize(seat.manager->LoadHSEAModel());
}
BENCHMARK(BM_LoadHSEAModel)->Unit(benchmark::kMillisecond);

void BM_InitProcessData(benchmark::State& state)
{
    FrontSeat seat;
    const CVmSubsystemTable targets{"Front Cabin-C"};
    for (auto _ : state)
        benchmark::DoNotOptimize(seat.manager->InitProcessData(*seat.project->GetProcess(0), targets));
}
BENCHMARK(BM_InitProcessData)->Unit(benchmark::kMillisecond);

void BM_ScaleDLF(benchmark::State& state)
{
    FrontSeat seat;
    TAG_SUBSYSTEM cabin;
    cabin.name = "Front Cabin-C";
    bool up = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(seat.manager->ScaleDLF(5, cabin, up ? 2.0 : 0.5));
        up = !up;
    }
}
BENCHMARK(BM_ScaleDLF)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
