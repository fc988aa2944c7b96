// The read-back of every workbook the program exports, against the edits a
// user makes in a spreadsheet program: each case's workbook is the program's
// own export edited as a flat ODS and saved by LibreOffice, and either the
// edit is read exactly or the workbook is refused with sheet and cell named
// and the project left as it was (byte for byte).
#include "ConfigDialogsFixture.h"
#include "DialogsWorld.h"
#include "KeepRuleCases.h"
#include "UserEdits.h"
#include "RawWorkbook.h"

#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/excel/CExcelWrapper.h"
#include "dialogs/excel/SheetCheck.h"
#include "engine/calc/CTRELVACalc.h"
#include "engine/project/CProjectManager.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectTypes.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/system/NumberText.h"
#include "platform/system/TextCut.h"
#include "platform/workbook/DesktopSession.h"
#include "platform/workbook/WorkbookReader.h"
#include "platform/workbook/ZipPackage.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"

#include <QApplication>
#include <QMessageBox>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <tuple>

#include <sys/stat.h>

namespace shelltest {
namespace {

namespace fs = std::filesystem;
using dialogs::sheets::CellName;

enum class Reader { Leak, Target, Parts, StParts, Limits };

// What a case's check can look at.
struct Book {
    CTRELVAProject& project;
    int nb;
};

struct Case {
    Reader reader;
    const char* name;
    // The user's edit of the exported workbook (its first sheet is the reader's first sheet).
    std::function<void(UserEdit&, const Book&)> edit;
    // Refused: the sheet and cell the message names ("" cell: the sheet's name only).
    const char* sheet;
    std::function<std::string(const Book&)> cell;
    // Read: what the project holds afterwards.
    std::function<void(const Book&)> check;
};

workbook::Sheet& First(UserEdit& e) { return *e.book.GetSheet(0); }
workbook::Sheet& Named(UserEdit& e, const char* name) { return *e.book.FindSheet(name); }
std::function<std::string(const Book&)> At(int row, int col) {
    return [=](const Book&) { return CellName(row, col); };
}

constexpr double kSipUpper = 0.02;
// A TL upper limit with more digits than the workbook shows ("57.4"), and a
// lower limit that shows as the number a user may type over the upper one ("10.0").
constexpr double kTlUpper = 57.35;
constexpr double kTlLower = 10.04;

int FirstSelectedPart(const CTRELVAProject& project) {
    for (int g = 0; g < project.GetPartCount(); ++g)
        if (project.GetPart(g)->calcFlag) return g;
    return -1;
}

// The limits the limit cases start from: an ST(In) damping upper limit in
// every band, and the first selected part's TL upper limit in band 0 and
// lower limit in band 2.
void PrepareLimits(CTRELVAProject& project) {
    for (int b = 0; b < project.GetBandCount(); ++b) project.GetSipDlfLimits(1)->DataValue(b) = kSipUpper;
    project.GetPartsTlLimits(1)->DataValue(0, FirstSelectedPart(project)) = kTlUpper;
    project.GetPartsTlLimits(0)->DataValue(2, FirstSelectedPart(project)) = kTlLower;
}

double TlLimit(const Book& b, int upper, int band) {
    return b.project.GetPartsTlLimits(upper)->DataValue(band, FirstSelectedPart(b.project));
}

// The first selected part's front-side absorption upper limit in a band, as
// the read-back stored it.
double AlphaUpper(CTRELVAProject& project, int band) {
    std::vector<double> upper;
    CTRELVACalc(&project).CalcAcUpperLimits(upper, 0, FirstSelectedPart(project));
    return upper.at(static_cast<size_t>(band));
}

// Whether a message naming every one of the texts was shown.
bool ShownWith(std::initializer_list<QString> texts) {
    for (const auto& m : Scripted().messages.shown) {
        bool all = true;
        for (const QString& text : texts) all = all && m.text.contains(text);
        if (all) return true;
    }
    return false;
}

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        // Leak weights: first group's sheet, first leak in column C, bands from row 4.
        {Reader::Leak, "leak-row-inside", [](UserEdit& e, const Book&) { InsertRow(First(e), 6); }, "", At(6, 2), {}},
        {Reader::Leak, "leak-row-above", [](UserEdit& e, const Book&) { InsertRow(First(e), 2); }, "", At(2, 2), {}},
        {Reader::Leak, "leak-decimal-comma", [](UserEdit& e, const Book&) { First(e).SetText(5, 3, "0,37"); }, "",
         At(5, 3), {}},
        {Reader::Leak, "leak-formula-error", [](UserEdit& e, const Book&) { First(e).SetText(5, 3, "=1/0"); }, "",
         At(5, 3), {}},
        {Reader::Leak, "leak-id-merged",
         [](UserEdit& e, const Book&) {
             workbook::Sheet& s = First(e);
             s.SetText(2, 2, s.GetText(2, 2) + " " + s.GetText(2, 3));
             s.Clear(2, 3);
             e.merges.push_back({s.Name(), 2, 2, 2});
         },
         "", At(2, 2), {}},
        {Reader::Leak, "leak-sheet-renamed", [](UserEdit& e, const Book&) { First(e).SetName("My leaks"); }, "My leaks",
         [](const Book&) { return std::string(); },
         [](const Book&) {
             EXPECT_TRUE(ShownWith({framework::MessageText(IDS_SHEET_RENAMED_ADVICE, {std::string("My leaks"), std::string("%")})
                                        .section('%', 0, 0)}));
         }},
        // Target-cavity weights: "Target Cavity", bands from row 3.
        {Reader::Target, "target-row-inside", [](UserEdit& e, const Book&) { InsertRow(First(e), 5); }, "", At(5, 2), {}},
        // A cavity's name with a blank after it is still its cavity's.
        {Reader::Target, "target-name-with-blank",
         [](UserEdit& e, const Book&) {
             First(e).SetText(2, 3, First(e).GetText(2, 3) + " ");
             First(e).SetNumber(4, 3, 0.75);
         },
         nullptr, {},
         [](const Book& b) {
             std::vector<int> targets;
             b.project.GetTargetCavities(targets);
             EXPECT_EQ(b.project.GetTargetCavityWeightValue(1, targets.at(0)), 0.75);
         }},
        {Reader::Target, "target-formula-error", [](UserEdit& e, const Book&) { First(e).SetText(4, 3, "=1/0"); }, "",
         At(4, 3), {}},
        // Parts weights: TL from row 4, cavities from row nb + 6.
        {Reader::Parts, "parts-row-inside", [](UserEdit& e, const Book&) { InsertRow(First(e), 6); }, "", At(6, 2), {}},
        {Reader::Parts, "parts-decimal-comma",
         [](UserEdit& e, const Book& b) { First(e).SetText(b.nb + 7, 3, "0,37"); }, "",
         [](const Book& b) { return CellName(b.nb + 7, 3); }, {}},
        // Structure-borne weights: the "ST(In)" sheet, and the plate table from row nb + 7.
        {Reader::StParts, "st-decimal-comma", [](UserEdit& e, const Book&) { Named(e, "ST(In)").SetText(3, 3, "0,37"); },
         "ST(In)", At(3, 3), {}},
        {Reader::StParts, "st-row-inside-plates", [](UserEdit& e, const Book& b) { InsertRow(First(e), b.nb + 8); }, "",
         [](const Book& b) { return CellName(b.nb + 8, 2); }, {}},
        // The TL and panel weights of a part merged: the panel weight's cell is emptied.
        {Reader::StParts, "st-weights-merged", [](UserEdit& e, const Book&) { e.merges.push_back({First(e).Name(), 4, 3, 2}); },
         "", [](const Book&) { return std::string("C4:D4"); }, {}},
        // Limits: blocks from row 2 (id), 3 (headers), bands from row 4.
        {Reader::Limits, "limits-row-inside", [](UserEdit& e, const Book&) { InsertRow(Named(e, "TL"), 5); }, "TL",
         At(5, 2), {}},
        {Reader::Limits, "limits-formula-error", [](UserEdit& e, const Book&) { Named(e, "TL").SetText(4, 4, "=1/0"); },
         "TL", At(4, 4), {}},
        {Reader::Limits, "limits-lower-above-upper",
         [](UserEdit& e, const Book&) {
             Named(e, "TL").SetNumber(4, 4, 10.0);
             Named(e, "TL").SetNumber(4, 5, 20.0);
         },
         "TL", At(4, 5), {}},
        {Reader::Limits, "limits-negative-loss-factor",
         [](UserEdit& e, const Book&) { Named(e, "Dissipation of Panel").SetNumber(4, 4, -0.01); },
         "Dissipation of Panel", At(4, 4), {}},
        {Reader::Limits, "limits-half-read",
         [](UserEdit& e, const Book&) {
             Named(e, "TL").SetNumber(4, 4, 55.0);
             Named(e, "Dissipation of ST(In)").SetText(5, 5, "abc");
         },
         "Dissipation of ST(In)", At(5, 5), {}},
        {Reader::Limits, "limits-id-merged",
         [](UserEdit& e, const Book&) {
             workbook::Sheet& s = Named(e, "TL");
             s.SetText(2, 2, s.GetText(2, 2) + " " + s.GetText(2, 3));
             s.Clear(2, 3);
             e.merges.push_back({"TL", 2, 2, 2});
         },
         "TL", At(2, 2), {}},
        // A limit the user did not touch keeps its digits; one typed anew is taken as typed.
        {Reader::Limits, "limits-untouched-keep-their-digits",
         [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(5, 4, 61.25); }, nullptr, {},
         [](const Book& b) {
             const int g = FirstSelectedPart(b.project);
             EXPECT_EQ(b.project.GetPartsTlLimits(1)->DataValue(0, g), kTlUpper);
             EXPECT_EQ(b.project.GetPartsTlLimits(1)->DataValue(1, g), 61.25);
             EXPECT_EQ(b.project.GetSipDlfLimits(1)->DataValue(0), kSipUpper);
         }},
        // A lower limit above what the upper one's cell shows: refused,
        // saying what the project holds there.
        {Reader::Limits, "limits-lower-above-kept-upper",
         [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(4, 5, 57.5); }, "TL", At(4, 5),
         [](const Book&) {
             EXPECT_TRUE(ShownWith({framework::MessageText(IDS_LIMIT_CELL_HOLDS,
                                                           {std::string("D4"), std::string("57.4"), std::string("57.35")}),
                                    framework::MessageText(IDS_LIMITS_CROSSED_ADVICE)}));
         }},
        {Reader::Limits, "limits-no-limit-typed", [](UserEdit& e, const Book&) { Named(e, "TL").SetText(5, 4, "no limit"); },
         "TL", At(5, 4),
         [](const Book&) { EXPECT_TRUE(ShownWith({framework::MessageText(IDS_LIMIT_NUMBER_ADVICE)})); }},
        {Reader::Limits, "limits-column-inserted", [](UserEdit& e, const Book&) { InsertColumn(Named(e, "TL"), 3); },
         "TL", At(3, 3),
         [](const Book&) { EXPECT_TRUE(ShownWith({framework::MessageText(IDS_NOT_EXPORTED_ADVICE)})); }},
        // The lower limit typed as the number the upper one's cell shows
        // (57.4 over a kept 57.35): the band is pinned at 57.4, as the same
        // edit in CalcPartsList.txt pins it.
        {Reader::Limits, "limits-band-pinned-by-the-lower",
         [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(4, 5, 57.4); }, nullptr, {},
         [](const Book& b) {
             EXPECT_EQ(TlLimit(b, 1, 0), 57.4);
             EXPECT_EQ(TlLimit(b, 0, 0), 57.4);
         }},
        // The number a limit's cell shows, typed: taken, as is a band pinned
        // by one number in both cells.
        {Reader::Limits, "limits-typed-as-shown", [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(4, 4, 57.4); },
         nullptr, {}, [](const Book& b) { EXPECT_EQ(TlLimit(b, 1, 0), 57.4); }},
        {Reader::Limits, "limits-band-pinned",
         [](UserEdit& e, const Book&) {
             Named(e, "TL").SetNumber(4, 4, 57.4);
             Named(e, "TL").SetNumber(4, 5, 57.4);
         },
         nullptr, {},
         [](const Book& b) {
             EXPECT_EQ(TlLimit(b, 1, 0), 57.4);
             EXPECT_EQ(TlLimit(b, 0, 0), 57.4);
         }},
        // An upper limit typed below the lower limit the row keeps (10.04,
        // shown "10.0"): the upper limit's cell is named, with what the
        // project holds for the lower one; typed as the lower one shows, it
        // pins the band.
        {Reader::Limits, "limits-upper-below-kept-lower", [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(6, 4, 9.9); },
         "TL", At(6, 4),
         [](const Book&) {
             EXPECT_TRUE(ShownWith({framework::MessageText(IDS_LIMIT_CELL_HOLDS,
                                                           {std::string("E6"), std::string("10.0"), std::string("10.04")})}));
         }},
        {Reader::Limits, "limits-upper-pinned-on-kept-lower",
         [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(6, 4, 10.0); }, nullptr, {},
         [](const Book& b) {
             EXPECT_EQ(TlLimit(b, 1, 2), 10.0);
             EXPECT_EQ(TlLimit(b, 0, 2), 10.0);
         }},
        {Reader::Limits, "limits-merged", [](UserEdit& e, const Book&) { e.merges.push_back({"TL", 4, 4, 2}); }, "TL",
         [](const Book&) { return std::string("D4:E4"); }, {}},
        {Reader::Limits, "limits-decimal-comma", [](UserEdit& e, const Book&) { Named(e, "TL").SetText(5, 4, "61,5"); },
         "TL", At(5, 4), {}},
        // An id with a blank after it is still its part's.
        {Reader::Limits, "limits-id-with-blank",
         [](UserEdit& e, const Book&) {
             workbook::Sheet& s = Named(e, "TL");
             s.SetText(2, 2, s.GetText(2, 2) + " ");
             s.SetNumber(5, 4, 61.25);
         },
         nullptr, {}, [](const Book& b) { EXPECT_EQ(TlLimit(b, 1, 1), 61.25); }},
        // A limit typed as a formula, computed by the spreadsheet program: taken, and listed after the read.
        {Reader::Limits, "limits-formula-listed", [](UserEdit& e, const Book&) { Named(e, "TL").SetText(5, 4, "=60+1.25"); },
         nullptr, {},
         [](const Book& b) {
             EXPECT_EQ(TlLimit(b, 1, 1), 61.25);
             EXPECT_TRUE(ShownWith({framework::MessageText(IDS_FORMULA_VALUE_LINE, {std::string("TL"), std::string("D5"),
                                                                                    std::string("=60+1.25"),
                                                                                    std::string("61.25")})}));
         }},
        {Reader::Limits, "limits-retyped-as-shown-differently",
         [](UserEdit& e, const Book&) { Named(e, "TL").SetNumber(4, 4, 57.3); }, nullptr, {},
         [](const Book& b) { EXPECT_EQ(b.project.GetPartsTlLimits(1)->DataValue(0, FirstSelectedPart(b.project)), 57.3); }},
        // Alpha limits outside [0, 1] are stored clamped, and the message after the read-back lists them.
        {Reader::Limits, "limits-alpha-clamped-and-listed",
         [](UserEdit& e, const Book&) {
             Named(e, "Alpha").SetNumber(5, 4, 1.5);
             Named(e, "Alpha").SetNumber(6, 4, -0.2);
         },
         nullptr, {},
         [](const Book& b) {
             EXPECT_EQ(AlphaUpper(b.project, 0), 1.0);
             EXPECT_EQ(AlphaUpper(b.project, 1), 0.0);
             for (const auto& [cell, text, stored] : {std::tuple{"D5", "1.5", "1"}, std::tuple{"D6", "-0.2", "0"}})
                 EXPECT_TRUE(ShownWith({framework::MessageText(IDS_LIMIT_ALPHA_CLAMPED,
                                                               {std::string("Alpha"), std::string(cell),
                                                                std::string(text), std::string(stored)})}))
                     << cell;
         }},
        {Reader::Limits, "limits-note-below-st-in",
         [](UserEdit& e, const Book& b) { Named(e, "Dissipation of ST(In)").SetText(4 + b.nb, 2, "checked by K."); },
         nullptr, {},
         [](const Book& b) {
             for (int band = 0; band < b.nb; ++band)
                 EXPECT_EQ(b.project.GetSipDlfLimits(1)->DataValue(band), kSipUpper) << band;
         }},
    };
    return cases;
}

