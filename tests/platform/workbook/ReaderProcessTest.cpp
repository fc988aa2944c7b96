// The reader process that ReadWorkbookFile runs: a reader that crashes, hangs,
// runs out of its memory or time, is stopped from outside or answers nonsense
// refuses the file with a reason (UnreadableError naming the file), and this
// process goes on; a refusal or an encrypted file the reader finds arrives as
// such. The reader is found beside the program, and is waited for even when
// the program was started with SIGCHLD ignored.
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/AddressSanitizer.h"
#include "platform/workbook/OdsCompact.h"
#include "RawWorkbook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace rawbook;
using Reason = workbook::UnreadableError::Reason;

fs::path TempFile(const std::string& name) { return rawbook::ScratchFile(name); }

// A stand-in reader: a shell script doing what a failing reader would.
std::string FakeReader(const std::string& name, const std::string& body) {
    const fs::path script = TempFile(name);
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
    return script.string();
}

// A valid xlsx of `rows` rows of ten numbers; `spelledOut` writes each cell
// with its reference, style and type and a longer number, as spreadsheet
// programs do, which takes the reader more time per cell.
fs::path NumbersXlsx(int rows, bool spelledOut = false) {
    std::string sheet = std::string(kSheetHead);
    for (int r = 0; r < rows; ++r) {
        sheet += "<row>";
        for (int c = 0; c < 10; ++c) {
            if (spelledOut)
                sheet += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1) +
                         "\" s=\"0\" t=\"n\"><v>" + std::to_string(std::int64_t{r} * 1000003 + c * 7919) + ".0625e-3</v></c>";
            else
                sheet += "<c><v>" + std::to_string(r * 10 + c) + ".25</v></c>";
        }
        sheet += "</row>";
    }
    const fs::path file = TempFile(spelledOut ? "spelled-out.xlsx" : "numbers.xlsx");
    WriteZip(file, Xlsx(Text("", sheet + kSheetTail)));
    return file;
}

