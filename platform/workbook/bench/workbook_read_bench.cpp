// workbook_read_bench: what a workbook read through the reader process costs
// the program itself. The workbook is 990 000 short text cells (99 000 rows
// of ten), written here; the figure that counts is the rise of the
// program's peak resident memory while it reads (the reader process's own
// memory is its own and ends with it).
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"
#include "PeakMemory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The build tree's reader: the benchmark is built beside the tests, not the program.
void UseBuildTreeReader() {
    workbook::SetReaderExecutable((fs::path(TRELVA_BINARY_DIR) / workbook::kReaderProgram).string());
}

void ReadShortTexts(benchmark::State& state) {
    UseBuildTreeReader();
    const fs::path folder = fs::temp_directory_path() / ("workbook_read_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "short-texts.xlsx";
    {
        workbook::Workbook book;
        workbook::Sheet& sheet = book.AddSheet("Texts");
        for (int row = 1; row <= 99'000; ++row)
            for (int col = 1; col <= 10; ++col) sheet.SetText(row, col, "t" + std::to_string(col));
        workbook::WriteXlsx(book, file.string());
    }
    double peak = 0;
    for (auto _ : state) {
        ::malloc_trim(0);  // what writing the file took is not counted
        peak = trelvatest::PeakRiseMiB([&] {
            const workbook::Workbook book = workbook::ReadWorkbookFile(file.string());
            benchmark::DoNotOptimize(book.GetSheet(0)->Cells().size());
        });
    }
    state.counters["file_kB"] = static_cast<double>(fs::file_size(file)) / 1024.0;
    state.counters["program_peak_rise_MiB"] = peak;
    fs::remove_all(folder);
}
BENCHMARK(ReadShortTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