std::vector<std::uint8_t> Bytes(CTRELVAProject& project) {
    archive::Archive ar;
    project.Serialize(ar);
    return ar.TakeBuffer();
}

class WorkbookEdits : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        user = InstallPathOpener();
        PrepareLimits(*project);
    }
    Book Context() { return {*project, project->GetBandCount()}; }

    dialogs::WeightEditor* OpenEditor(Reader reader) {
        switch (reader) {
        case Reader::Leak: doc->OpenLeakWeight(nullptr); return CDlgLeakWeight::Instance();
        case Reader::Target: doc->OpenTargetCavityWeight(nullptr); return CDlgTargetCavityWeight::Instance();
        case Reader::Parts: doc->OpenPartsWeight(nullptr); return CDlgPartsWeight::Instance();
        case Reader::StParts: doc->OpenStPartsWeight(nullptr); return CDlgStPartsWeight::Instance();
        case Reader::Limits: break;
        }
        return nullptr;
    }
    // Shows the reader's workbook (the file opened comes to the user) and
    // reads it back when `confirm`. The limits are read by the set-up
    // dialog's OK; a refusal asks to show them again, which is declined, as
    // is the weight editors' question that comes again after a refusal.
    void Show(Reader reader, bool confirm) {
        if (reader == Reader::Limits) {
            Scripted().messages.answers = {IDOK};
            doc->SelectCalcParts();
            CDlgSelCalcParts::Instance()->RunCommand(51201);
            Scripted().messages.answers = {IDOK, IDOK, IDCANCEL};
            if (confirm) CDlgSelCalcParts::Instance()->RunCommand(IDOK);
        } else {
            Scripted().messages.answers = {confirm ? IDOK : IDCANCEL, IDOK, IDCANCEL};
            OpenEditor(reader)->OnExcel();
            Scripted().messages.answers.clear();
        }
        CloseAll();
    }
    void CloseAll() {
        dialogs::CloseAllToolDialogs();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every case's workbook of the program, saved by LibreOffice in one run.
    const std::map<std::string, fs::path>& Saved() {
        static std::map<std::string, fs::path> saved;
        if (!saved.empty()) return saved;
        std::map<Reader, workbook::Workbook> exports;
        for (Reader reader : {Reader::Leak, Reader::Target, Reader::Parts, Reader::StParts, Reader::Limits}) {
            user->open = [&](const std::string& path) { exports[reader] = workbook::ReadWorkbookFile(path); };
            Show(reader, false);
        }
        user->open = nullptr;
        std::vector<UserEdit> edits;
        for (const Case& c : Cases()) {
            UserEdit edit{c.name, exports[c.reader], {}};
            c.edit(edit, Context());
            edits.push_back(std::move(edit));
        }
        // The parts-list workbook as the program writes it, opened and saved by LibreOffice.
        const fs::path partsList = WorkDir() / "parts-list-export" / "PartsList.xls";
        fs::create_directories(partsList.parent_path());
        doc->SetPartsGroup();
        Scripted().files.answers = {{QString::fromStdString(partsList.string())}};
        CDlgSetPartsGroup::Instance()->RunCommand(1153);
        Scripted().files.answers.clear();
        CloseAll();
        edits.push_back({"parts-list", {}, {}, fs::path(partsList).replace_extension(".xlsx")});
        saved = SaveAsTheUser(edits);
        return saved;
    }

    // Reads the case's saved workbook back as the user confirms it; the
    // file read is `read`.
    void ReadBack(const Case& c) {
        const fs::path file = Saved().at(c.name);
        ASSERT_TRUE(fs::exists(file)) << c.name;
        user->open = [file, this](const std::string& shown) {
            read = shown;
            SaveOver(file, shown);
        };
        Scripted().messages.shown.clear();
        doc->SetModifiedFlag(false);
        Show(c.reader, true);
        user->open = nullptr;
    }

    PathOpener* user = nullptr;
    std::string read;
};