TEST(WorkbookReaderProcess, AFailingReaderRefusesTheFileWithItsReason) {
    const fs::path file = NumbersXlsx(2);
    struct Case {
        const char* label;
        std::string reader;
        Reason reason;
        const char* says;
    };
    const Case cases[] = {
        {"crash", FakeReader("crash.sh", "kill -SEGV $$"), Reason::Damaged, "the file is damaged or not a workbook"},
        {"abort", FakeReader("abort.sh", "kill -ABRT $$"), Reason::Damaged, "the file is damaged or not a workbook"},
        {"exit without an answer", FakeReader("quiet.sh", "exit 0"), Reason::Damaged, "the file is damaged"},
        {"an answer claiming 4 GB of text", FakeReader("liar.sh", R"(printf 'TWB1\000\001\000\000\000\001\000\000\000S\377\377\377\377')"),
         Reason::Damaged, "the file is damaged"},
        {"out of memory", FakeReader("memory.sh", "exit 3"), Reason::Memory, "more memory than 768 MB"},
        {"hang", FakeReader("hang.sh", "exec sleep 30"), Reason::Stalled, "made no progress for 1 s"},
        {"hang after a part of its answer", FakeReader("hang-answering.sh", R"(printf 'TWB1\000'; exec sleep 30)"),
         Reason::Stalled, "made no progress for 1 s"},
        {"past its processor time", FakeReader("cpu.sh", "kill -XCPU $$"), Reason::Time,
         "takes more processor time than 1 s"},
        {"stopped from outside", FakeReader("term.sh", "kill -TERM $$"), Reason::Stopped, "was stopped (signal 15)"},
        {"killed from outside", FakeReader("kill.sh", "kill -KILL $$"), Reason::Stopped, "was stopped (signal 9)"},
        {"a workbook of 70 000 sheets", FakeReader("sheets.sh", R"(printf 'TWB1\000\160\021\001\000'; exec head -c 560000 /dev/zero)"),
         Reason::Damaged, "the file is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        workbook::ReaderLimits limits;
        limits.seconds = 1;
        limits.stallSeconds = 1;
        limits.executable = c.reader;
        try {
            workbook::ReadWorkbookFile(file.string(), limits);
            ADD_FAILURE() << "read";
        } catch (const workbook::UnreadableError& e) {
            EXPECT_EQ(e.reason(), c.reason) << e.what();
            EXPECT_EQ(e.path(), file.string());
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

// The reader is bound by the processor time it takes, never by the clock: a
// reader that waits for the processor on a busy machine (here it sleeps
// before it starts) reads a normal file however long the wait, and only a
// reader that makes no progress at all, neither using the processor nor
// answering, is ended (after its stall bound).
TEST(WorkbookReaderProcess, ABusyMachineSlowsTheReaderButNeverRefusesTheFile) {
    const fs::path file = NumbersXlsx(2);
    workbook::ReaderLimits limits;
    limits.seconds = 1;
    limits.stallSeconds = 10;
    limits.executable = FakeReader("late.sh", "sleep 2.5\nexec '" + workbook::ReaderExecutable() + "' \"$@\"");
    try {
        const workbook::Workbook book = workbook::ReadWorkbookFile(file.string(), limits);
        double value = 0;
        ASSERT_TRUE(book.GetSheet(0)->GetNumber(2, 10, value));
        EXPECT_EQ(value, 19.25);
    } catch (const workbook::Error& e) {
        ADD_FAILURE() << e.what();
    }
}

TEST(WorkbookReaderProcess, TheRealReaderKeepsItsMemoryBound) {
#ifdef TRELVA_ASAN
    GTEST_SKIP() << "AddressSanitizer takes the reader's address space for itself";
#endif
    // 200 000 cells read in some 100 MB: refused under a 48 MB bound, read under the default.
    const fs::path file = NumbersXlsx(20'000);
    workbook::ReaderLimits tight;
    tight.memoryBytes = std::int64_t{48} << 20;
    try {
        workbook::ReadWorkbookFile(file.string(), tight);
        ADD_FAILURE() << "read within 48 MB";
    } catch (const workbook::UnreadableError& e) {
        EXPECT_EQ(e.reason(), Reason::Memory) << e.what();
    }
    const workbook::Workbook book = workbook::ReadWorkbookFile(file.string());
    double value = 0;
    ASSERT_TRUE(book.GetSheet(0)->GetNumber(20'000, 10, value));
    EXPECT_EQ(value, 199'999.25);
}

// An ods whose rows write their empty cells one by one, as some programs
// save a sheet: 34 rows of a number, 16 000 empty cell elements and a run of
// repeated ones, and the rest of the sheet as one repeated row. 10 MB of XML
// in a 28 kB file.
fs::path CellByCellOds() {
    std::string row;
    for (int i = 0; i < 16'000; ++i) row += "<table:table-cell/>";
    row += R"(<table:table-cell table:number-columns-repeated="383"/></table:table-row>)";
    std::string rows;
    for (int r = 1; r <= 34; ++r)
        rows += R"(<table:table-row><table:table-cell office:value-type="float" office:value=")" + std::to_string(r) +
                R"("><text:p>)" + std::to_string(r) + "</text:p></table:table-cell>" + row;
    rows += R"(<table:table-row table:number-rows-repeated="1048542"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)";
    const fs::path file = TempFile("cell-by-cell.ods");
    WriteZip(file, Ods(rows));
    return file;
}

// orcus parses an ods content on a thread of its own, which keeps every
// element of the part until the parse ends, some 11 bytes a byte of XML: a
// sheet whose empty cells are written one by one ran past the memory bound
// there, and an exception on that thread ends the process by
// std::terminate, which read as "damaged". Runs of empty cells are handed to
// orcus merged, so they cost nothing; a file that is too much for orcus's
// thread all the same (many elements of no cell), or for the reader however
// it is parsed, is refused for its memory.
TEST(WorkbookReaderProcess, EmptyCellsCostNothingAndMemoryOnAnyThreadIsMemory) {
#ifdef TRELVA_ASAN
    GTEST_SKIP() << "AddressSanitizer takes the reader's address space for itself";
#endif
    workbook::ReaderLimits tight;
    tight.memoryBytes = std::int64_t{96} << 20;
    try {
        const workbook::Workbook book = workbook::ReadWorkbookFile(CellByCellOds().string(), tight);
        double value = 0;
        EXPECT_TRUE(book.GetSheet(0)->GetNumber(34, 1, value));
        EXPECT_EQ(value, 34.0);
        EXPECT_EQ(book.GetSheet(0)->Cells().size(), 34u);
    } catch (const workbook::UnreadableError& e) {
        ADD_FAILURE() << e.what();
    }

    const auto refusedForMemory = [&](const char* label, const fs::path& file) {
        SCOPED_TRACE(label);
        try {
            workbook::ReadWorkbookFile(file.string(), tight);
            ADD_FAILURE() << "read within 96 MB";
        } catch (const workbook::UnreadableError& e) {
            EXPECT_EQ(e.reason(), Reason::Memory) << e.what();
        }
    };
    // 2.5 million empty elements in one cell's paragraph (10 MB of XML in
    // 10 kB): orcus's thread runs out.
    const fs::path elements = TempFile("many-elements.ods");
    WriteZip(elements, Ods(R"(<table:table-row><table:table-cell office:value-type="float" office:value="3"><text:p>3)" +
                           [] {
                               std::string many;
                               for (int i = 0; i < 2'500'000; ++i) many += "<a/>";
                               return many;
                           }() +
                           "</text:p></table:table-cell></table:table-row>"));
    refusedForMemory("elements", elements);
    // 1 000 000 numbers from a 0.8 kB file: some 180 MB however it is parsed.
    const fs::path numbers = TempFile("repeated-numbers.ods");
    WriteZip(numbers, Ods(R"(<table:table-row table:number-rows-repeated="1000">)"
                          R"(<table:table-cell office:value-type="float" office:value="1.5" table:number-columns-repeated="1000">)"
                          R"(<text:p>1.5</text:p></table:table-cell></table:table-row>)"));
    refusedForMemory("numbers", numbers);
}

// Every cell of the first sheet as text: where it is and all it holds.
std::string CellsOf(const workbook::Workbook& book) {
    std::string text;
    for (const auto& [at, cell] : book.GetSheet(0)->Cells())
        text += std::to_string(at.first) + "," + std::to_string(at.second) + ": " +
                std::to_string(static_cast<int>(cell.kind)) + "/" + std::to_string(static_cast<int>(cell.held)) + " " +
                std::to_string(cell.number) + " [" + cell.text + "] [" + cell.format + "]" +
                (cell.formulaResult ? " result" : "") + "\n";
    return text;
}

std::string PartText(const Part& part) {
    std::string text;
    part.pieces([&](const std::string& piece) { text += piece; });
    return text;
}

// The merged ranges of the first sheet, in the file's order.
std::string MergesOf(const workbook::Workbook& book) {
    std::string text;
    for (const workbook::MergedRange& m : book.GetSheet(0)->Merges())
        text += std::to_string(m.firstRow) + "," + std::to_string(m.firstCol) + ":" + std::to_string(m.lastRow) + "," +
                std::to_string(m.lastCol) + "\n";
    return text;
}

// Runs of empty cells written one by one, as they reach orcus merged, read
// as the same cells written with repeat counts: numbers, texts, formulas and
// repeated cells land where they stand, after empty and covered cells of any
// style (a style name written between single quotes that holds a double
// quote among them), with blanks or comments between them.
TEST(WorkbookReaderProcess, MergedRunsOfEmptyCellsReadAsWrittenOneByOne) {
    const std::string styles =
        R"(<number:number-style xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" style:name="N2">)"
        R"(<number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>)"
        R"(<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N2"/>)"
        R"(<style:style style:name="ce2" style:family="table-cell"/>)"
        R"(<style:style style:name="ce&quot;3" style:family="table-cell"/>)";
    // The gaps between the values, written one by one and with a count.
    struct Gap {
        std::string oneByOne, counted;
    };
    const auto gap = [](int n, const std::string& element, const std::string& between = "") {
        std::string one;
        for (int i = 0; i < n; ++i) one += element + between;
        std::string counted = element;
        counted.insert(counted.size() - 2, " table:number-columns-repeated=\"" + std::to_string(n) + "\"");
        return Gap{one, counted};
    };
    const std::vector<Gap> gaps = {
        gap(40, "<table:table-cell/>"),
        gap(30, R"(<table:table-cell table:style-name="ce2"/>)", "\n  "),
        gap(25, "<table:covered-table-cell/>"),
        gap(35, R"(<table:table-cell table:style-name="ce1"/>)"),
        // A style name between single quotes that holds a double quote.
        gap(45, R"(<table:table-cell table:style-name='ce"3'/>)"),
    };
    const std::vector<std::string> values = {
        R"(<table:table-cell table:style-name="ce1" office:value-type="float" office:value="1.5"><text:p>1.50</text:p></table:table-cell>)",
        R"(<table:table-cell office:value-type="string"><text:p>a &amp; b</text:p></table:table-cell>)",
        R"(<table:table-cell table:formula="of:=[.A1]*2" office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>)",
        R"(<table:table-cell table:number-columns-repeated="2" office:value-type="float" office:value="7"><text:p>7</text:p></table:table-cell>)",
    };
    std::string oneByOne, counted;
    for (int row = 0; row < 12; ++row) {
        std::string a = "<table:table-row>", b = a;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const Gap& g = gaps[(row + k) % gaps.size()];
            a += g.oneByOne + (row % 3 == 0 ? "<!-- a note -->" + g.oneByOne : "") + values[(row + k) % values.size()];
            b += g.counted + (row % 3 == 0 ? "<!-- a note -->" + g.counted : "") + values[(row + k) % values.size()];
        }
        const std::string repeat = row % 5 == 4 ? R"( table:number-rows-repeated="3")" : "";
        oneByOne += a.insert(17, repeat) + gaps[row % gaps.size()].oneByOne + "</table:table-row>";
        counted += b.insert(17, repeat) + gaps[row % gaps.size()].counted + "</table:table-row>";
    }
    const fs::path first = TempFile("one-by-one.ods"), second = TempFile("counted.ods");
    WriteZip(first, Ods(oneByOne, styles));
    WriteZip(second, Ods(counted, styles));
    const workbook::Workbook merged = workbook::ParseWorkbookFile(first.string());
    const workbook::Workbook asCounted = workbook::ParseWorkbookFile(second.string());
    EXPECT_EQ(CellsOf(merged), CellsOf(asCounted));
    EXPECT_GT(merged.GetSheet(0)->Cells().size(), 60u);
}

// LibreOffice pads every row of a sheet that has a style to the sheet's last
// column (an empty cell repeated over the columns left) and the rows below
// to its last row; orcus steps through each padded column (a sheet of
// 105 000 rows so padded took it 3.5 s). The padding is left out of what
// orcus is given, and a padded sheet reads as the same sheet without its
// padding: values, merges and the rows after padded ones where they stand.
TEST(WorkbookReaderProcess, RowsPaddedToTheSheetsEndReadAsWithoutTheirPadding) {
    const std::string styles = R"(<style:style style:name="ce2" style:family="table-cell"/>)";
    const std::vector<std::string> values = {
        R"(<table:table-cell office:value-type="float" office:value="1.5"><text:p>1.5</text:p></table:table-cell>)",
        R"(<table:table-cell office:value-type="float" office:value="2" table:number-columns-spanned="2" )"
        R"(table:number-rows-spanned="2"><text:p>2</text:p></table:table-cell><table:covered-table-cell/>)",
        R"(<table:table-cell/><table:table-cell office:value-type="string"><text:p>a b</text:p></table:table-cell>)",
    };
    // What ends a row: nothing, and the ways a spreadsheet program pads it.
    const std::vector<std::string> paddings = {
        R"(<table:table-cell table:number-columns-repeated="16379"/>)",
        R"(<table:covered-table-cell/><table:table-cell table:style-name="ce2" table:number-columns-repeated="300"/>)",
        "\n  <table:table-cell/>\n  <table:table-cell table:number-columns-repeated=\"16000\"/>\n",
        R"(<table:table-cell/><!-- a note --><table:table-cell table:number-columns-repeated="200"/>)",
    };
    std::string padded, plain;
    for (std::size_t row = 0; row < 16; ++row) {
        const std::string cells = values[row % values.size()] + values[(row + 1) % values.size()];
        const std::string repeat = row % 4 == 3 ? R"( table:number-rows-repeated="3")" : "";
        padded += "<table:table-row" + repeat + ">" + cells + paddings[row % paddings.size()] + "</table:table-row>";
        plain += "<table:table-row" + repeat + ">" + cells + "</table:table-row>";
        if (row % 5 == 2) {  // rows of padding only, between the values
            padded += R"(<table:table-row table:number-rows-repeated="4"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)";
            plain += R"(<table:table-row table:number-rows-repeated="4"></table:table-row>)";
        }
    }
    padded += R"(<table:table-row table:number-rows-repeated="1048000"><table:table-cell table:number-columns-repeated="16384"/></table:table-row>)";
    const fs::path withPadding = TempFile("padded.ods"), without = TempFile("not-padded.ods");
    WriteZip(withPadding, Ods(padded, styles));
    WriteZip(without, Ods(plain, styles));
    const workbook::Workbook read = workbook::ParseWorkbookFile(withPadding.string());
    const workbook::Workbook twin = workbook::ParseWorkbookFile(without.string());
    EXPECT_EQ(CellsOf(read), CellsOf(twin));
    EXPECT_EQ(MergesOf(read), MergesOf(twin));
    EXPECT_GT(read.GetSheet(0)->Cells().size(), 40u);
    EXPECT_GT(read.GetSheet(0)->Merges().size(), 5u);

    // What orcus is given: no row ends padded, and the rest as written.
    const std::optional<std::string> given =
        workbook::parse::CompactEmptyCells(PartText(Ods(padded, styles)[2]));
    ASSERT_TRUE(given.has_value());
    for (const char* padding : {"\"16379\"", "\"16000\"", "\"16384\"", "\"300\"", "\"200\""})
        EXPECT_EQ(given->find(padding), std::string::npos) << padding;
    EXPECT_NE(given->find("<table:table-cell/><!-- a note --></table:table-row>"), std::string::npos);
}

TEST(WorkbookReaderProcess, AMissingReaderIsNamed) {
    workbook::ReaderLimits limits;
    limits.executable = TempFile("no-such-reader").string();
    try {
        workbook::ReadWorkbookFile(NumbersXlsx(1).string(), limits);
        ADD_FAILURE() << "read";
    } catch (const workbook::UnreadableError& e) {
        EXPECT_EQ(e.reason(), Reason::NoReader) << e.what();
        EXPECT_NE(std::string(e.what()).find("no-such-reader"), std::string::npos) << e.what();
    }
}

TEST(WorkbookReaderProcess, TheProgramFindsTheReaderBesideItselfOnly) {
    const std::string set = workbook::SetReaderExecutable("");
    EXPECT_EQ(workbook::ReaderExecutable(), (fs::read_symlink("/proc/self/exe").parent_path() / "trelva-read-workbook").string());
    workbook::SetReaderExecutable(set);
}

TEST(WorkbookReaderProcess, AProgramStartedWithSigchldIgnoredStillReads) {
    // As a script may leave it, inherited through exec: the kernel would reap
    // the reader before it is waited for.
    const auto before = ::signal(SIGCHLD, SIG_IGN);
    const workbook::Workbook book = workbook::ReadWorkbookFile(NumbersXlsx(2).string());
    ::signal(SIGCHLD, before);
    double value = 0;
    ASSERT_TRUE(book.GetSheet(0)->GetNumber(2, 10, value));
    EXPECT_EQ(value, 19.25);
}

TEST(WorkbookReaderProcess, TheReaderEndsItselfAtItsSoftProcessorBound) {
#ifdef TRELVA_ASAN
    GTEST_SKIP() << "too slow under AddressSanitizer";
#endif
    // The reader run as ReadWorkbookFile runs it, with a processor bound of
    // one second and no wall-time bound of the caller's: a file that takes
    // longer ends it with SIGXCPU (its caller says the file takes too long),
    // never the kernel's SIGKILL at the hard bound.
    const fs::path file = NumbersXlsx(100'000, true);  // the most cells a read takes, about 2 s here
    sys::SpawnRequest request;
    request.executable = workbook::ReaderExecutable();
    request.args = {"--memory", std::to_string(std::int64_t{2} << 30), "--seconds", "1", "--", file.string()};
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    request.fds = {{devNull, 1}};
    const int pid = sys::Spawn(request);
    ::close(devNull);
    const std::optional<sys::ExitStatus> status = sys::WaitFor(pid, std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value());
    if (status->exited && status->code == 0)
        GTEST_SKIP() << "this machine reads the file within a second of processor time";
    EXPECT_FALSE(status->exited);
    EXPECT_EQ(status->signal, SIGXCPU);
}

}  // namespace
