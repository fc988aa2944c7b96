// The leak-weight workbook of a whole project: the export (sheets built and
// the xlsx file written) and the read-back of the saved file into the Base
// weights. The user's spreadsheet program is replaced by an opener that only
// records the file; "saving" it moves its time forward so the read-back
// takes it as saved. Every parts group is selected, so every group with
// leaks has its sheet.
#include "dialogs/excel/CExcelLeakWeight.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

class RecordingOpener : public workbook::FileOpener {
public:
    bool Open(const std::string& path) override {
        last = path;
        return true;
    }
    std::string last;
};

RecordingOpener* g_opener = nullptr;
std::unique_ptr<CTRELVAProject> g_project;

std::string ProjectPath() {
    if (const char* path = std::getenv("TRELVA_BENCH_PROJECT")) return path;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const fs::path base = data ? fs::path(data) : fs::path(home ? home : ".") / ".local" / "share";
    return (base / "trelva" / "samples" / "sedan" / "Sedan.trv").string();
}

void MarkSaved(const std::string& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
}

void BM_LeakWorkbookExport(benchmark::State& state) {
    for (auto _ : state) {
        CExcelLeakWeight book(g_project.get());
        if (!book.ExportToExcel(nullptr)) state.SkipWithError("export failed");
        state.PauseTiming();
        fs::remove(g_opener->last);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LeakWorkbookExport)->Unit(benchmark::kMillisecond);

void BM_LeakWorkbookReadBack(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        CExcelLeakWeight book(g_project.get());
        if (!book.ExportToExcel(nullptr)) state.SkipWithError("export failed");
        MarkSaved(g_opener->last);
        state.ResumeTiming();
        if (!book.CloseExcel()) state.SkipWithError("read-back failed");
        state.PauseTiming();
        fs::remove(g_opener->last);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LeakWorkbookReadBack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The build tree's reader: the benchmark is built apart from the program.
    workbook::SetReaderExecutable((fs::path(TRELVA_BINARY_DIR) / workbook::kReaderProgram).string());
    const std::string path = ProjectPath();
    try {
        g_project = model::LoadProjectFile(path).project;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s (make it with scripts/run-sample or name one in TRELVA_BENCH_PROJECT)\n",
                     path.c_str(), e.what());
        return 1;
    }
    for (int g = 0; g < g_project->GetPartCount(); ++g) g_project->GetPart(g)->calcFlag = 1;
    auto opener = std::make_unique<RecordingOpener>();
    g_opener = opener.get();
    workbook::InstallFileOpener(std::move(opener));
    {
        CExcelLeakWeight book(g_project.get());
        if (!book.ExportToExcel(nullptr)) return 1;
        std::printf("%s: %d sheets, %lld bytes\n", path.c_str(), book.Excel().GetSheetCount(),
                    static_cast<long long>(fs::file_size(g_opener->last)));
        fs::remove(g_opener->last);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