// The sheet and cell a refusal names, in the message the user saw, which
// says what to do and ends naming the file read.
bool Names(const std::string& sheet, const std::string& cell, const std::string& file) {
    // What to do: the advice that follows a refusal, or the one a message
    // carries itself (merged cells, a cell a formula gives).
    std::vector<QString> advice;
    for (const int id : {IDS_LIMIT_NUMBER_ADVICE, IDS_WEIGHT_NUMBER_ADVICE, IDS_LOSS_LIMIT_ADVICE,
                         IDS_LIMITS_CROSSED_ADVICE, IDS_UNKNOWN_NAME_ADVICE, IDS_NOT_EXPORTED_ADVICE,
                         IDS_FORMULA_TRUE_ZERO_ADVICE, IDS_CELL_HOLDS_FORMULA, IDS_CELL_HOLDS_FORMULA_TO_RECALCULATE})
        advice.push_back(framework::MessageText(id));
    for (const int id : {IDS_SHEET_RENAMED_ADVICE, IDS_MERGED_VALUE_CELLS})
        advice.push_back(framework::MessageText(id, {std::string("%"), std::string("%")}).section('%', -1));
    const QString fileLine = "\n" + framework::MessageText(IDS_WORKBOOK_READ_FILE, {file});
    for (const auto& m : Scripted().messages.shown)
        if (m.text.contains(QString::fromStdString("\"" + sheet + "\"")) &&
            (cell.empty() || m.text.contains(QString::fromStdString(" " + cell))) && m.text.contains(fileLine) &&
            std::any_of(advice.begin(), advice.end(), [&](const QString& a) { return m.text.contains(a); }))
            return true;
    return false;
}

