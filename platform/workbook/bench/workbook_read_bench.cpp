// workbook_read_bench: what a workbook read through the reader process costs
// the program itself. The workbook is 990 000 short text cells (99 000 rows
// of ten), written here; the figure that counts is the rise of the
// program's peak resident memory while it reads (the reader process's own
// memory is its own and ends with it). MergeAtManyMerges: what a read-back's
// look for each value cell's merge costs on a sheet of 900 000 merges.
// ReadPaddedRows: what the reader process takes for a LibreOffice ods whose
// rows are padded to the sheet's last column.
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"
#include "PeakMemory.h"
#include "RawWorkbook.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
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

// 900 000 merges of two cells (450 rows of 2 000) and the 12 000 value cells
// of a read-back looked up, most outside every merge (the walk over every
// range finds nothing), the rest in one; the first look builds the index.
void MergeAtManyMerges(benchmark::State& state) {
    workbook::Sheet sheet("Merges");
    for (int row = 1; row <= 450; ++row)
        for (int col = 1; col <= 4'000; col += 2) sheet.AddMerge({row, col, row, col + 1});
    for (auto _ : state) {
        const workbook::Sheet copy = sheet;  // no index from the round before
        int found = 0;
        for (int i = 0; i < 12'000; ++i) {
            const int row = i % 10 == 0 ? 1 + i % 450 : 500 + i / 20;
            found += copy.MergeAt(row, 4 + i % 20) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["merges"] = static_cast<double>(sheet.Merges().size());
}
BENCHMARK(MergeAtManyMerges)->Unit(benchmark::kMillisecond)->Iterations(3);

// A LibreOffice ods of 210 000 merged ranges as it saves a sheet whose rows
// have a style: 105 000 rows of two merged number cells, each row padded
// with one empty cell repeated to the sheet's last column, and the rest of
// the sheet one padded row repeated to its last row (LibreOffice 7.4 writes
// it so; a 1 MB file of 61 MB of XML). The figures are the reader process's:
// its processor time and its peak resident memory. TRELVA_BENCH_READER
// names another reader to run (an older build's, for a comparison).
void ReadPaddedRows(benchmark::State& state) {
    UseBuildTreeReader();
    workbook::ReaderLimits limits;
    limits.seconds = 600;  // measured here, not bounded
    if (const char* other = std::getenv("TRELVA_BENCH_READER")) limits.executable = other;
    const fs::path file = rawbook::ScratchFile("padded-rows.ods");
    {
        std::string rows;
        for (int r = 1; r <= 105'000; ++r) {
            rows += R"(<table:table-row table:style-name="ro1">)";
            for (int k = 0; k < 2; ++k) {
                const std::string v = std::to_string(r + k);
                if (k) rows += "<table:table-cell/>";
                rows += R"(<table:table-cell office:value-type="float" office:value=")" + v +
                        R"(" calcext:value-type="float" table:number-columns-spanned="2" table:number-rows-spanned="1">)"
                        R"(<text:p>)" + v + "</text:p></table:table-cell><table:covered-table-cell/>";
            }
            rows += R"(<table:table-cell table:number-columns-repeated="16379"/></table:table-row>)";
        }
        rows += R"(<table:table-row table:style-name="ro1" table:number-rows-repeated="943576">)"
                R"(<table:table-cell table:number-columns-repeated="16384"/></table:table-row>)";
        rawbook::WriteZip(file, rawbook::Ods(rows));
    }
    double seconds = 0;
    for (auto _ : state) {
        rusage before{}, after{};
        ::getrusage(RUSAGE_CHILDREN, &before);
        const workbook::Workbook book = workbook::ReadWorkbookFile(file.string(), limits);
        ::getrusage(RUSAGE_CHILDREN, &after);
        benchmark::DoNotOptimize(book.GetSheet(0)->Merges().size());
        const auto cpu = [](const rusage& u) {
            return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        seconds += cpu(after) - cpu(before);
    }
    rusage children{};
    ::getrusage(RUSAGE_CHILDREN, &children);
    state.counters["reader_cpu_s"] = seconds / static_cast<double>(state.iterations());
    state.counters["reader_peak_MiB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
}
BENCHMARK(ReadPaddedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