TEST_F(WorkbookEdits, EachEditIsReadExactlyOrRefusedWithItsCellAndNothingApplied) {
    Saved();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Book book = Context();
        // The sheet a refusal names: the reader's first sheet unless the case says.
        std::string sheet = c.sheet ? c.sheet : "";
        if (c.sheet && sheet.empty()) {
            user->open = [&](const std::string& path) { sheet = workbook::ReadWorkbookFile(path).GetSheet(0)->Name(); };
            Show(c.reader, false);
        }
        const std::vector<std::uint8_t> before = Bytes(*project);
        ReadBack(c);
        if (c.sheet) {
            EXPECT_TRUE(Names(sheet, c.cell(book), read)) << sheet << " " << c.cell(book);
            EXPECT_TRUE(Bytes(*project) == before) << "nothing of a refused workbook is applied";
            EXPECT_FALSE(doc->IsModified());
            if (c.check) c.check(book);
        } else {
            c.check(book);
        }
    }
}

// The parts-list workbook the program writes (never read back by it), as
// LibreOffice opens and saves it: every part's id and name are still texts
// ("007" stays "007"), under the headers.
TEST_F(WorkbookEdits, ThePartsListAsLibreOfficeSavesItHoldsItsIdsAndNames) {
    ExpectPartsList(*project, Saved().at("parts-list"));
}

// Each kind of cell another program writes, as a target-cavity weight: a
// number is read exactly, an empty cell (an empty shared string included)
// reads 0, and a cell that is no number refuses the workbook, naming the
// cell, quoting what the spreadsheet shows and saying what it holds; the
// same in a package whose relationships name absolute targets.
TEST_F(WorkbookEdits, EachKindOfCellIsReadOrRefusedWithWhatItShows) {
    using rawbook::CellRead;
    using Held = workbook::Cell::Held;
    workbook::Workbook exported;
    user->open = [&](const std::string& path) { exported = workbook::ReadWorkbookFile(path); };
    Show(Reader::Target, false);
    ASSERT_EQ(exported.SheetCount(), 1);
    const workbook::Sheet& sheet = *exported.GetSheet(0);
    std::vector<int> targets;
    project->GetTargetCavities(targets);
    ASSERT_FALSE(targets.empty());
    const int band = 1;  // row 4, the first target cavity in column C
    const std::map<Held, int> notes = {{Held::Date, IDS_CELL_HOLDS_DATE},
                                       {Held::Time, IDS_CELL_HOLDS_TIME},
                                       {Held::Boolean, IDS_CELL_HOLDS_BOOLEAN},
                                       {Held::Error, IDS_CELL_HOLDS_ERROR},
                                       {Held::Formula, IDS_CELL_HOLDS_FORMULA},
                                       {Held::Recalculate, IDS_CELL_HOLDS_FORMULA_TO_RECALCULATE}};
    // Each cell in a package as Excel writes it, and as openpyxl does (its
    // relationships name absolute targets).
    for (const auto& [c, absolute] : [] {
             std::vector<std::pair<rawbook::CellCase, bool>> all;
             for (const rawbook::CellCase& c : rawbook::CellCases()) all.emplace_back(c, false), all.emplace_back(c, true);
             return all;
         }()) {
        SCOPED_TRACE(std::string(c.label) + (absolute ? ", absolute targets" : ""));
        const fs::path file = WorkDir() / "cell-edit.xlsx";
        const std::vector<rawbook::Part> parts =
            rawbook::Xlsx(rawbook::Text("", rawbook::SheetXml(sheet, {{{4, 3}, rawbook::XlsxCell(c, "C4")}})),
                          rawbook::Text("", rawbook::kCellStrings), rawbook::Text("", rawbook::kCellStyles), sheet.Name(),
                          c.recalculate);
        rawbook::WriteZip(file, absolute ? rawbook::WithAbsoluteTargets(parts) : parts);
        user->open = [file](const std::string& shown) { SaveOver(file, shown); };
        project->GetTargetCavityWeight()->DataValue(band, targets[0]) = 3.0;
        Scripted().messages.shown.clear();
        Show(Reader::Target, true);
        user->open = nullptr;
        const double weight = project->GetTargetCavityWeightValue(band, targets[0]);
        if (c.read.kind != CellRead::IsRefused) {
            EXPECT_EQ(weight, c.read.kind == CellRead::IsNumber ? c.read.value : 0.0);
            continue;
        }
        EXPECT_EQ(weight, 3.0) << "nothing of a refused workbook is applied";
        QString message = framework::MessageText(IDS_WEIGHT_NOT_A_NUMBER, {sheet.Name(), std::string("C4"), c.read.text});
        if (const auto note = notes.find(c.read.held); note != notes.end())
            message += "\n" + framework::MessageText(note->second);
        bool shown = false;
        for (const auto& m : Scripted().messages.shown) shown = shown || m.text.contains(message);
        EXPECT_TRUE(shown) << message.toStdString();
    }
}

// The keep rule's table (tests/KeepRuleCases.h) through the workbook
// read-back: a target-cavity weight cell holding what the export wrote, or
// that number at the 15 digits Excel and LibreOffice keep, keeps the stored
// weight with all its digits; another number is taken.
TEST_F(WorkbookEdits, TheKeepRuleTableThroughTheWorkbookReadBack) {
    workbook::Workbook exported;
    user->open = [&](const std::string& path) { exported = workbook::ReadWorkbookFile(path); };
    Show(Reader::Target, false);
    ASSERT_EQ(exported.SheetCount(), 1);
    const workbook::Sheet& sheet = *exported.GetSheet(0);
    std::vector<int> targets;
    project->GetTargetCavities(targets);
    ASSERT_FALSE(targets.empty());
    const int band = 1;  // row 4, the first target cavity in column C
    for (const keeprule::Case& c : keeprule::kCases) {
        SCOPED_TRACE(c.what);
        const fs::path file = WorkDir() / "keep-rule.xlsx";
        const std::string cell = "<c r=\"C4\"><v>" + text::FormatC("%.17g", c.cell) + "</v></c>";
        rawbook::WriteZip(file, rawbook::Xlsx(rawbook::Text("", rawbook::SheetXml(sheet, {{{4, 3}, cell}})),
                                              std::nullopt, std::nullopt, sheet.Name()));
        user->open = [file](const std::string& shown) { SaveOver(file, shown); };
        project->GetTargetCavityWeight()->DataValue(band, targets[0]) = c.stored;
        Show(Reader::Target, true);
        user->open = nullptr;
        EXPECT_EQ(project->GetTargetCavityWeightValue(band, targets[0]), c.cellKept ? c.stored : c.cell);
    }
}

// The workbook as xlsxwriter (libxlsxwriter) writes it: its numbers and texts,
// and formulas in the cells of a sheet given, each stored with 0 (or with
// its true result `result`) in a workbook that asks to be recalculated on opening.
void WriteAsXlsxwriter(const workbook::Workbook& book, const std::string& sheetName,
                       const std::map<std::pair<int, int>, std::string>& formulas, const fs::path& path,
                       double result = 0.0) {
    lxw_workbook* wb = workbook_new(path.c_str());
    ASSERT_NE(wb, nullptr);
    for (int i = 0; i < book.SheetCount(); ++i) {
        const workbook::Sheet& sheet = *book.GetSheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.Name().c_str());
        const bool edited = sheet.Name() == sheetName;
        for (const auto& [at, cell] : sheet.Cells()) {
            const auto row = static_cast<lxw_row_t>(at.first - 1);
            const auto col = static_cast<lxw_col_t>(at.second - 1);
            if (edited && formulas.count(at)) continue;
            if (cell.IsNumber()) worksheet_write_number(ws, row, col, cell.number, nullptr);
            else worksheet_write_string(ws, row, col, cell.text.c_str(), nullptr);
        }
        if (edited)
            for (const auto& [at, formula] : formulas)
                worksheet_write_formula_num(ws, static_cast<lxw_row_t>(at.first - 1),
                                            static_cast<lxw_col_t>(at.second - 1), formula.c_str(), nullptr, result);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Limits typed as formulas in a workbook its writer left to be computed on
// opening (xlsxwriter): refused with the first formula's cell and what it
// holds, saying that the writer left the results to be recalculated and how
// to recalculate them (a true result stored with them cannot be told from a
// placeholder) and naming the file, never read as 0 nor refused as a lower
// limit above an upper one that was never computed; nothing is applied.
TEST_F(WorkbookEdits, LimitFormulasNeverComputedAreRefusedWithTheirCell) {
    struct Formulas {
        const char* label;
        std::map<std::pair<int, int>, std::string> cells;
        const char* cell;
        const char* shown;
        double result;
    };
    const std::vector<Formulas> cases = {
        {"upper limit a formula, lower limit a number", {{{4, 4}, "=57+0.35"}}, "D4", "=57+0.35", 0.0},
        {"both limits formulas", {{{5, 4}, "=57+0.35"}, {{5, 5}, "=5+5"}}, "D5", "=57+0.35", 0.0},
        {"a formula stored with its true result", {{{4, 4}, "=57+0.35"}}, "D4", "=57+0.35", 57.35},
    };
    Show(Reader::Limits, false);  // the first export adds the limit functions it writes, as every case's does
    for (const Formulas& c : cases) {
        SCOPED_TRACE(c.label);
        std::string shownFile;
        user->open = [&](const std::string& shown) {
            shownFile = shown;
            workbook::Workbook limits = workbook::ReadWorkbookFile(shown);
            limits.FindSheet("TL")->SetNumber(4, 5, 20.0);
            const fs::path edited = WorkDir() / "limits-xlsxwriter.xlsx";
            WriteAsXlsxwriter(limits, "TL", c.cells, edited, c.result);
            SaveOver(edited, shown);
        };
        const std::vector<std::uint8_t> before = Bytes(*project);
        doc->SetModifiedFlag(false);
        Scripted().messages.shown.clear();
        Show(Reader::Limits, true);
        user->open = nullptr;
        const QString refusal = framework::MessageText(IDS_LIMIT_NOT_A_NUMBER, {std::string("TL"), std::string(c.cell),
                                                                                std::string(c.shown)}) +
                                "\n" + framework::MessageText(IDS_CELL_HOLDS_FORMULA_TO_RECALCULATE) + "\n" +
                                framework::MessageText(IDS_WORKBOOK_READ_FILE, {shownFile});
        EXPECT_TRUE(ShownWith({refusal})) << refusal.toStdString();
        EXPECT_FALSE(ShownWith({framework::MessageText(IDS_CELL_HOLDS_FORMULA)}));
        for (const auto& m : Scripted().messages.shown)
            EXPECT_FALSE(m.text.contains(QStringLiteral("E4")) || m.text.contains(QStringLiteral("E5"))) << m.text.toStdString();
        EXPECT_TRUE(Bytes(*project) == before) << "nothing of a refused workbook is applied";
        EXPECT_FALSE(doc->IsModified());
    }
}

// A workbook as LibreOffice (or Gnumeric) saves xlsxwriter's without
// recalculating it: every part as xlsxwriter wrote it, formulas with their
// stored results, but without the request to recalculate on opening.
void WriteAsSavedWithoutRecalculating(const workbook::Workbook& book, const std::string& sheetName,
                                      const std::map<std::pair<int, int>, std::string>& formulas, double result,
                                      const fs::path& path) {
    const fs::path written = WorkDir() / "xlsxwriter-before-saving.xlsx";
    WriteAsXlsxwriter(book, sheetName, formulas, written, result);
    std::ifstream in(written, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<workbook::ZipPackage> zip = workbook::ZipPackage::Open(bytes);
    ASSERT_TRUE(zip);
    std::vector<rawbook::Part> parts;
    std::vector<std::string> names = {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "docProps/core.xml",
                                      "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                      "xl/theme/theme1.xml", "xl/sharedStrings.xml"};
    for (int sheet = 1; sheet <= book.SheetCount(); ++sheet)
        names.push_back("xl/worksheets/sheet" + std::to_string(sheet) + ".xml");
    for (const std::string& name : names) {
        std::string part;
        if (!zip->Read(name, part)) continue;
        if (name == "xl/workbook.xml") {
            const size_t flag = part.find(" fullCalcOnLoad=\"1\"");
            ASSERT_NE(flag, std::string::npos);
            part.erase(flag, std::string(" fullCalcOnLoad=\"1\"").size());
        }
        parts.push_back(rawbook::Text(name, part));
    }
    rawbook::WriteZip(path, parts);
}

// Values taken from formulas of a workbook saved without recalculating
// (LibreOffice keeps xlsxwriter's placeholder 0 as the stored result and
// drops the request to recalculate): a stored 0 of a formula that is not a
// constant 0 is refused, naming the cell, the formula and the file, with
// the advice to recalculate, and nothing is applied, for a weight as for a
// limit; a constant 0 is taken and listed. A true result that puts a lower
// limit above the upper one is named in that refusal, with the file.
TEST_F(WorkbookEdits, FormulaResultsSavedWithoutRecalculatingAreRefusedAsPlaceholdersOrListed) {
    std::vector<int> targets;
    project->GetTargetCavities(targets);
    ASSERT_FALSE(targets.empty());
    struct Formulas {
        const char* label;
        Reader reader;
        const char* sheet;  // "" the reader's first sheet
        std::pair<int, int> at;
        const char* formula;
        double result;
        std::function<QString(const std::string& sheet, const std::string& file)> shown;  // "" when read
    };
    const auto placeholder = [](const char* cell, const char* formula) {
        return [=](const std::string& sheet, const std::string& file) {
            return framework::MessageText(IDS_CELL_FORMULA_PLACEHOLDER, {sheet, std::string(cell), std::string(formula)}) +
                   "\n" + framework::MessageText(IDS_FORMULA_TRUE_ZERO_ADVICE) + "\n" +
                   framework::MessageText(IDS_WORKBOOK_READ_FILE, {file});
        };
    };
    const std::vector<Formulas> cases = {
        {"a weight's placeholder", Reader::Target, "", {4, 3}, "=0.25+0.12", 0.0, placeholder("C4", "=0.25+0.12")},
        {"a limit's placeholder", Reader::Limits, "TL", {4, 4}, "=57+0.35", 0.0, placeholder("D4", "=57+0.35")},
        {"a weight of a constant 0", Reader::Target, "", {4, 3}, "=0", 0.0, {}},
        {"a limit's true result below the lower limit", Reader::Limits, "TL", {4, 4}, "=5+5", 10.0,
         [](const std::string& sheet, const std::string& file) {
             return framework::MessageText(IDS_LIMIT_LOWER_ABOVE_UPPER, {sheet, std::string("E4"), std::string("20")}) +
                    "\n" + framework::MessageText(IDS_CELL_FORMULA_RESULT, {std::string("D4"), std::string("10")}) +
                    "\n" + framework::MessageText(IDS_LIMITS_CROSSED_ADVICE) + "\n" +
                    framework::MessageText(IDS_WORKBOOK_READ_FILE, {file});
         }},
    };
    Show(Reader::Limits, false);  // the first export adds the limit functions it writes, as every case's does
    for (const Formulas& c : cases) {
        SCOPED_TRACE(c.label);
        project->GetTargetCavityWeight()->DataValue(1, targets[0]) = 3.0;
        std::string shown, sheet = c.sheet;
        user->open = [&](const std::string& path) {
            shown = path;
            workbook::Workbook book = workbook::ReadWorkbookFile(path);
            if (sheet.empty()) sheet = book.GetSheet(0)->Name();
            if (c.reader == Reader::Limits) book.FindSheet("TL")->SetNumber(4, 5, 20.0);
            const fs::path saved = WorkDir() / "saved-without-recalculating.xlsx";
            WriteAsSavedWithoutRecalculating(book, sheet, {{c.at, c.formula}}, c.result, saved);
            SaveOver(saved, path);
        };
        const std::vector<std::uint8_t> before = Bytes(*project);
        doc->SetModifiedFlag(false);
        Scripted().messages.shown.clear();
        Show(c.reader, true);
        user->open = nullptr;
        if (!c.shown) {
            EXPECT_EQ(project->GetTargetCavityWeightValue(1, targets[0]), 0.0);
            EXPECT_TRUE(ShownWith({framework::MessageText(IDS_FORMULA_VALUE_LINE,
                                                          {sheet, std::string("C4"), std::string(c.formula), std::string("0")})}));
            continue;
        }
        const QString refusal = c.shown(sheet, shown);
        EXPECT_TRUE(ShownWith({refusal})) << refusal.toStdString();
        EXPECT_TRUE(Bytes(*project) == before) << "nothing of a refused workbook is applied";
        EXPECT_FALSE(doc->IsModified());
    }
}

// The sheet names and cells a read-back quotes are cut, however long the
// workbook holds them: a message of megabytes would freeze the window while
// it is laid out.
TEST_F(WorkbookEdits, QuotedSheetNamesAndCellsAreCut) {
    CExcelWrapper excel;
    ASSERT_TRUE(excel.CreateApplication(false));
    ASSERT_TRUE(excel.OpenWorkbook(nullptr));
    const std::string name(5000, 'L'), cell(100000, 'C');
    excel.AddSheet(name.c_str(), 0);
    ASSERT_TRUE(excel.ActivateSheetByName(name.c_str()));
    ASSERT_TRUE(excel.SetCellText(2, 2, cell));
    const std::string cutName = text::CutForMessage(name), cutCell = text::CutForMessage(cell);
    ASSERT_EQ(cutName, std::string(text::kMostQuotedChars, 'L') + "\u2026");
    const auto refusal = [](const std::function<void()>& check) {
        try {
            check();
        } catch (const dialogs::sheets::Refused& e) {
            return std::string(e.what());
        }
        return std::string("not refused");
    };
    const std::string renamed = refusal([&] { dialogs::sheets::ExpectSheets(excel, {"P01"}); });
    const std::string changed = refusal([&] { dialogs::sheets::Expect(excel, 2, 2, "Freq.[Hz]"); });
    EXPECT_NE(renamed.find("\"" + cutName + "\""), std::string::npos) << renamed;
    EXPECT_NE(changed.find("\"" + cutName + "\", cell B2, holds \"" + cutCell + "\""), std::string::npos) << changed;
    for (const std::string& message : {renamed, changed}) EXPECT_LT(message.size(), 1000u);
}

// A read-back that fails (a damaged save, here a reader that crashes on it)
// names the file, and the question comes again: OK reads the same file once
// the user saved it anew. An encrypted save beside the export in the
// spreadsheet program's own format is named as that file.
TEST_F(WorkbookEdits, AFailedReadBackNamesTheFileReadAndIsAskedForAgain) {
    std::vector<int> targets;
    project->GetTargetCavities(targets);
    ASSERT_FALSE(targets.empty());
    const int band = 1;  // row 4, the first target cavity in column C
    project->GetTargetCavityWeight()->DataValue(band, targets[0]) = 3.0;
    const fs::path crash = WorkDir() / "crashing-reader.sh";
    std::ofstream(crash) << "#!/bin/sh\nkill -SEGV $$\n";
    ::chmod(crash.c_str(), 0755);
    std::string shown, reader;
    user->open = [&](const std::string& path) {
        shown = path;
        workbook::Workbook book = workbook::ReadWorkbookFile(path);
        book.GetSheet(0)->SetNumber(4, 3, 0.75);
        const fs::path edited = WorkDir() / "target-edited.xlsx";
        workbook::WriteXlsx(book, edited.string());
        SaveOver(edited, path);
        reader = workbook::SetReaderExecutable(crash.string());  // the save is damaged
    };
    const QString damaged = framework::MessageText(IDS_WORKBOOK_DAMAGED);
    Scripted().messages.shown.clear();
    Scripted().messages.onShow = [&](const QString& text) {
        if (text.contains(damaged)) workbook::SetReaderExecutable(reader);  // the user saves it anew
    };
    Scripted().messages.answers = {IDOK, IDOK, IDOK, IDCANCEL};
    OpenEditor(Reader::Target)->OnExcel();
    Scripted().messages.onShow = nullptr;
    Scripted().messages.answers.clear();
    if (!reader.empty()) workbook::SetReaderExecutable(reader);
    user->open = nullptr;
    CloseAll();
    EXPECT_TRUE(ShownWith({framework::MessageText(IDS_WORKBOOK_CANNOT_READ, {shown}), damaged}));
    int asked = 0;
    for (const auto& m : Scripted().messages.shown) asked += m.text.contains(framework::MessageText(IDS_EXCEL_EDIT_FINISHED));
    EXPECT_EQ(asked, 2) << "asked again after the failure";
    EXPECT_EQ(project->GetTargetCavityWeightValue(band, targets[0]), 0.75);

    // An encrypted ods saved beside the export is named as the ods.
    std::vector<rawbook::Part> ods = rawbook::Ods("<table:table-row/>");
    ods[1] = rawbook::Text("META-INF/manifest.xml",
                           R"x(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)x"
                           R"x(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml">)x"
                           R"x(<manifest:encryption-data manifest:checksum-type="SHA1/1K" manifest:checksum="AAAA"/>)x"
                           R"x(</manifest:file-entry></manifest:manifest>)x");
    fs::path locked;
    user->open = [&](const std::string& path) {
        locked = fs::path(path).replace_extension(".ods");
        rawbook::WriteZip(locked, ods);
        fs::last_write_time(locked, fs::last_write_time(path) + std::chrono::seconds(2));
    };
    Scripted().messages.shown.clear();
    Scripted().messages.answers = {IDOK, IDOK, IDCANCEL};
    OpenEditor(Reader::Target)->OnExcel();
    Scripted().messages.answers.clear();
    user->open = nullptr;
    CloseAll();
    EXPECT_TRUE(ShownWith({framework::MessageText(IDS_WORKBOOK_ENCRYPTED, {locked.string()})}));
}

// The messages of a refused cell, a text file's misread fields and an
// encrypted workbook as the user sees them, in English and Japanese, when
// TRELVA_SCREENSHOT_DIR names a folder.
TEST_F(WorkbookEdits, Screens) {
    const char* dir = std::getenv("TRELVA_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "TRELVA_SCREENSHOT_DIR not set";
    workbook::Workbook exported;
    user->open = [&](const std::string& path) { exported = workbook::ReadWorkbookFile(path); };
    Show(Reader::Target, false);
    const auto& cases = rawbook::CellCases();
    const auto found = std::find_if(cases.begin(), cases.end(),
                                    [](const rawbook::CellCase& c) { return c.read.held == workbook::Cell::Held::Date; });
    ASSERT_NE(found, cases.end());
    const rawbook::CellCase& date = *found;
    const fs::path book = WorkDir() / "date-cell.xlsx";
    rawbook::WriteZip(book, rawbook::Xlsx(rawbook::Text("", rawbook::SheetXml(*exported.GetSheet(0), {{{4, 3}, rawbook::XlsxCell(date, "C4")}})),
                                          rawbook::Text("", rawbook::kCellStrings), rawbook::Text("", rawbook::kCellStyles),
                                          exported.GetSheet(0)->Name()));
    const fs::path text = WorkDir() / "TargetCavityWeight.txt";
    {
        std::vector<int> targets;
        project->GetTargetCavities(targets);
        std::ofstream(text) << "Freq.[Hz]\t" << project->GetCavity(targets[0])->name
                            << "\r\n100\t95,5\r\n125\t0.37kg\r\n160\tnan\r\n200\t1e999\r\n";
    }
    // A band line deleted in the middle, and a field that is no number.
    const fs::path shifted = WorkDir() / "shifted" / "TargetCavityWeight.txt";
    {
        fs::create_directories(shifted.parent_path());
        std::vector<int> targets;
        project->GetTargetCavities(targets);
        std::ofstream(shifted) << "Freq.[Hz]\t" << project->GetCavity(targets[0])->name
                               << "\r\n" << project->GetFrequency(0) << "\t1\r\n" << project->GetFrequency(2)
                               << "\tn/a\r\n" << project->GetFrequency(3) << "\t2\r\n";
    }
    // Formula cells: one without its result, one of a workbook its writer marked for recalculation.
    std::vector<std::pair<fs::path, std::string>> formulaBooks;
    for (const workbook::Cell::Held held : {workbook::Cell::Held::Formula, workbook::Cell::Held::Recalculate}) {
        const auto formula = std::find_if(cases.begin(), cases.end(),
                                          [&](const rawbook::CellCase& c) { return c.read.held == held; });
        ASSERT_NE(formula, cases.end());
        const fs::path file = WorkDir() / (held == workbook::Cell::Held::Formula ? "formula.xlsx" : "recalculate.xlsx");
        rawbook::WriteZip(file, rawbook::Xlsx(rawbook::Text("", rawbook::SheetXml(*exported.GetSheet(0), {{{4, 3}, rawbook::XlsxCell(*formula, "C4")}})),
                                              rawbook::Text("", rawbook::kCellStrings), rawbook::Text("", rawbook::kCellStyles),
                                              exported.GetSheet(0)->Name(), formula->recalculate));
        formulaBooks.emplace_back(file, held == workbook::Cell::Held::Formula ? "workbook-formula-cell" : "workbook-recalculate-cell");
    }
    const auto grab = [&](const QString& message, const QString& name) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("TRELVA"), message, QMessageBox::Ok);
        box.show();
        QApplication::processEvents();
        ASSERT_TRUE(box.grab().save(QStringLiteral("%1/%2.png").arg(dir, name)));
    };
    for (const auto& [language, suffix] : {std::pair{9, "eng"}, std::pair{17, "jpn"}}) {
        App().SetLanguage(language);
        user->open = [book](const std::string& shown) { SaveOver(book, shown); };
        Scripted().messages.shown.clear();
        Show(Reader::Target, true);
        // The refusal names the cell; the question to read the workbook again follows it.
        const auto& shown = Scripted().messages.shown;
        const auto refusal = std::find_if(shown.begin(), shown.end(),
                                          [](const auto& m) { return m.text.contains(QStringLiteral("C4")); });
        ASSERT_NE(refusal, shown.end());
        grab(refusal->text, QStringLiteral("workbook-date-cell-%1").arg(suffix));
        Scripted().messages.shown.clear();
        CProjectManager(project).ReadTargetCavityWeightFile(text.string());
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-file-fields-%1").arg(suffix));
        Scripted().messages.shown.clear();
        CProjectManager(project).ReadTargetCavityWeightFile(shifted.string());
        ASSERT_EQ(Scripted().messages.shown.size(), 1u);
        grab(Scripted().messages.shown[0].text, QStringLiteral("text-file-band-lines-%1").arg(suffix));
        {
            std::vector<int> targets;
            project->GetTargetCavities(targets);
            const std::string name = project->GetCavity(targets[0])->name;
            project->GetCavity(targets[0])->name = name + "\tleft";
            Scripted().messages.shown.clear();
            EXPECT_EQ(CProjectManager(project).WriteTargetCavityWeightFile((WorkDir() / "named.txt").string()), 0);
            project->GetCavity(targets[0])->name = name;
            ASSERT_EQ(Scripted().messages.shown.size(), 1u);
            grab(Scripted().messages.shown[0].text, QStringLiteral("text-file-name-refused-%1").arg(suffix));
        }
        grab(framework::MessageText(IDS_LIMIT_LOWER_ABOVE_UPPER, {std::string("TL"), std::string("E4"), std::string("20")}) +
                 "\n" + framework::MessageText(IDS_CELL_FORMULA_RESULT, {std::string("D4"), std::string("0")}),
             QStringLiteral("limits-formula-result-%1").arg(suffix));
        const std::string file = (WorkDir() / "Workbooks" / "Limits.xlsx").string();
        grab(framework::MessageText(IDS_CELL_FORMULA_PLACEHOLDER, {std::string("TL"), std::string("D4"), std::string("=57+0.35")}) +
                 "\n" + framework::MessageText(IDS_FORMULA_TRUE_ZERO_ADVICE) + "\n" +
                 framework::MessageText(IDS_WORKBOOK_READ_FILE, {file}),
             QStringLiteral("formula-placeholder-%1").arg(suffix));
        grab(framework::MessageText(IDS_FORMULA_VALUES_READ,
                                    {file, framework::MessageText(IDS_FORMULA_VALUE_LINE, {std::string("TL"), std::string("D5"),
                                                                                           std::string("=60+1.25"),
                                                                                           std::string("61.25")})
                                               .toStdString()}),
             QStringLiteral("formula-values-read-%1").arg(suffix));
        grab(framework::MessageText(IDS_MERGED_VALUE_CELLS, {std::string("TL"), std::string("D4:E4")}),
             QStringLiteral("merged-value-cells-%1").arg(suffix));
        // Refusals of the edits' table as the read-back shows them: what to do, and the file.
        for (const char* name : {"limits-lower-above-kept-upper", "limits-upper-below-kept-lower", "limits-no-limit-typed",
                                 "limits-column-inserted", "leak-sheet-renamed", "limits-id-merged"}) {
            const auto c = std::find_if(Cases().begin(), Cases().end(),
                                        [&](const Case& each) { return std::string(each.name) == name; });
            ASSERT_NE(c, Cases().end());
            ReadBack(*c);
            const QString fileLine = framework::MessageText(IDS_WORKBOOK_READ_FILE, {read});
            const auto refused = std::find_if(shown.begin(), shown.end(),
                                              [&](const auto& m) { return m.text.contains(fileLine); });
            ASSERT_NE(refused, shown.end()) << name;
            grab(refused->text, QStringLiteral("%1-%2").arg(QString::fromLatin1(name), suffix));
        }
        for (const auto& [file, name] : formulaBooks) {
            user->open = [file](const std::string& shown) { SaveOver(file, shown); };
            Scripted().messages.shown.clear();
            Show(Reader::Target, true);
            const auto& formulaShown = Scripted().messages.shown;
            const auto formulaRefusal = std::find_if(formulaShown.begin(), formulaShown.end(),
                                                     [](const auto& m) { return m.text.contains(QStringLiteral("C4")); });
            ASSERT_NE(formulaRefusal, formulaShown.end());
            grab(formulaRefusal->text, QStringLiteral("%1-%2").arg(QString::fromStdString(name), suffix));
        }
        CExcelWrapper excel;
        excel.CreateApplication(false);
        const fs::path locked = WorkDir() / "locked.xlsx";
        std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        for (char c : std::string("EncryptedPackage")) compound += c, compound += '\0';
        std::ofstream(locked, std::ios::binary) << compound;
        EXPECT_FALSE(excel.OpenWorkbook(locked.string().c_str()));
        grab(QString::fromStdString(excel.LastError()), QStringLiteral("workbook-encrypted-%1").arg(suffix));
        // A file on which the reader process crashes.
        const fs::path crash = WorkDir() / "crashing-reader.sh";
        std::ofstream(crash) << "#!/bin/sh\nkill -SEGV $$\n";
        ::chmod(crash.c_str(), 0755);
        const std::string reader = workbook::SetReaderExecutable(crash.string());
        EXPECT_FALSE(excel.OpenWorkbook(book.string().c_str()));
        grab(QString::fromStdString(excel.LastError()), QStringLiteral("workbook-damaged-%1").arg(suffix));
        // A reader stopped from outside, and one that is not there.
        const fs::path stopped = WorkDir() / "stopped-reader.sh";
        std::ofstream(stopped) << "#!/bin/sh\nkill -TERM $$\n";
        ::chmod(stopped.c_str(), 0755);
        workbook::SetReaderExecutable(stopped.string());
        EXPECT_FALSE(excel.OpenWorkbook(book.string().c_str()));
        EXPECT_EQ(excel.LastError(), framework::MessageText(IDS_WORKBOOK_STOPPED, {book.string()}).toStdString());
        grab(QString::fromStdString(excel.LastError()), QStringLiteral("workbook-stopped-%1").arg(suffix));
        const std::string missing = (WorkDir() / "no-reader" / workbook::kReaderProgram).string();
        workbook::SetReaderExecutable(missing);
        EXPECT_FALSE(excel.OpenWorkbook(book.string().c_str()));
        EXPECT_EQ(excel.LastError(), framework::MessageText(IDS_WORKBOOK_NO_READER, {book.string(), missing}).toStdString());
        grab(QString::fromStdString(excel.LastError()), QStringLiteral("workbook-no-reader-%1").arg(suffix));
        workbook::SetReaderExecutable(reader);
        // The TL/AC import's refusal: its headline, then why and what to do.
        const fs::path notBook = WorkDir() / "not-a-workbook.xlsx";
        std::ofstream(notBook) << "not a workbook";
        EXPECT_FALSE(excel.OpenWorkbook(notBook.string().c_str()));
        grab(framework::MessageText(IDS_EXCEL_OPEN_FAILED, {notBook.string()}) + QStringLiteral("\n\n") +
                 excel.ReadRefusalBody(),
             QStringLiteral("tlac-not-a-workbook-%1").arg(suffix));
        // The limits read back with Alpha limits outside [0, 1]: the message after the read-back.
        user->open = [&](const std::string& path) {
            workbook::Workbook limits = workbook::ReadWorkbookFile(path);
            limits.FindSheet("Alpha")->SetNumber(5, 4, 1.5);
            limits.FindSheet("Alpha")->SetNumber(6, 4, -0.2);
            const fs::path edited = WorkDir() / "limits-edited.xlsx";
            workbook::WriteXlsx(limits, edited.string());
            SaveOver(edited, path);
        };
        Scripted().messages.shown.clear();
        Show(Reader::Limits, true);
        const auto listed = std::find_if(shown.begin(), shown.end(), [](const auto& m) {
            return m.text.contains(QStringLiteral("D5")) && m.text.contains(QStringLiteral("1.5"));
        });
        ASSERT_NE(listed, shown.end());
        QMessageBox box(QMessageBox::Information, QStringLiteral("TRELVA"), listed->text, QMessageBox::Ok);
        box.show();
        QApplication::processEvents();
        ASSERT_TRUE(box.grab().save(QStringLiteral("%1/limits-alpha-clamped-%2.png").arg(dir, suffix)));
        // A limit typed as a formula in a workbook xlsxwriter wrote: the refusal.
        user->open = [&](const std::string& path) {
            const fs::path edited = WorkDir() / "limits-xlsxwriter.xlsx";
            WriteAsXlsxwriter(workbook::ReadWorkbookFile(path), "TL", {{{4, 4}, "=57+0.35"}}, edited);
            SaveOver(edited, path);
        };
        Scripted().messages.shown.clear();
        Show(Reader::Limits, true);
        const auto formula = std::find_if(shown.begin(), shown.end(),
                                          [](const auto& m) { return m.text.contains(QStringLiteral("=57+0.35")); });
        ASSERT_NE(formula, shown.end());
        grab(formula->text, QStringLiteral("limits-formula-%1").arg(suffix));
    }
    user->open = nullptr;
    App().SetLanguage(9);
}

}  // namespace
}  // namespace shelltest
