// The parts list, the calculation parts list and the three weight files:
// their byte form, reading back what was written (with CR LF or LF line ends,
// under a comma locale), hand-edited files, and file errors.

#include <clocale>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "KeepRuleCases.h"
#include "ProjectManagerFixture.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "model/CProcess.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/system/NumberText.h"

namespace projecttest {
namespace {

std::string WithoutCR(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

// The expected message of a case: a refusal as Refused builds it (its "@"
// the path), else the notes after "<path>:\n", or none.
std::vector<std::string> Expected(const std::string& path, std::string message, bool refused) {
  if (message.empty()) return {};
  if (refused) return {message.replace(message.find('@'), 1, path)};
  return {path + ":\n" + message};
}

// A case of a block file: the file, what the project holds after the read (a
// summary the test makes), the message.
struct BlockCase {
  const char* what;
  std::string text;
  std::string after;
  std::string message;
  bool refused = false;
};

class TextFilesTest : public SmallProjectTest {
 protected:
  // Runs the cases of one reader over the file `name`: `prepare` sets the
  // project before each case, `read` is the reader, `after` the summary of
  // what the project holds after it.
  template <std::size_t N, class Prepare, class After>
  void RunBlockCases(const BlockCase (&cases)[N], const std::string& name, Prepare prepare,
                     int (CProjectManager::*read)(const std::string&), After after) {
    const std::string path = TempPath(name);
    for (const BlockCase& c : cases) {
      SCOPED_TRACE(c.what);
      prepare();
      WriteFile(path, c.text);
      services.messages.clear();
      CProjectManager manager;
      EXPECT_EQ((manager.*read)(path), c.refused ? 0 : 1);
      EXPECT_EQ(after(), c.after);
      EXPECT_EQ(services.messages, Expected(path, c.message, c.refused));
    }
  }

  // A fresh small project holding `parts` in place of its own, with their weights.
  void UseParts(const std::vector<TAG_PARTSGROUP>& parts) {
    project = MakeSmallProject();
    services.mainProject = project.get();
    project->m_PartsGroups.clear();
    for (const TAG_PARTSGROUP& part : parts) project->AddPart(part);
    project->InitBaseWeights();
  }

  // Reads a parts list whose ids a spreadsheet program re-spelled, as
  // `state` sees the project: without a user and where nobody answers, it is
  // refused at its line 1 (`line1`), naming `parts`; asked, No changes
  // nothing and Yes reads it, with the notes `afterYes`.
  void ReadRespelledPartsList(const std::string& path, const std::string& line1, const std::string& parts,
                              const std::string& question, const std::vector<std::string>& afterYes,
                              const std::function<std::string()>& state) {
    const std::string before = state();
    for (const bool window : {false, true}) {
      SCOPED_TRACE(window ? "nobody answers" : "no user");
      CProjectManager manager(project.get());
      services.messages.clear();
      projectServices.answers = {path};
      EXPECT_EQ(window ? manager.ImportPartsList() : manager.ReadPartsListFile(path), 0);
      EXPECT_EQ(services.messages, (std::vector<std::string>{"refused " + path + " line 1 \"" + line1 +
                                                             "\" respelled?\n" + parts}));
      EXPECT_EQ(state(), before);
    }
    for (const bool yes : {false, true}) {
      SCOPED_TRACE(yes ? "Yes" : "No");
      CProjectManager manager(project.get());
      services.messages.clear();
      projectServices.questions.clear();
      projectServices.answers = {path};
      projectServices.yesNo = {yes};
      EXPECT_EQ(manager.ImportPartsList(), yes ? 1 : CProjectManager::kDeclined);
      EXPECT_EQ(projectServices.questions, std::vector<std::string>{"ask " + path + "\n" + parts + "\n" + question});
      EXPECT_EQ(services.messages, yes ? afterYes : std::vector<std::string>{});
      if (!yes) {
        EXPECT_EQ(state(), before);
      }
    }
  }

  // Distinct weights with two decimals (what the files keep).
  void SetDistinctWeights() {
    for (int band = 0; band < 4; ++band) {
      for (int part = 0; part < 3; ++part) {
        project->GetPartsWeight()->DataValue(band, part) = 0.25 * band + part + 0.5;
        for (int cavity = 0; cavity < 3; ++cavity)
          project->GetPartCavityWeights(part)->DataValue(band, cavity) =
              -1.5 + band + 0.75 * cavity + 0.01 * part;
        for (int leak = 0; leak < 3; ++leak)
          project->GetPartLeakWeights(part)->DataValue(band, leak) = 3.25 + band - leak + part;
      }
      for (int cavity = 0; cavity < 3; ++cavity)
        project->GetTargetCavityWeight()->DataValue(band, cavity) = 0.05 * (band + 1) + cavity;
    }
  }
};

TEST_F(TextFilesTest, PartsListHasItsByteFormAndReadsBackAsTheSamePartsAllSelected) {
  CProjectManager manager;
  const std::string path = TempPath("PartsList.txt");
  project->GetPart(1)->commonIndex = 0;
  ASSERT_EQ(manager.WritePartsListFile(path), 1);
  EXPECT_EQ(ReadFile(path),
            "#PART\t10\tInsulator\t-1\r\n\tDash\tFloor\r\n\tCabin-C\r\n\tEngine\tTrunk\r\n"
            "#PART\t20\tCarpet\t0\r\n\tFloor\r\n\tCabin-C\r\n\tTrunk\r\n"
            "#PART\t30\tEmpty\t-1\r\n\r\n\r\n\r\n");

  for (const bool crlf : {true, false}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    const std::string copy = TempPath(crlf ? "crlf.txt" : "lf.txt");
    WriteFile(copy, crlf ? ReadFile(path) : WithoutCR(ReadFile(path)));
    project->m_PartsGroups.clear();
    ASSERT_EQ(manager.ReadPartsListFile(copy), 1);
    ASSERT_EQ(project->GetPartCount(), 3);
    const TAG_PARTSGROUP& insulator = *project->GetPart(0);
    EXPECT_EQ(insulator.id, "10");
    EXPECT_EQ(insulator.name, "Insulator");
    EXPECT_EQ(insulator.plates, (std::vector<int>{0, 1}));
    EXPECT_EQ(insulator.frontCavities, (std::vector<int>{0}));
    EXPECT_EQ(insulator.backCavities, (std::vector<int>{1, 2}));
    EXPECT_EQ(project->GetPart(1)->commonIndex, 0);
    EXPECT_TRUE(project->GetPart(2)->plates.empty());
    for (int part = 0; part < 3; ++part) EXPECT_EQ(project->GetPart(part)->calcFlag, 1);
  }
}

TEST_F(TextFilesTest, PartsListReadingSkipsUnknownNamesKeepsFileOrderAndRefusesBadCommonIndexes) {
  const std::string path = TempPath("parts.txt");
  WriteFile(path,
            "comment line\n"
            "#PART\tB2\tZeta\t1\n\tFloor\tNoSuchPlate\tDash\n\tCabin-C\tNoCavity\n\n"
            "#PART\tA1\tAlpha\t7\n\tRoof\n\n\tTrunk\n"
            "#PART\tC3\tMid\t1e300\n\n\n\n"
            "#PART\tD4\tSelf\t3.9\n\n\n\n"
            "#PART\tE5\tNan\tnan\n\n\n\n"
            "#PART\tF6\tTwo\t0 (B2)\n\n\n\n");
  CProjectManager manager;
  ASSERT_EQ(manager.ReadPartsListFile(path), 1);
  ASSERT_EQ(project->GetPartCount(), 6);
  EXPECT_EQ(project->GetPart(0)->id, "B2");  // not sorted
  EXPECT_EQ(project->GetPart(0)->plates, (std::vector<int>{1, 0}));
  EXPECT_EQ(project->GetPart(0)->frontCavities, (std::vector<int>{0}));
  EXPECT_EQ(project->GetPart(0)->commonIndex, 1);  // truncated number, a part of the list
  EXPECT_EQ(project->GetPart(1)->backCavities, (std::vector<int>{2}));
  // 7 is no part of a six-part list, 1e300 no int, a part cannot share its own
  // parts, and NaN is no index.
  EXPECT_EQ(project->GetPart(1)->commonIndex, -1);
  EXPECT_EQ(project->GetPart(2)->commonIndex, -1);
  EXPECT_EQ(project->GetPart(3)->commonIndex, -1);
  EXPECT_EQ(project->GetPart(4)->commonIndex, -1);
  EXPECT_EQ(project->GetPart(5)->commonIndex, 0);  // the leading number
  // Every common index the part does not keep as written is listed with what
  // it keeps, and so are the stray line and the names not found.
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0],
            path + ":\n3 deleted: 10, 20, 30; 6 added: B2, A1, C3, D4, E5, F6 undo?\n"
                   "line 1 \"comment line\" form?\n"
                   "line 3 field 3 \"NoSuchPlate\" name?\nline 4 field 3 \"NoCavity\" name?\n"
                   "line 6 field 4 \"7\" -> -1\nline 10 field 4 \"1e300\" -> -1\n"
                   "line 14 field 4 \"3.9\" -> -1\nline 18 field 4 \"nan\" -> -1\n"
                   "line 22 field 4 \"0 (B2)\" -> 0");
}

TEST_F(TextFilesTest, CalcPartsListWritesLimitsOnlyWhereSetAndReadsThemAndTheSelectionBack) {
  CProcess* base = project->GetProcess(PROC_BASE);
  CVmUnfixVecFunc* tl = base->FindOrCreateTL(project->m_PartsGroups, 4);
  for (int band = 0; band < 4; ++band) tl->DataValue(band, 0) = 20.04 + band;
  CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  CVmUnfixVecFunc* lower = project->GetPartsTlLimits(0);
  upper->DataValue(0, 0) = 30.0;
  upper->DataValue(1, 0) = 308.0;  // no limit
  lower->DataValue(2, 0) = 10.5;
  CProjectManager manager;
  const std::string path = TempPath("CalcPartsList.txt");
  ASSERT_EQ(manager.WriteCalcPartsListFile(path), 1);
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.substr(0, text.find("20\tCarpet")),
            "10\tInsulator\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n"
            "100\t20.0\t30.0\t\r\n125\t21.0\t\t\r\n160\t22.0\t\t10.5\r\n200\t23.0\t\t\r\n\r\n");
  EXPECT_EQ(text.find("30\tEmpty"), std::string::npos);  // not selected

  upper->SetAllValues(1.0);
  lower->SetAllValues(2.0);
  project->GetPart(2)->calcFlag = 1;
  ASSERT_EQ(manager.ReadCalcPartsListFile(path), 1);
  EXPECT_EQ(upper->DataValue(0, 0), 30.0);
  EXPECT_EQ(upper->DataValue(1, 0), 308.0);
  EXPECT_EQ(lower->DataValue(2, 0), 10.5);
  EXPECT_EQ(lower->DataValue(0, 0), -307.0);
  EXPECT_EQ(project->GetPart(0)->calcFlag, 1);
  EXPECT_EQ(project->GetPart(1)->calcFlag, 1);
  EXPECT_EQ(project->GetPart(2)->calcFlag, 0);  // not in the file
}

TEST_F(TextFilesTest, CalcPartsListSkipsTheBlockOfAnUnknownPartAndReadsTheNextOne) {
  const std::string path = TempPath("calc.txt");
  WriteFile(path,
            "99\tGhost\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n"
            "100\t1\t1\t1\r\n125\t1\t1\t1\r\n\r\n"
            "20\tCarpet\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n"
            "100\t0\t40\t5\r\n125\t0\t41\r\n160\t0\t42\t7\r\n200\t0\t43\t8\r\n250\t0\t44\t9\r\n");
  CProjectManager manager;
  ASSERT_EQ(manager.ReadCalcPartsListFile(path), 1);
  EXPECT_EQ(project->GetPart(0)->calcFlag, 0);
  EXPECT_EQ(project->GetPart(1)->calcFlag, 1);
  const CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  const CVmUnfixVecFunc* lower = project->GetPartsTlLimits(0);
  EXPECT_EQ(upper->DataValue(0, 1), 40.0);
  EXPECT_EQ(upper->DataValue(3, 1), 43.0);  // the fifth line is beyond the bands
  EXPECT_EQ(lower->DataValue(1, 1), -307.0);  // missing field: no limit
  EXPECT_EQ(lower->DataValue(2, 1), 7.0);
  EXPECT_EQ(upper->DataValue(0, 0), 308.0);  // the unknown part's values went nowhere
}

TEST_F(TextFilesTest, ABlockWhoseIdLineEndsTheFileIsStillRead) {
  const std::string block =
      "20\tCarpet\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n100\t0\t40\r\n\r\n";
  for (const std::string last : {"10\tInsulator", "10\tInsulator\r\n"}) {
    SCOPED_TRACE(last);
    const std::string path = TempPath("calc-last.txt");
    WriteFile(path, block + last);
    project->GetPart(0)->calcFlag = 0;
    CProjectManager manager;
    ASSERT_EQ(manager.ReadCalcPartsListFile(path), 1);
    EXPECT_EQ(project->GetPart(0)->calcFlag, 1);
    EXPECT_EQ(project->GetPart(1)->calcFlag, 1);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, 1), 40.0);
    EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, 0), 308.0);  // no band lines
  }
}

TEST_F(TextFilesTest, WeightFilesReadBackEveryWeightTheyWrote) {
  project->GetPart(2)->calcFlag = 1;
  SetDistinctWeights();
  CProjectManager manager;
  ASSERT_EQ(manager.WritePartsWeightFile(TempPath("PartsWeight.txt")), 1);
  ASSERT_EQ(manager.WriteLeakWeightFile(TempPath("LeakWeight.txt")), 1);
  ASSERT_EQ(manager.WriteTargetCavityWeightFile(TempPath("TargetCavityWeight.txt")), 1);

  const std::string leakText = ReadFile(TempPath("LeakWeight.txt"));
  EXPECT_EQ(leakText.substr(0, leakText.find("\r\n100")),
            "10\tInsulator\r\nFreq.[Hz]\tDash<S1>\tDash<S3>\tFloor<S2>");
  EXPECT_EQ(leakText.find("30\tEmpty"), std::string::npos);  // a part without leaks
  EXPECT_EQ(ReadFile(TempPath("TargetCavityWeight.txt")),
            "Freq.[Hz]\tCabin-C\r\n100\t0.05\r\n125\t0.10\r\n160\t0.15\r\n200\t0.20\r\n\r\n");

  // Only what the files hold changes: weights of cavities a part does not
  // face and leaks it does not carry, and non-target cavities, keep 7.
  for (const bool crlf : {true, false}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    project->InitBaseWeights();
    for (int part = 0; part < 3; ++part) {
      project->GetPartCavityWeights(part)->SetAllValues(7.0);
      project->GetPartLeakWeights(part)->SetAllValues(7.0);
    }
    project->GetTargetCavityWeight()->SetAllValues(7.0);
    for (const char* name : {"PartsWeight.txt", "LeakWeight.txt", "TargetCavityWeight.txt"}) {
      const std::string copy = TempPath(std::string("copy-") + name);
      WriteFile(copy, crlf ? ReadFile(TempPath(name)) : WithoutCR(ReadFile(TempPath(name))));
      ASSERT_EQ(name[0] == 'P'   ? manager.ReadPartsWeightFile(copy)
                : name[0] == 'L' ? manager.ReadLeakWeightFile(copy)
                                 : manager.ReadTargetCavityWeightFile(copy),
                1);
    }
    for (int band = 0; band < 4; ++band) {
      for (int part = 0; part < 2; ++part) {
        EXPECT_DOUBLE_EQ(project->GetPartsWeightValue(band, part), 0.25 * band + part + 0.5);
        EXPECT_DOUBLE_EQ(project->GetPartCavityWeightValue(band, part, 0),
                         -1.5 + band + 0.01 * part);  // negative weights stay negative
        EXPECT_DOUBLE_EQ(project->GetPartCavityWeightValue(band, part, 2),
                         -1.5 + band + 1.5 + 0.01 * part);
      }
      EXPECT_EQ(project->GetPartCavityWeightValue(band, 1, 1), 7.0);  // Carpet does not face Engine
      EXPECT_DOUBLE_EQ(project->GetPartLeakWeightValue(band, 0, 0), 3.25 + band);
      EXPECT_DOUBLE_EQ(project->GetPartLeakWeightValue(band, 0, 2), 1.25 + band);
      EXPECT_DOUBLE_EQ(project->GetPartLeakWeightValue(band, 1, 1), 3.25 + band);
      EXPECT_EQ(project->GetPartLeakWeightValue(band, 1, 0), 7.0);
      EXPECT_DOUBLE_EQ(project->GetTargetCavityWeightValue(band, 0), 0.05 * (band + 1));
      EXPECT_EQ(project->GetTargetCavityWeightValue(band, 1), 7.0);
    }
  }
}

TEST_F(TextFilesTest, HandEditedWeightFilesFollowTheEmptyMissingAndExtraFieldRules) {
  const std::string parts = TempPath("pw.txt");
  WriteFile(parts,
            "\r\n20\tCarpet\r\nFreq.[Hz]\tTL\tNoSuchCavity\tTrunk\tEngine\r\n"
            "100\t2.5\t9\t-3\t4\r\n"
            "125\t\t9\t\t5\r\n"
            "160\r\n"
            "\r\n\r\n"
            "77\tUnknown\r\nFreq.[Hz]\tTL\tTrunk\r\n100\t8\t8\r\n\r\n"
            "10\tInsulator\r\nFreq.[Hz]\tTL\r\n1\t1.5\r\n2\t1.5\r\n3\t1.5\r\n4\t1.5\r\n5\t99\r\n");
  CProjectManager manager;
  ASSERT_EQ(manager.ReadPartsWeightFile(parts), 1);
  EXPECT_EQ(project->GetPartsWeightValue(0, 1), 2.5);
  EXPECT_EQ(project->GetPartsWeightValue(1, 1), 0.0);  // empty: 0
  EXPECT_EQ(project->GetPartsWeightValue(2, 1), 0.0);  // missing TL field: 0
  EXPECT_EQ(project->GetPartsWeightValue(3, 1), 1.0);  // fewer lines: kept
  EXPECT_EQ(project->GetPartCavityWeightValue(0, 1, 2), -3.0);
  EXPECT_EQ(project->GetPartCavityWeightValue(1, 1, 2), 0.0);  // empty: 0
  EXPECT_EQ(project->GetPartCavityWeightValue(2, 1, 2), 1.0);  // missing: kept
  // A column may name a cavity the part does not face.
  EXPECT_EQ(project->GetPartCavityWeightValue(1, 1, 1), 5.0);
  for (int band = 0; band < 4; ++band) EXPECT_EQ(project->GetPartsWeightValue(band, 0), 1.5);
  EXPECT_EQ(project->GetPartsWeightValue(0, 2), 1.0);

  const std::string target = TempPath("tc.txt");
  WriteFile(target, "Freq.[Hz]\tTrunk\tGone\tCabin-C\n100\t0.5\t3\t\n125\t-2\n");
  ASSERT_EQ(manager.ReadTargetCavityWeightFile(target), 1);
  EXPECT_EQ(project->GetTargetCavityWeightValue(0, 2), 0.5);  // not a target cavity: stored too
  EXPECT_EQ(project->GetTargetCavityWeightValue(1, 2), -2.0);
  EXPECT_EQ(project->GetTargetCavityWeightValue(0, 0), 0.0);
  EXPECT_EQ(project->GetTargetCavityWeightValue(1, 0), 1.0);
}

// A hand-edited number field that is not wholly a finite decimal number
// stores nothing: the value it had stays, and the field is listed after the
// read ("95,5" and "0,37" from a decimal-comma editor would otherwise store
// 95 and 0, "45 dB" 45). U+2212 is a minus sign. The program's own output
// reads exactly and silently. Each value goes through an upper TL limit and a
// TL weight, both 7 before the read.
TEST_F(TextFilesTest, NumberFieldsThatAreNotWhollyANumberKeepTheStoredValueAndAreListed) {
  struct Case {
    const char* text;
    double stored;
    bool listed;
  };
  constexpr double kStays = 7.0;
  const Case cases[] = {
      {"95,5", kStays, true},  {"0,37", kStays, true},  {"45 dB", kStays, true},
      {"0.37kg", kStays, true}, {"nan", kStays, true},  {"inf", kStays, true},
      {"-inf", kStays, true},  {"1e999", kStays, true}, {"abc", kStays, true},
      {"\xE2\x88\x92" "2.5", -2.5, false}, {"1e+06", 1e6, false}, {"1.5e-07", 1.5e-7, false},
      {"-0.125", -0.125, false}, {"95.5", 95.5, false}, {" 4 ", 4.0, false},
      {"0x10", kStays, true},  {"0x1p-2", kStays, true}, {"1e400", kStays, true},
      {"1e-400", kStays, true}, {"-0", 0.0, false},     {"-0.0", 0.0, false},
      {".5", 0.5, false},
  };
  project->GetPart(1)->calcFlag = 0;  // the list names part 10 alone: nothing is deselected
  const std::string limits = TempPath("CalcPartsList.txt");
  const std::string weights = TempPath("PartsWeight.txt");
  CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  CProjectManager manager;
  for (const Case& c : cases) {
    const std::string text = c.text;
    upper->DataValue(0, 0) = kStays;
    project->GetPartsWeight()->DataValue(0, 0) = kStays;
    WriteFile(limits, "10\tInsulator\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\r\n100\t\t" + text +
                          "\r\n125\r\n160\r\n200\r\n");
    WriteFile(weights, "10\tInsulator\r\nFreq.[Hz]\tTL\r\n100\t" + text + "\r\n125\t1\r\n160\t1\r\n200\t1\r\n");
    services.messages.clear();
    ASSERT_EQ(manager.ReadCalcPartsListFile(limits), 1);
    ASSERT_EQ(manager.ReadPartsWeightFile(weights), 1);
    EXPECT_EQ(upper->DataValue(0, 0), c.stored) << text;
    EXPECT_EQ(project->GetPartsWeightValue(0, 0), c.stored) << text;
    if (c.stored == 0.0) {
        EXPECT_FALSE(std::signbit(upper->DataValue(0, 0))) << text;  // "-0" stores 0
    }
    const std::string stored = project::FormatG(c.stored);
    const char* done = c.stored == kStays ? "\" stays " : "\" -> ";
    const std::vector<std::string> listed = {
        limits + ":\nline 3 field 3 \"" + text + done + stored,
        weights + ":\nline 3 field 2 \"" + text + done + stored};
    EXPECT_EQ(services.messages, c.listed ? listed : std::vector<std::string>{}) << text;
  }

  // A limit that is no number over no limit stays no limit, and is listed so:
  // 308 and -307 are the program's marks, never values a user sees.
  upper->DataValue(0, 0) = 308.0;
  project->GetPartsTlLimits(0)->DataValue(0, 0) = -307.0;
  WriteFile(limits, "10\tInsulator\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\r\n100\t\tn/a\tn/a\r\n"
                    "125\r\n160\r\n200\r\n");
  services.messages.clear();
  ASSERT_EQ(manager.ReadCalcPartsListFile(limits), 1);
  EXPECT_EQ(upper->DataValue(0, 0), 308.0);
  EXPECT_EQ(project->GetPartsTlLimits(0)->DataValue(0, 0), -307.0);
  EXPECT_EQ(services.messages, (std::vector<std::string>{limits + ":\nline 3 field 3 \"n/a\" stays no limit\n"
                                                                  "line 3 field 4 \"n/a\" stays no limit"}));

  // A field of blanks is an empty field: no limit, weight 0, not listed.
  WriteFile(limits, "10\tInsulator\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\r\n100\t\t \r\n125\r\n160\r\n200\r\n");
  services.messages.clear();
  ASSERT_EQ(manager.ReadCalcPartsListFile(limits), 1);
  EXPECT_EQ(upper->DataValue(0, 0), 308.0);
  EXPECT_TRUE(services.messages.empty());

  // Empty fields keep their own meaning (no limit, weight 0) and are not listed.
  WriteFile(weights, "10\tInsulator\r\nFreq.[Hz]\tTL\r\n100\t \r\n125\t\r\n160\t\r\n200\t\r\n");
  services.messages.clear();
  ASSERT_EQ(manager.ReadPartsWeightFile(weights), 1);
  EXPECT_EQ(project->GetPartsWeightValue(0, 0), 0.0);
  EXPECT_TRUE(services.messages.empty());

  // One message for the whole file; a long list ends with the count left out.
  std::string heading = "Freq.[Hz]";
  std::string line = "100";
  for (int k = 0; k < 33; ++k) {
    heading += "\tTrunk";
    line += "\t" + std::to_string(k) + (k < 32 ? "x" : "");
  }
  const std::string target = TempPath("TargetCavityWeight.txt");
  WriteFile(target, heading + "\n" + line + "\n");
  const std::string was = project::FormatG(project->GetTargetCavityWeightValue(0, 2));
  services.messages.clear();
  ASSERT_EQ(manager.ReadTargetCavityWeightFile(target), 1);
  EXPECT_EQ(project->GetTargetCavityWeightValue(0, 2), 32.0);  // the last column wins
  ASSERT_EQ(services.messages.size(), 1u);
  const std::string& message = services.messages[0];
  EXPECT_NE(message.find("\nline 2 field 2 \"0x\" stays " + was + "\n"), std::string::npos);
  EXPECT_NE(message.find("\nline 2 field 31 \"29x\" stays " + was + "\n+3"), std::string::npos);  // and the missing bands
  EXPECT_EQ(message.find("30x"), std::string::npos);
}

// --- Files from other editors: each line arrives as written, or is listed or
// refused where it stands. One table per reader; the project before each case
// is the small project with distinct values where the case looks.

// The parts of the project, one "id,name,common,plates/front/back;" each.
std::string PartsSummary(const CTRELVAProject& project) {
  auto list = [](const std::vector<int>& indexes) {
    std::string text;
    for (std::size_t i = 0; i < indexes.size(); ++i) text += (i ? " " : "") + std::to_string(indexes[i]);
    return text;
  };
  std::string summary;
  for (const auto& part : project.m_PartsGroups) {
    summary += part->id + "," + part->name + "," + std::to_string(part->commonIndex) + "," +
               list(part->plates) + "/" + list(part->frontCavities) + "/" + list(part->backCavities) + ";";
  }
  return summary;
}

// Four bands of a column of a weight or limit function, "a,b,c,d".
std::string Bands(const CVmVecFunc* function, int column) {
  std::string text;
  for (int band = 0; band < 4; ++band)
    text += (band ? "," : "") + project::FormatG(function->DataValue(band, column));
  return text;
}

// The refusal's message and the notes' message, as the test's strings make them.
std::string Refused(const std::string& path, int line, const std::string& text, const char* why) {
  return "refused " + path + " line " + std::to_string(line) + " \"" + text + "\" " + why;
}

// A text of bytes that may hold NULs.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

constexpr const char* kOriginalParts = "10,Insulator,-1,0 1/0/1 2;20,Carpet,-1,1/0/2;30,Empty,-1,//;";

TEST_F(TextFilesTest, PartsListFromOtherEditorsIsReadAsWrittenOrListedOrRefused) {
  struct Case {
    const char* what;
    std::string text;
    std::string parts;    // the parts after the read (kOriginalParts when refused)
    std::string message;  // after "<path>:\n", or a whole refusal built by Refused
    bool refused;
  };
  const std::string sjis = "\x83\x5F\x83\x62\x83\x56\x83\x85";  // "ダッシュ" in Shift-JIS
  const std::string longest(project::kMostNameBytes, 'n');
  // What a read that replaces the parts 10, 20 and 30 says first.
  const std::string a = "3 deleted: 10, 20, 30; 1 added: A undo?";
  const std::string ab = "3 deleted: 10, 20, 30; 2 added: A, B undo?";
  const Case cases[] = {
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF#PART\tA\tAlpha\t-1\r\n\tDash\r\n\tCabin-C\r\n\tTrunk\r\n"
                                  "#PART\tB\tBeta\t0\r\n\r\n\r\n\r\n",
       "A,Alpha,-1,0/0/2;B,Beta,0,//;", ab, false},
      {"bare CR line ends", "#PART\tA\tAlpha\t-1\r\tDash\r\tCabin-C\r\tTrunk\r#PART\tB\tBeta\t0\r\r\r\r",
       "A,Alpha,-1,0/0/2;B,Beta,0,//;", ab, false},
      {"the empty lists of the last part dropped", "#PART\tA\tAlpha\t-1\n\tDash\n\tCabin-C\n",
       "A,Alpha,-1,0/0/;", a, false},
      {"blanks after the part tag", "#PART \tA\tAlpha\t-1\n\tDash\n\tCabin-C\n\tTrunk\n",
       "A,Alpha,-1,0/0/2;", a, false},
      {"tabs turned into spaces in a part line", "#PART A Alpha -1\n\tDash\n\tCabin-C\n\tTrunk\n",
       kOriginalParts, Refused("@", 1, "#PART A Alpha -1", "parts?"), true},
      {"tabs turned into spaces in a name line", "#PART\tA\tAlpha\t-1\n    Dash    Floor\n\n\n",
       kOriginalParts, Refused("@", 2, "    Dash    Floor", "parts?"), true},
      {"a name line missing: the next part line in its place",
       "#PART\tA\tAlpha\t-1\n\tDash\n\tCabin-C\n#PART\tB\tBeta\t-1\n\n\n\n", kOriginalParts,
       Refused("@", 4, "#PART\\tB\\tBeta\\t-1", "parts?"), true},
      {"an empty line inside a part", "#PART\tA\tAlpha\t-1\n\n\tDash\n\tCabin-C\n\tTrunk\n",
       "A,Alpha,-1,//0;", a + "\nline 3 field 2 \"Dash\" name?\nline 5 \"\\tTrunk\" form?", false},
      {"a common index with decimals", "#PART\tA\tAlpha\t1.7\n\n\n\n#PART\tB\tBeta\t-1\n\n\n\n",
       "A,Alpha,1,//;B,Beta,-1,//;", ab + "\nline 1 field 4 \"1.7\" -> 1", false},
      {"a common index beyond the list", "#PART\tA\tAlpha\t7\n\n\n\n",
       "A,Alpha,-1,//;", a + "\nline 1 field 4 \"7\" -> -1", false},
      {"a NUL byte", Bytes("#PART\tA\tAl\0pha\t-1\n\n\n\n"), kOriginalParts,
       Refused("@", 1, "#PART\\tA\\tAl\\x00pha\\t-1", "utf8?"), true},
      {"a Shift-JIS name", "#PART\tA\t" + sjis + "\t-1\n\n\n\n", kOriginalParts,
       Refused("@", 1, "\\x83_\\x83b\\x83V\\x83\\x85", "utf8?"), true},
      {"a UTF-16 file", Bytes("\xFF\xFE#\0P\0A\0R\0T\0"), kOriginalParts,
       Refused("@", 1, "\\xFF\\xFE#\\x00P\\x00A\\x00R\\x00T\\x00", "utf8?"), true},
      {"a name as long as a part's name may be", "#PART\tA\t" + longest + "\t-1\n\n\n\n",
       "A," + longest + ",-1,//;", a, false},
      {"a name longer than a part's name may be", "#PART\tA\t" + longest + "x\t-1\n\n\n\n", kOriginalParts,
       Refused("@", 1, project::DisplayText("#PART\tA\t" + longest + "x\t-1"), "name > 4096"), true},
      {"a plate the project does not hold", "#PART\tA\tAlpha\t-1\n\tDash\tNoSuch\n\tCabin-C\n\n",
       "A,Alpha,-1,0/0/;", a + "\nline 2 field 3 \"NoSuch\" name?", false},
      {"a repeated id", "#PART\tA\tAlpha\t-1\n\tDash\n\n\n#PART\tA\tOther\t5\n\tFloor\n\n\n",
       "A,Alpha,-1,1//;", a + "\nline 5 field 2 \"A\" again", false},
      {"blanks around an id and a name", "#PART\t10 \tInsulator \t-1\n\tDash\n\n\n#PART\t N1\tNew \t0\n\n\n\n",
       "10,Insulator,-1,0//;N1,New,0,//;", "2 deleted: 20, 30; 1 added: N1 undo?", false},
      {"names in the quotes Gnumeric saves a text holding blanks in",
       "#PART\tA\t\"Alpha One\"\t-1\n\t\"Dash\"\n\n\n", "A,Alpha One,-1,0//;", a, false},
      {"a file of another kind: no part at all", "Freq.[Hz]\tTL\n100\t1\n", kOriginalParts,
       Refused("@", 1, "Freq.[Hz]\\tTL", "not PartsList but PartsWeight"), true},
      {"no part at all, of no kind known", "\nParts\n", kOriginalParts, Refused("@", 2, "Parts", "parts?"), true},
      {"every text in quotes, part tags too (a spreadsheet program told to quote all text)",
       "\"#PART\"\t\"A\"\t\"Alpha\"\t-1\n\t\"Dash\"\n\n\n", kOriginalParts,
       Refused("@", 1, project::DisplayText("\"#PART\"\t\"A\"\t\"Alpha\"\t-1"), "parts?"), true},
  };
  const std::string path = TempPath("PartsList.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project = MakeSmallProject();
    services.mainProject = project.get();
    CProjectManager manager(project.get());
    WriteFile(path, c.text);
    services.messages.clear();
    EXPECT_EQ(manager.ReadPartsListFile(path), c.refused ? 0 : 1);
    EXPECT_EQ(PartsSummary(*project), c.parts);
    std::string expected = c.message;
    if (c.refused) expected.replace(expected.find('@'), 1, path);
    else if (!expected.empty()) expected = path + ":\n" + expected;
    EXPECT_EQ(services.messages, expected.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{expected});
  }
}

constexpr const char* kCalcHeading = "Freq.[Hz]\tTL[dB]\tUpper Limit\tLower Limit\n";

TEST_F(TextFilesTest, CalcPartsListFromOtherEditorsIsReadAsWrittenOrListedOrRefused) {
  const std::string h = kCalcHeading;
  const std::string sjis = "\x83\x5F\x83\x62";
  // Before each case parts 10 and 20 are selected, every upper limit is 50
  // and every lower limit 5; the upper limit of part 10 in band 0 is 57.35,
  // part 30's limits there are held crossed.
  const BlockCase cases[] = {
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF" "10\tInsulator\r\n" + h + "100\t20.0\t30.0\t\r\n125\t21.0\t\t10.5\r\n\r\n",
       "100 30,308,50,50 -307,10.5,5,5 50,50,50,50", "1 deselected: 20\nline 5 ends after 2 of 4"},
      {"tabs turned into spaces in a band line", "10\tInsulator\n" + h + "100\t\t30\t\n125 21.0 40.0 10.5\n",
       "100 30,50,50,50 -307,5,5,5 50,50,50,50",
       "1 deselected: 20\nline 4 \"125 21.0 40.0 10.5\" form?\nline 4 ends after 2 of 4"},
      {"tabs turned into spaces everywhere",
       "10 Insulator\nFreq.[Hz] TL[dB] Upper Limit Lower Limit\n100 20.0 30.0\n",
       "110 57.35,50,50,50 5,5,5,5 50,50,50,50",
       Refused("@", 2, "Freq.[Hz] TL[dB] Upper Limit Lower Limit", "spaces?"), true},
      {"tabs turned into spaces in an id line only", "10 Insulator\n" + h + "100\t\t30\t\n",
       "100 30,50,50,50 -307,5,5,5 50,50,50,50", "1 deselected: 20\nline 3 ends after 1 of 4"},
      {"the heading's words with blanks in Gnumeric's quotes",
       "10\tInsulator\nFreq.[Hz]\tTL[dB]\t\"Upper Limit\"\t\"Lower Limit\"\n100\t\t30\t\n",
       "100 30,50,50,50 -307,5,5,5 50,50,50,50", "1 deselected: 20\nline 3 ends after 1 of 4"},
      {"blanks around an id", "10 \tInsulator\n" + h + "100\t\t30\t\n",
       "100 30,50,50,50 -307,5,5,5 50,50,50,50", "1 deselected: 20\nline 3 ends after 1 of 4"},
      {"a band line one field longer than the heading", "10\tInsulator\n" + h + "100\t\t30\t4\t9\n",
       "100 57.35,50,50,50 5,5,5,5 50,50,50,50", "1 deselected: 20\nline 2 heading 4 fields, band lines 5"},
      {"a lower limit typed above the upper one", "10\tInsulator\n" + h + "100\t\t50.0\t5.0\n125\t\t50.0\t60\n",
       "110 57.35,50,50,50 5,5,5,5 50,50,50,50", Refused("@", 4, "125\\t\\t50.0\\t60", "lower > upper"), true},
      {"a lower limit typed above the upper one the file shows rounded",
       "10\tInsulator\n" + h + "100\t\t57.4\t60\n",
       "110 57.35,50,50,50 5,5,5,5 50,50,50,50", Refused("@", 3, "100\\t\\t57.4\\t60", "lower > upper held 57.35/5"),
       true},
      {"the band pinned: both limits typed as the upper one is shown",
       "10\tInsulator\n" + h + "100\t\t57.4\t57.4\n125\t\t50.0\t5.0\n160\t\t50.0\t5.0\n200\t\t50.0\t5.0\n",
       "100 57.4,50,50,50 57.4,5,5,5 50,50,50,50", "1 deselected: 20"},
      // Part 30 holds 57.35 and 57.38 in band 100, both shown "57.4": left
      // as written, they are refused as held, not pinned at 57.4.
      {"limits held crossed, both left as written", "30\tEmpty\n" + h + "100\t\t57.4\t57.4\n",
       "110 57.35,50,50,50 5,5,5,5 50,50,50,50", Refused("@", 3, "100\\t\\t57.4\\t57.4", "lower > upper held 57.35/57.38"),
       true},
      {"no block of a part of the project", "99\tGhost\n" + h + "100\t\t1\t\n\n98\tGone\n",
       "110 57.35,50,50,50 5,5,5,5 50,50,50,50", Refused("@", 1, "99\\tGhost", "no part?"), true},
      {"columns padded with tabs by a spreadsheet program, empty lines too",
       "10\tInsulator\t\t\n" + h + "100\t\t30\t\n\t\t\t\n20\tCarpet\t\t\n" + h + "100\t\t40\t\n\t\t\t\n",
       "110 30,50,50,50 -307,5,5,5 40,50,50,50", "line 4 ends after 1 of 4\nline 8 ends after 1 of 4"},
      {"an empty line inside a block",
       "10\tInsulator\n" + h + "100\t\t30\t\n125\t\t31\t\n\n160\t\t32\t\n200\t\t33\t\n\n"
       "20\tCarpet\n" + h + "100\t\t40\t\n",
       "110 30,31,32,33 -307,-307,-307,-307 40,50,50,50", "line 5 empty\nline 11 ends after 1 of 4"},
      {"a limit the export wrote with fewer digits", "10\tInsulator\n" + h + "100\t\t57.4\t\n125\t\t57.4\t\n",
       "100 57.35,57.4,50,50 -307,-307,5,5 50,50,50,50", "1 deselected: 20\nline 4 ends after 2 of 4"},
      {"a limit typed as another text of the written value",
       "10\tInsulator\n" + h + "100\t\t57.40\t\n125\t\t5.74e1\t\n160\t\t50.0\t\n200\t\t50\t\n",
       "100 57.4,57.4,50,50 -307,-307,-307,-307 50,50,50,50", "1 deselected: 20"},
      {"band lines beyond the project's bands",
       "10\tInsulator\n" + h + "100\t\t31\t\n125\t\t32\t\n160\t\t33\t\n200\t\t34\t\n250\t\t35\t\n315\t\t36\t\n",
       "100 31,32,33,34 -307,-307,-307,-307 50,50,50,50", "1 deselected: 20\nlines 7-8 beyond 4"},
      {"band lines missing in two blocks",
       "10\tInsulator\n" + h + "100\t\t30\t\n\n20\tCarpet\n" + h + "100\t\t40\t\n125\t\t41\t\n",
       "110 30,50,50,50 -307,5,5,5 40,41,50,50", "line 4 ends after 1 of 4\nline 8 ends after 2 of 4"},
      {"a part named alone before an empty line", "20\n\n10\tInsulator\n" + h + "100\t\t30\t\n",
       "110 30,50,50,50 -307,5,5,5 50,50,50,50", "line 5 ends after 1 of 4"},
      {"a block of a part the project does not hold", "99\tGhost\n" + h + "100\t\t1\t\n\n10\tInsulator\n" + h,
       "100 57.35,50,50,50 5,5,5,5 50,50,50,50", "1 deselected: 20\nline 1 field 1 \"99\" id?\nline 6 ends after 0 of 4"},
      {"a shorter block, then the block of another project's part",
       "10\tInsulator\n" + h + "100\t\t30\t\n\n77\tOther\n" + h + "100\t\t9\t\n",
       "100 30,50,50,50 -307,5,5,5 50,50,50,50",
       "1 deselected: 20\nline 4 ends after 1 of 4\nline 5 field 1 \"77\" id?"},
      {"a Shift-JIS id after a block read", "10\tInsulator\n" + h + "100\t\t30\t\n\n" + sjis + "\tX\n" + h,
       "110 57.35,50,50,50 5,5,5,5 50,50,50,50", Refused("@", 5, "\\x83_\\x83b", "utf8?"), true},
      {"a NUL byte", Bytes("10\tInsulator\n100\t\t3\0\t\n"), "110 57.35,50,50,50 5,5,5,5 50,50,50,50",
       Refused("@", 2, "100\\t\\t3\\x00\\t", "utf8?"), true},
  };
  CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  CVmUnfixVecFunc* lower = project->GetPartsTlLimits(0);
  RunBlockCases(
      cases, "CalcPartsList.txt",
      [&] {
        upper->SetAllValues(50.0);
        lower->SetAllValues(5.0);
        upper->DataValue(0, 0) = 57.35;
        upper->DataValue(0, 2) = 57.35;
        lower->DataValue(0, 2) = 57.38;
        for (int part = 0; part < 3; ++part) project->GetPart(part)->calcFlag = part < 2;
      },
      &CProjectManager::ReadCalcPartsListFile, [&] {
        std::string selected;
        for (int part = 0; part < 3; ++part) selected += std::to_string(project->GetPart(part)->calcFlag);
        return selected + " " + Bands(upper, 0) + " " + Bands(lower, 0) + " " + Bands(upper, 1);
      });
}

TEST_F(TextFilesTest, PartsWeightFromOtherEditorsIsReadAsWrittenOrListedOrRefused) {
  const std::string sjis = "\x83\x5F\x83\x62";
  // Before each case every weight is 1; the TL weight of part 10 in band 0 is
  // 0.123. After: part 10's TL weights, its Cabin-C weights, part 20's TL weights.
  const BlockCase cases[] = {
      {"a UTF-8 byte-order mark",
       "\xEF\xBB\xBF" "10\tInsulator\nFreq.[Hz]\tTL\tCabin-C\n100\t0.50\t0.25\n125\t0.50\t0.25\n\n",
       "0.5,0.5,1,1 0.25,0.25,1,1 1,1,1,1", "line 5 ends after 2 of 4"},
      {"tabs turned into spaces in a band line", "10\tInsulator\nFreq.[Hz]\tTL\tCabin-C\n100\t0.5\t0.25\n125 0.50 0.25\n",
       "0.5,1,1,1 0.25,1,1,1 1,1,1,1", "line 4 \"125 0.50 0.25\" form?\nline 4 ends after 2 of 4"},
      {"tabs turned into spaces in the heading", "10\tInsulator\nFreq.[Hz] TL Cabin-C\n100\t0.5\t0.25\n",
       "0.123,1,1,1 1,1,1,1 1,1,1,1", Refused("@", 2, "Freq.[Hz] TL Cabin-C", "spaces?"), true},
      {"a tab in a name of the heading: one field more than the band lines",
       "10\tInsulator\nFreq.[Hz]\tTL\tCabin\t-C\tTrunk\n100\t0.5\t0.25\t0.75\n\n20\tCarpet\nFreq.[Hz]\tTL\n100\t6\n",
       "0.123,1,1,1 1,1,1,1 6,1,1,1", "line 2 heading 5 fields, band lines 4\nline 7 ends after 1 of 4"},
      {"the written weight as Gnumeric spells some numbers, with 20 digits",
       "10\tInsulator\nFreq.[Hz]\tTL\n100\t0.12000000000000000001\n125\t0.0099999999999999999998\n",
       "0.123,0.01,1,1 1,1,1,1 1,1,1,1", "line 4 ends after 2 of 4"},
      {"a cavity name in quotes", "10\tInsulator\nFreq.[Hz]\tTL\t\"Cabin-C\"\n100\t0.5\t0.25\n",
       "0.5,1,1,1 0.25,1,1,1 1,1,1,1", "line 3 ends after 1 of 4"},
      {"blanks around an id", "10 \tInsulator\nFreq.[Hz]\tTL\n100\t0.5\n",
       "0.5,1,1,1 1,1,1,1 1,1,1,1", "line 3 ends after 1 of 4"},
      {"an empty line inside a block",
       "10\tInsulator\nFreq.[Hz]\tTL\n100\t2\n125\t3\n\n\n160\t4\n200\t5\n\n20\tCarpet\nFreq.[Hz]\tTL\n100\t6\n",
       "2,3,4,5 1,1,1,1 6,1,1,1", "line 5 empty\nline 12 ends after 1 of 4"},
      {"a weight the export wrote with fewer digits", "10\tInsulator\nFreq.[Hz]\tTL\n100\t0.12\n125\t0.12\n",
       "0.123,0.12,1,1 1,1,1,1 1,1,1,1", "line 4 ends after 2 of 4"},
      {"the written value re-spelled with no more digits",
       "10\tInsulator\nFreq.[Hz]\tTL\n100\t.12\n125\t1.00\n160\t1\n200\t1.0\n",
       "0.123,1,1,1 1,1,1,1 1,1,1,1", "line 3 field 2 \".12\" as 0.12 kept 0.123, type 0.12 as 0.120"},
      {"the written text with blanks around it", "10\tInsulator\nFreq.[Hz]\tTL\n100\t 0.12\n125\t1.00\n160\t1.00\n200\t1.00\n",
       "0.123,1,1,1 1,1,1,1 1,1,1,1", ""},
      {"the written value with more digits", "10\tInsulator\nFreq.[Hz]\tTL\n100\t0.120\n125\t1.00\n160\t1.00\n200\t1.00\n",
       "0.12,1,1,1 1,1,1,1 1,1,1,1", ""},
      {"a cavity the project does not hold", "10\tInsulator\nFreq.[Hz]\tTL\tNowhere\tCabin-C\n100\t1\t7\t0.5\n",
       "1,1,1,1 0.5,1,1,1 1,1,1,1", "line 2 field 3 \"Nowhere\" name?\nline 3 ends after 1 of 4"},
      {"a part the project does not hold", "55\tGone\nFreq.[Hz]\tTL\n100\t9\n\n20\tCarpet\nFreq.[Hz]\tTL\n100\t6\n",
       "0.123,1,1,1 1,1,1,1 6,1,1,1", "line 1 field 1 \"55\" id?\nline 7 ends after 1 of 4"},
      {"a Shift-JIS cavity after a block read",
       "20\tCarpet\nFreq.[Hz]\tTL\n100\t6\n\n10\tInsulator\nFreq.[Hz]\tTL\t" + sjis + "\n100\t1\t1\n",
       "0.123,1,1,1 1,1,1,1 1,1,1,1", Refused("@", 6, "\\x83_\\x83b", "utf8?"), true},
  };
  RunBlockCases(
      cases, "PartsWeight.txt",
      [&] {
        project->InitBaseWeights();
        project->GetPartsWeight()->DataValue(0, 0) = 0.123;
      },
      &CProjectManager::ReadPartsWeightFile, [&] {
        return Bands(project->GetPartsWeight(), 0) + " " +
               Bands(project->GetPartCavityWeights(0), 0) + " " + Bands(project->GetPartsWeight(), 1);
      });
}

TEST_F(TextFilesTest, LeakWeightFromOtherEditorsIsReadAsWrittenOrListedOrRefused) {
  // Before each case every weight is 1; part 10's weight of S1 in band 0 is
  // 0.456. After: part 10's weights of S1 and S3, part 20's of S2.
  const BlockCase cases[] = {
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" "10\tInsulator\nFreq.[Hz]\tDash<S1>\tDash<S3>\n100\t2\t3\n\n",
       "2,1,1,1 3,1,1,1 1,1,1,1", "line 4 ends after 1 of 4"},
      {"an empty line inside a block", "10\tInsulator\nFreq.[Hz]\tDash<S1>\n100\t2\n\n125\t3\n",
       "2,3,1,1 1,1,1,1 1,1,1,1", "line 4 empty\nline 5 ends after 2 of 4"},
      {"tabs turned into spaces in a band line", "20\tCarpet\nFreq.[Hz]\tFloor<S2>\n100 4\n125\t5\n",
       "0.456,1,1,1 1,1,1,1 1,5,1,1", "line 3 \"100 4\" form?\nline 4 ends after 2 of 4"},
      {"a weight the export wrote with fewer digits", "10\tInsulator\nFreq.[Hz]\tDash<S1>\n100\t0.46\n125\t0.46\n",
       "0.456,0.46,1,1 1,1,1,1 1,1,1,1", "line 4 ends after 2 of 4"},
      {"a leak the project does not hold", "10\tInsulator\nFreq.[Hz]\tDash<S9>\tDash<S3>\n100\t8\t3\n",
       "0.456,1,1,1 3,1,1,1 1,1,1,1", "line 2 field 2 \"Dash<S9>\" name?\nline 3 ends after 1 of 4"},
      {"a NUL byte", Bytes("10\tInsulator\nFreq.[Hz]\tDash<S1>\n100\t2\0\n"), "0.456,1,1,1 1,1,1,1 1,1,1,1",
       Refused("@", 3, "100\\t2\\x00", "utf8?"), true},
  };
  RunBlockCases(
      cases, "LeakWeight.txt",
      [&] {
        project->InitBaseWeights();
        project->GetPartLeakWeights(0)->DataValue(0, 0) = 0.456;
      },
      &CProjectManager::ReadLeakWeightFile, [&] {
        return Bands(project->GetPartLeakWeights(0), 0) + " " +
               Bands(project->GetPartLeakWeights(0), 2) + " " + Bands(project->GetPartLeakWeights(1), 1);
      });
}

TEST_F(TextFilesTest, TargetCavityWeightFromOtherEditorsIsReadAsWrittenOrListedOrRefused) {
  // Before each case every weight is 1; Cabin-C's weight in band 0 is 0.126.
  // After: the weights of Cabin-C and Trunk.
  const BlockCase cases[] = {
      {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" "Freq.[Hz]\tCabin-C\n100\t2\n", "2,1,1,1 1,1,1,1",
       "line 2 ends after 1 of 4"},
      {"tabs turned into spaces", "Freq.[Hz] Cabin-C Trunk\n100 2 3\n125 2 3\n",
       "0.126,1,1,1 1,1,1,1", Refused("@", 1, "Freq.[Hz] Cabin-C Trunk", "spaces?"), true},
      {"an empty line inside the block", "Freq.[Hz]\tTrunk\n100\t2\n125\t3\n\n160\t4\n",
       "0.126,1,1,1 2,3,4,1", "line 4 empty\nline 5 ends after 3 of 4"},
      {"lines after the block", "\nFreq.[Hz]\tTrunk\n100\t2\n125\t3\n160\t4\n200\t5\n\nTotal\t14\n",
       "0.126,1,1,1 2,3,4,5", "line 8 \"Total\\t14\" form?"},
      {"a weight the export wrote with fewer digits", "Freq.[Hz]\tCabin-C\n100\t0.13\n125\t0.13\n",
       "0.126,0.13,1,1 1,1,1,1", "line 3 ends after 2 of 4"},
      {"a cavity the project does not hold", "Freq.[Hz]\tAttic\tTrunk\n100\t9\t2\n",
       "0.126,1,1,1 2,1,1,1", "line 1 field 2 \"Attic\" name?\nline 2 ends after 1 of 4"},
      {"a UTF-16 file", Bytes("\xFE\xFF\0F\0r"), "0.126,1,1,1 1,1,1,1",
       Refused("@", 1, "\\xFE\\xFF\\x00F\\x00r", "utf8?"), true},
  };
  RunBlockCases(
      cases, "TargetCavityWeight.txt",
      [&] {
        project->InitBaseWeights();
        project->GetTargetCavityWeight()->DataValue(0, 0) = 0.126;
      },
      &CProjectManager::ReadTargetCavityWeightFile, [&] {
        return Bands(project->GetTargetCavityWeight(), 0) + " " +
               Bands(project->GetTargetCavityWeight(), 2);
      });
}

// What a hostile file can take: a file beyond the largest read is refused as
// a file error before it is read (a sparse file, so the test writes nothing),
// and a file noted at every field keeps only so many notes, the message
// counting the others.
TEST_F(TextFilesTest, AFileIsReadWithinItsBounds) {
  const std::string huge = TempPath("huge.txt");
  WriteFile(huge, "");
  std::filesystem::resize_file(huge, project::TextReader::kMostFileBytes + 1);
  CProjectManager manager;
  EXPECT_EQ(manager.ReadPartsListFile(huge), 0);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0], "larger than its bound: " + huge + " 256 MB");
  EXPECT_EQ(project->GetPartCount(), 3);

  const std::size_t fields = 3 * project::TextReader::kMostNotesKept;
  std::string heading = "Freq.[Hz]";
  for (std::size_t k = 0; k < fields; ++k) heading += "\tNo" + std::to_string(k);
  const std::string path = TempPath("TargetCavityWeight.txt");
  WriteFile(path, heading + "\n");
  services.messages.clear();
  ASSERT_EQ(manager.ReadTargetCavityWeightFile(path), 1);
  ASSERT_EQ(services.messages.size(), 1u);
  const std::string& message = services.messages[0];
  // The others counted include the block's missing band lines.
  EXPECT_NE(message.find("\nline 1 field 31 \"No29\" name?\n+" + std::to_string(fields + 1 - 30)),
            std::string::npos);
}

// A locale with a decimal comma: an installed one, or one compiled into the
// test's directory with localedef (glibc finds it through LOCPATH).
bool SetCommaLocale(const std::filesystem::path& dir) {
  auto comma = [] { return std::localeconv()->decimal_point[0] == ','; };
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_ALL, name) && comma()) return true;
  }
  const std::string locales = (dir / "locales").string();
  const std::string command = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
  std::filesystem::create_directories(locales);
  if (std::system(command.c_str()) != 0) return false;
  ::setenv("LOCPATH", locales.c_str(), 1);
  const bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") && comma();
  ::unsetenv("LOCPATH");
  return ok;
}

TEST_F(TextFilesTest, NumbersAreWrittenAndReadInTheCLocaleUnderACommaLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!SetCommaLocale(dir)) {
    std::setlocale(LC_ALL, saved.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is available (none installed, localedef failed)";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 0.25);
  EXPECT_STREQ(probe, "0,25");  // the locale is really in force
  project->GetTargetCavityWeight()->DataValue(0, 0) = 0.25;
  project->GetTargetCavityWeight()->DataValue(1, 0) = 1234.5;
  CProjectManager manager;
  const std::string path = TempPath("tc.txt");
  const int written = manager.WriteTargetCavityWeightFile(path);
  project->GetTargetCavityWeight()->SetAllValues(9.0);
  const int read = manager.ReadTargetCavityWeightFile(path);
  const double back0 = project->GetTargetCavityWeightValue(0, 0);
  const double back1 = project->GetTargetCavityWeightValue(1, 0);
  const std::string g = project::FormatG(1.5e-7);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(written, 1);
  EXPECT_EQ(read, 1);
  const std::string expected = "Freq.[Hz]\tCabin-C\r\n100\t0.25\r\n125\t1234.50\r\n";
  EXPECT_EQ(ReadFile(path).substr(0, expected.size()), expected);
  EXPECT_EQ(back0, 0.25);
  EXPECT_EQ(back1, 1234.5);
  EXPECT_EQ(g, "1.5e-07");
}

TEST_F(TextFilesTest, DialogsOfferTheFileNameAndACancelOrAFileErrorChangesNothing) {
  CProjectManager manager;
  // Cancelled save and open dialogs: the user's choice, no failure.
  const std::vector<std::pair<const char*, std::function<int()>>> commands = {
      {"export parts list", [&] { return manager.ExportPartsList(); }},
      {"import leak weights", [&] { return manager.ImportLeakWeight(); }},
      {"import parts list", [&] { return manager.ImportPartsList(); }},
      {"export calc parts list", [&] { return manager.ExportCalcPartsList(); }},
      {"import calc parts list", [&] { return manager.ImportCalcPartsList(); }},
      {"export parts weights", [&] { return manager.ExportPartsWeight(); }},
      {"import parts weights", [&] { return manager.ImportPartsWeight(); }},
      {"export leak weights", [&] { return manager.ExportLeakWeight(); }},
      {"export target cavity weights", [&] { return manager.ExportTargetCavityWeight(); }},
      {"import target cavity weights", [&] { return manager.ImportTargetCavityWeight(); }},
  };
  for (const auto& [what, command] : commands) EXPECT_EQ(command(), CProjectManager::kDeclined) << what;
  EXPECT_EQ(project->GetPartCount(), 3);
  ASSERT_EQ(projectServices.requests.size(), commands.size());
  EXPECT_TRUE(projectServices.requests[0].save);
  EXPECT_EQ(projectServices.requests[0].defaultName, "PartsList.txt");
  EXPECT_EQ(projectServices.requests[0].defaultExtension, ".txt");
  EXPECT_EQ(projectServices.requests[0].filter, "Text Files (*.txt)|*.txt||");
  EXPECT_FALSE(projectServices.requests[1].save);
  EXPECT_EQ(projectServices.requests[1].defaultName, "LeakWeight.txt");
  EXPECT_TRUE(services.messages.empty());

  // A file that cannot be opened: its error in a message box, the parts stay.
  projectServices.answers = {TempPath("missing/PartsList.txt"), dir.string()};
  EXPECT_EQ(manager.ImportPartsList(), 0);
  EXPECT_EQ(manager.ExportCalcPartsList(), 0);
  ASSERT_EQ(services.messages.size(), 2u);
  EXPECT_NE(services.messages[0].find("missing/PartsList.txt"), std::string::npos);
  EXPECT_NE(services.messages[0].find("No such file"), std::string::npos);
  EXPECT_EQ(project->GetPartCount(), 3);
  EXPECT_EQ(project->GetPart(2)->calcFlag, 0);

  // The chosen path is written.
  projectServices.answers = {TempPath("chosen.txt")};
  EXPECT_EQ(manager.ExportTargetCavityWeight(), 1);
  EXPECT_EQ(ReadFile(TempPath("chosen.txt")).substr(0, 9), "Freq.[Hz]");
}

// The keep rule's table (tests/KeepRuleCases.h) through the text readers: a
// weight field left as the program wrote it, or only re-spelled by another
// program, keeps the stored weight; more digits or another number is taken.
TEST_F(TextFilesTest, TheKeepRuleTableThroughTheTextReaders) {
  const std::string path = TempPath("PartsWeight.txt");
  CProjectManager manager;
  for (const keeprule::Case& c : keeprule::kCases) {
    SCOPED_TRACE(c.what);
    project->GetPartsWeight()->DataValue(0, 0) = c.stored;
    WriteFile(path, "10\tInsulator\r\nFreq.[Hz]\tTL\r\n100\t" + std::string(c.field) +
                        "\r\n125\t1\r\n160\t1\r\n200\t1\r\n");
    services.messages.clear();
    ASSERT_EQ(manager.ReadPartsWeightFile(path), 1);
    const double read = text::ParseNumber(text::WithAsciiMinus(c.field)).value_or(-1.0);
    EXPECT_EQ(project->GetPartsWeightValue(0, 0), c.fieldKept ? c.stored : read);
    EXPECT_TRUE(services.messages.empty());
  }
  // A stored -0 that another program saved as another zero (Gnumeric: "0")
  // stays -0, in a file left alone ("1.50") and in one re-spelled ("1.5").
  const std::string targets = TempPath("TargetCavityWeight.txt");
  CVmVecFunc* weights = project->GetTargetCavityWeight();
  for (const char* zero : {"0", "-0", "0.00", "\xE2\x88\x92" "0"}) {
    for (const std::string others : {"1.50", "1.5"}) {
      SCOPED_TRACE(std::string(zero) + " among " + others);
      weights->SetAllValues(1.5);
      weights->DataValue(0, 0) = -0.0;
      WriteFile(targets, "Freq.[Hz]\tCabin-C\r\n100\t" + std::string(zero) + "\r\n125\t" + others + "\r\n160\t" +
                             others + "\r\n200\t" + others + "\r\n");
      ASSERT_EQ(manager.ReadTargetCavityWeightFile(targets), 1);
      EXPECT_TRUE(std::signbit(weights->DataValue(0, 0)));
      EXPECT_EQ(weights->DataValue(1, 0), 1.5);
    }
  }
}

// The values of every limit and weight the files hold, to the last digit.
std::string AllValues(CTRELVAProject& project) {
  std::string text;
  auto add = [&](const CVmVecFunc* f) {
    for (int band = 0; band < f->GetDataCount(); ++band)
      for (int column = 0; column < f->GetSubsystemCount(); ++column)
        text += text::FormatC("%.17g ", f->DataValue(band, column));
    text += "\n";
  };
  add(project.GetPartsTlLimits(1));
  add(project.GetPartsTlLimits(0));
  add(project.GetPartsWeight());
  for (int part = 0; part < 3; ++part) {
    add(project.GetPartCavityWeights(part));
    add(project.GetPartLeakWeights(part));
  }
  add(project.GetTargetCavityWeight());
  return text;
}

// The program's own exports of values with more digits than the files write,
// as other programs save them unchanged: re-spelled by LibreOffice ("10.0"
// as "10", fixtures saved once by LibreOffice 7 from these exports) and by
// Gnumeric (ssconvert 1.12, which also quotes texts holding blanks), with CR
// CR LF line ends (a script that writes CR LF text again in text mode), with
// a blank after the last field. No value changes and nothing is listed.
TEST_F(TextFilesTest, ExportsSavedUnchangedByOtherProgramsChangeNoValue) {
  for (int band = 0; band < 4; ++band) {
    for (int part = 0; part < 3; ++part) {
      project->GetPartsTlLimits(1)->DataValue(band, part) = 10.04 + band + 10 * part;
      project->GetPartsTlLimits(0)->DataValue(band, part) = 2.96 + band - part;
      project->GetPartsWeight()->DataValue(band, part) = 0.701 + band + part;
      for (int cavity = 0; cavity < 3; ++cavity)
        project->GetPartCavityWeights(part)->DataValue(band, cavity) = 1.004 + band + cavity;
      for (int leak = 0; leak < 3; ++leak)
        project->GetPartLeakWeights(part)->DataValue(band, leak) = 2.0001 + 0.1 * band - leak;
    }
    project->GetTargetCavityWeight()->DataValue(band, 0) = 0.7004 * (band + 1);
  }
  const std::string before = AllValues(*project);
  CProjectManager manager;
  using Read = int (CProjectManager::*)(const std::string&);
  using Write = int (CProjectManager::*)(const std::string&);
  const std::tuple<const char*, Write, Read> files[] = {
      {"CalcPartsList.txt", &CProjectManager::WriteCalcPartsListFile, &CProjectManager::ReadCalcPartsListFile},
      {"PartsWeight.txt", &CProjectManager::WritePartsWeightFile, &CProjectManager::ReadPartsWeightFile},
      {"LeakWeight.txt", &CProjectManager::WriteLeakWeightFile, &CProjectManager::ReadLeakWeightFile},
      {"TargetCavityWeight.txt", &CProjectManager::WriteTargetCavityWeightFile,
       &CProjectManager::ReadTargetCavityWeightFile},
      // Last: the read selects every part.
      {"PartsList.txt", &CProjectManager::WritePartsListFile, &CProjectManager::ReadPartsListFile},
  };
  const std::filesystem::path fixtures = std::filesystem::path(TRELVA_TEXT_FIXTURES);
  for (const auto& [name, write, read] : files) {
    SCOPED_TRACE(name);
    const std::string exported = TempPath(name);
    ASSERT_EQ((manager.*write)(exported), 1);
    const std::string text = ReadFile(exported);
    auto replaced = [&](const std::string& from, const std::string& to) {
      std::string out = text;
      for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size()))
        out.replace(at, from.size(), to);
      return out;
    };
    const std::string libreOffice = ReadFile((fixtures / ("libreoffice-" + std::string(name))).string());
    const std::string gnumeric = ReadFile((fixtures / ("gnumeric-" + std::string(name))).string());
    ASSERT_NE(libreOffice, text) << "the fixture is the export re-spelled";
    ASSERT_NE(gnumeric, text) << "the fixture is the export re-spelled";
    for (const auto& [what, edited] : {std::pair{"LibreOffice", libreOffice}, std::pair{"Gnumeric", gnumeric},
                                       std::pair{"CR CR LF", replaced("\r\n", "\r\r\n")},
                                       std::pair{"a blank after the last field", replaced("\r\n", " \r\n")}}) {
      SCOPED_TRACE(what);
      const std::string copy = TempPath(std::string("edited-") + name);
      WriteFile(copy, edited);
      services.messages.clear();
      ASSERT_EQ((manager.*read)(copy), 1);
      EXPECT_EQ(AllValues(*project), before);
      EXPECT_EQ(PartsSummary(*project), kOriginalParts);
      EXPECT_TRUE(services.messages.empty()) << (services.messages.empty() ? "" : services.messages[0]);
    }
  }
}

// The edge values of the keep rule's table (tests/KeepRuleCases.h) as the
// weights of a parts weight file, saved untouched by LibreOffice (the
// fixture, once from this export): every weight keeps all its digits, the
// subnormal, the 17-digit ones and the 5 tie among them.
TEST_F(TextFilesTest, TheKeepRuleTableSavedByLibreOfficeChangesNoValue) {
  std::size_t row = 0;
  auto next = [&] { return keeprule::kCases[row++ % std::size(keeprule::kCases)].stored; };
  for (int band = 0; band < 4; ++band) {
    for (int part = 0; part < 2; ++part) {
      project->GetPartsWeight()->DataValue(band, part) = next();
      for (int cavity = 0; cavity < 3; ++cavity) project->GetPartCavityWeights(part)->DataValue(band, cavity) = next();
    }
  }
  const std::string before = AllValues(*project);
  CProjectManager manager;
  const std::string path = TempPath("PartsWeight.txt");
  ASSERT_EQ(manager.WritePartsWeightFile(path), 1);
  const std::string saved = ReadFile((std::filesystem::path(TRELVA_TEXT_FIXTURES) / "libreoffice-PartsWeight-edge.txt").string());
  ASSERT_NE(saved, ReadFile(path)) << "the fixture is the export re-spelled";
  WriteFile(path, saved);
  services.messages.clear();
  ASSERT_EQ(manager.ReadPartsWeightFile(path), 1);
  EXPECT_EQ(AllValues(*project), before);
  EXPECT_TRUE(services.messages.empty()) << services.messages[0];
}

// What a read can change, for the checks that a refused file changed nothing.
std::string ProjectState(CTRELVAProject& project) {
  std::string flags;
  for (const auto& part : project.m_PartsGroups) flags += std::to_string(part->calcFlag);
  return AllValues(project) + PartsSummary(project) + flags;
}

// The five files lie side by side with similar names: each reader given one
// of the other four refuses it, naming the file it looks like, and nothing
// of the project changes (a weight file read as a calculation parts list
// replaced limits by weights, a parts list deselected every part).
TEST_F(TextFilesTest, EachReaderRefusesEachOtherFileNamingWhatItLooksLike) {
  SetDistinctWeights();
  project->GetPartsTlLimits(1)->SetAllValues(50.25);
  project->GetPartsTlLimits(0)->SetAllValues(3.5);
  using Read = int (CProjectManager::*)(const std::string&);
  using Write = int (CProjectManager::*)(const std::string&);
  struct File {
    const char* name;
    const char* kind;  // as the test's strings name it
    Write write;
    Read read;
  };
  const File files[] = {
      {"PartsList.txt", "PartsList", &CProjectManager::WritePartsListFile, &CProjectManager::ReadPartsListFile},
      {"CalcPartsList.txt", "CalcPartsList", &CProjectManager::WriteCalcPartsListFile,
       &CProjectManager::ReadCalcPartsListFile},
      {"PartsWeight.txt", "PartsWeight", &CProjectManager::WritePartsWeightFile, &CProjectManager::ReadPartsWeightFile},
      {"LeakWeight.txt", "LeakWeight", &CProjectManager::WriteLeakWeightFile, &CProjectManager::ReadLeakWeightFile},
      {"TargetCavityWeight.txt", "TargetCavityWeight", &CProjectManager::WriteTargetCavityWeightFile,
       &CProjectManager::ReadTargetCavityWeightFile},
  };
  CProjectManager manager;
  for (const File& file : files) ASSERT_EQ((manager.*file.write)(TempPath(file.name)), 1) << file.name;
  const std::string before = ProjectState(*project);
  for (const File& reader : files) {
    for (const File& file : files) {
      if (&reader == &file) continue;
      SCOPED_TRACE(std::string(file.name) + " read as " + reader.name);
      const std::string path = TempPath(file.name);
      services.messages.clear();
      EXPECT_EQ((manager.*reader.read)(path), 0);
      ASSERT_EQ(services.messages.size(), 1u);
      const std::string& message = services.messages[0];
      EXPECT_EQ(message.rfind("refused " + path + " line ", 0), 0u) << message;
      const std::string why = std::string(" not ") + reader.kind + " but " + file.kind;
      EXPECT_EQ(message.substr(message.size() - std::min(message.size(), why.size())), why) << message;
      EXPECT_EQ(ProjectState(*project), before);
    }
  }
}

// A refused calculation parts list (empty, one byte) changes nothing: not
// even the limit functions a project without them would be given for the
// read are added.
TEST_F(TextFilesTest, ARefusedCalcPartsListAddsNoLimitFunctions) {
  CProjectManager manager;
  const std::string path = TempPath("CalcPartsList.txt");
  const int children = project->GetChildCount();
  for (const char* text : {"", "1", "\n"}) {
    SCOPED_TRACE(text);
    WriteFile(path, text);
    services.messages.clear();
    EXPECT_EQ(manager.ReadCalcPartsListFile(path), 0);
    EXPECT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(project->GetChildCount(), children);
  }
  // A file that is read gives them, with its limits.
  WriteFile(path, "20\tCarpet\n" + std::string(kCalcHeading) + "100\t\t40\t5\n");
  ASSERT_EQ(manager.ReadCalcPartsListFile(path), 1);
  EXPECT_EQ(project->GetChildCount(), children + 2);
  EXPECT_EQ(project->GetPartsTlLimits(1)->DataValue(0, 1), 40.0);
  EXPECT_EQ(project->GetPartsTlLimits(0)->DataValue(0, 1), 5.0);
}

// Spells every number field after the first of a band line as LibreOffice
// and Gnumeric do: without the trailing zeros of its decimals ("10.0" as
// "10", "0.70" as "0.7").
std::string WithoutTrailingZeros(const std::string& text) {
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::vector<std::string> fields = project::SplitFields(text.substr(start, end - start));
    for (std::size_t i = 1; project::ReadFieldNumber(fields[0]).whole && i < fields.size(); ++i) {
      std::string& field = fields[i];
      const std::size_t tail = field.find_last_not_of("\r\n") + 1;
      std::string number = field.substr(0, tail);
      if (number.find('.') == std::string::npos) continue;
      number.erase(number.find_last_not_of('0') + 1);
      if (number.back() == '.') number.pop_back();
      field = number + field.substr(tail);
    }
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + fields[i];
    start = end;
  }
  return out;
}

// A number typed as the file shows it with fewer digits: "10" over "10.0"
// (a limit of 10.04) and "0.7" over "0.70" (a weight of 0.701). In a file
// its editor left alone, where the other fields keep the program's trailing
// zeros, it is the user's number and arrives; in a file a spreadsheet
// program spelled again as a whole, the same spelling is the program's
// value re-spelled and keeps its digits, and there another number arrives.
// Nothing is said of the kept fields: in a spreadsheet program's save they
// are what every untouched field shows.
TEST_F(TextFilesTest, ANumberTypedWithFewerDigitsArrivesInAFileItsEditorLeftAlone) {
  project->GetPart(1)->calcFlag = 0;
  CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  upper->SetAllValues(50.0);
  upper->DataValue(0, 0) = 10.04;
  upper->DataValue(1, 0) = 20.04;
  project->GetPartsWeight()->DataValue(0, 0) = 0.701;
  project->GetPartsWeight()->DataValue(1, 0) = 0.801;
  CProjectManager manager;
  const std::string limits = TempPath("CalcPartsList.txt");
  const std::string weights = TempPath("PartsWeight.txt");
  ASSERT_EQ(manager.WriteCalcPartsListFile(limits), 1);
  ASSERT_EQ(manager.WritePartsWeightFile(weights), 1);
  const std::string limitText = ReadFile(limits);
  const std::string weightText = ReadFile(weights);
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string limits, weights;
    double upper0, upper1, weight0, weight1;
  };
  const Case cases[] = {
      {"typed in a file its editor left alone", replaced(limitText, "\t10.0\t", "\t10\t"),
       replaced(weightText, "\t0.70\t", "\t0.7\t"), 10.0, 20.04, 0.7, 0.801},
      {"re-spelled as a whole by a spreadsheet program", WithoutTrailingZeros(limitText),
       WithoutTrailingZeros(weightText), 10.04, 20.04, 0.701, 0.801},
      {"re-spelled, and another number typed", replaced(WithoutTrailingZeros(limitText), "\t20\t", "\t21\t"),
       replaced(WithoutTrailingZeros(weightText), "\t0.8\t", "\t0.9\t"), 10.04, 21.0, 0.701, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    upper->DataValue(0, 0) = 10.04;
    upper->DataValue(1, 0) = 20.04;
    project->GetPartsWeight()->DataValue(0, 0) = 0.701;
    project->GetPartsWeight()->DataValue(1, 0) = 0.801;
    WriteFile(limits, c.limits);
    WriteFile(weights, c.weights);
    services.messages.clear();
    ASSERT_EQ(manager.ReadCalcPartsListFile(limits), 1);
    ASSERT_EQ(manager.ReadPartsWeightFile(weights), 1);
    EXPECT_EQ(upper->DataValue(0, 0), c.upper0);
    EXPECT_EQ(upper->DataValue(1, 0), c.upper1);
    EXPECT_EQ(upper->DataValue(2, 0), 50.0);
    EXPECT_EQ(project->GetPartsWeightValue(0, 0), c.weight0);
    EXPECT_EQ(project->GetPartsWeightValue(1, 0), c.weight1);
    EXPECT_TRUE(services.messages.empty()) << services.messages[0];
  }
}

// Numbers typed in place of others ("60" over "50.0", "2" over "1.25") are
// the user's, no sign of a spreadsheet program: only the program's own text
// of the value stored at a field, left as it is or spelled again shorter,
// tells whether a file was re-spelled. So a number typed as the file shows
// it with fewer digits ("10" over "10.0", "0.3" over "0.30" of a stored
// 0.3045678) arrives in a file its editor left alone, however many round
// numbers were typed beside it. And the 309 digits LibreOffice keeps of the
// largest weight ("1797...0.00", the program's text) do not make a file it
// re-spelled one left alone: its tiny weights ("0" for "0.00") stay.
TEST_F(TextFilesTest, NumbersTypedInPlaceOfOthersAreNoSignOfASpreadsheetProgram) {
  CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  upper->SetAllValues(50.0);
  upper->DataValue(0, 0) = 10.04;
  CVmVecFunc* tl = project->GetPartsWeight();
  CVmVecFunc* leaks = project->GetPartLeakWeights(0);
  CVmVecFunc* targets = project->GetTargetCavityWeight();
  auto setWeights = [&](double weight) {
    for (int band = 0; band < 4; ++band) {
      for (int part = 0; part < 3; ++part) {
        tl->DataValue(band, part) = weight;
        for (int column = 0; column < 3; ++column) {
          project->GetPartCavityWeights(part)->DataValue(band, column) = weight;
          project->GetPartLeakWeights(part)->DataValue(band, column) = weight;
        }
      }
      targets->DataValue(band, 0) = weight;
    }
  };
  setWeights(1.25);
  for (CVmVecFunc* f : {tl, leaks, targets}) {
    f->DataValue(1, 0) = 1.5;  // "1.50" and "2.50": left as written
    f->DataValue(2, 0) = 2.5;
  }
  tl->DataValue(0, 0) = 0.701;
  leaks->DataValue(0, 0) = 0.901;
  targets->DataValue(0, 0) = 0.3045678;
  CProjectManager manager;
  using Read = int (CProjectManager::*)(const std::string&);
  using Write = int (CProjectManager::*)(const std::string&);
  // In each file: one number typed as shown with fewer digits, and round
  // numbers typed over part 20's values (or over the last band's target weight).
  const std::tuple<const char*, Write, Read, const char*, const char*, const char*, const char*> files[] = {
      {"CalcPartsList.txt", &CProjectManager::WriteCalcPartsListFile, &CProjectManager::ReadCalcPartsListFile,
       "\t10.0\t", "\t10\t", "50.0", "60"},
      {"PartsWeight.txt", &CProjectManager::WritePartsWeightFile, &CProjectManager::ReadPartsWeightFile, "\t0.70\t",
       "\t0.7\t", "1.25", "2"},
      {"LeakWeight.txt", &CProjectManager::WriteLeakWeightFile, &CProjectManager::ReadLeakWeightFile, "\t0.90\t",
       "\t0.9\t", "1.25", "2"},
      {"TargetCavityWeight.txt", &CProjectManager::WriteTargetCavityWeightFile,
       &CProjectManager::ReadTargetCavityWeightFile, "\t0.30\r", "\t0.3\r", "200\t1.25", "200\t2"},
  };
  for (const auto& [name, write, read, shown, typed, other, round] : files) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    ASSERT_EQ((manager.*write)(path), 1);
    std::string text = ReadFile(path);
    const std::size_t at = text.find(shown);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(shown), typed);
    const std::size_t carpet = std::string(name) == "TargetCavityWeight.txt" ? 0 : text.find("20\tCarpet");
    ASSERT_NE(carpet, std::string::npos);
    for (std::size_t from = text.find(other, carpet); from != std::string::npos; from = text.find(other, from))
      text.replace(from, std::strlen(other), round);
    WriteFile(path, text);
    services.messages.clear();
    ASSERT_EQ((manager.*read)(path), 1);
    EXPECT_TRUE(services.messages.empty()) << services.messages[0];
  }
  EXPECT_EQ(upper->DataValue(0, 0), 10.0);
  EXPECT_EQ(upper->DataValue(0, 1), 60.0);
  EXPECT_EQ(tl->DataValue(0, 0), 0.7);
  EXPECT_EQ(tl->DataValue(3, 1), 2.0);
  EXPECT_EQ(leaks->DataValue(0, 0), 0.9);
  EXPECT_EQ(project->GetPartLeakWeights(1)->DataValue(3, 1), 2.0);
  EXPECT_EQ(targets->DataValue(0, 0), 0.3);
  EXPECT_EQ(targets->DataValue(3, 0), 2.0);
  EXPECT_EQ(tl->DataValue(1, 0), 1.5);

  // The largest weight among tiny ones, as LibreOffice saves the file.
  setWeights(1.3007201553147678e-07);
  tl->DataValue(0, 0) = DBL_MAX;
  const std::string before = AllValues(*project);
  const std::string path = TempPath("PartsWeight.txt");
  ASSERT_EQ(manager.WritePartsWeightFile(path), 1);
  const std::string text = ReadFile(path);
  const std::string largest = project::FormatFixed(DBL_MAX, 2);
  ASSERT_EQ(largest.size(), 312u);
  std::string respelled = WithoutTrailingZeros(text);
  const std::size_t at = respelled.find(largest.substr(0, 309));
  ASSERT_NE(at, std::string::npos);
  respelled.replace(at, 309, largest);
  ASSERT_NE(respelled.find("\t0\t"), std::string::npos);
  WriteFile(path, respelled);
  services.messages.clear();
  ASSERT_EQ(manager.ReadPartsWeightFile(path), 1);
  EXPECT_EQ(AllValues(*project), before);
  EXPECT_TRUE(services.messages.empty()) << services.messages[0];
}

// The spelling judgement by its counts, on a target-cavity weight file of
// four bands whose weights 0.3045678, 0.7012, 1.5 and 2.5 the program writes
// "0.30", "0.70", "1.50" and "2.50": fields left with the program's trailing
// zero against fields showing the written number with fewer digits. A tie is
// a file its editor left alone, where "0.3" typed over "0.30" arrives. In a
// file that reads as re-spelled a typed number as shown keeps the stored
// value: where a field still holds the program's trailing zero, which no
// spreadsheet program leaves, each such field is named with the value kept
// and the value typed; in a file without one (a spreadsheet program's save)
// it cannot be told from an untouched field, and none is named, however
// many other numbers were typed.
TEST_F(TextFilesTest, TheSpellingJudgementByItsCounts) {
  struct Case {
    const char* what;
    const char* fields[4];
    double after[4];
    std::string notes;
  };
  const double held[4] = {0.3045678, 0.7012, 1.5, 2.5};
  const std::string kept = "line 2 field 2 \"0.3\" as 0.30 kept 0.3045678, type 0.3 as 0.300";
  const Case cases[] = {
      {"1:1, one typed as shown and two numbers typed", {"0.3", "0.70", "6", "7"}, {0.3, 0.7012, 6.0, 7.0}, ""},
      {"2:2, two typed as shown", {"0.3", "0.7", "1.50", "2.50"}, {0.3, 0.7, 1.5, 2.5}, ""},
      {"1:3, three typed as shown", {"0.3", "0.7", "1.5", "2.50"}, {0.3045678, 0.7012, 1.5, 2.5},
       kept + "\nline 3 field 2 \"0.7\" as 0.70 kept 0.7012, type 0.7 as 0.700"},
      {"0:4, a spreadsheet program's save", {"0.3", "0.7", "1.5", "2.5"}, {0.3045678, 0.7012, 1.5, 2.5}, ""},
      {"0:3, and a number typed", {"0.3", "0.7", "1.5", "6"}, {0.3045678, 0.7012, 1.5, 6.0}, ""},
      {"4:0, left alone", {"0.30", "0.70", "1.50", "2.50"}, {0.3045678, 0.7012, 1.5, 2.5}, ""},
  };
  CVmVecFunc* weights = project->GetTargetCavityWeight();
  const std::string path = TempPath("TargetCavityWeight.txt");
  CProjectManager manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = "Freq.[Hz]\tCabin-C\r\n";
    for (int band = 0; band < 4; ++band) {
      weights->DataValue(band, 0) = held[band];
      text += project::FormatG(project->GetFrequency(band)) + "\t" + c.fields[band] + "\r\n";
    }
    WriteFile(path, text);
    services.messages.clear();
    ASSERT_EQ(manager.ReadTargetCavityWeightFile(path), 1);
    for (int band = 0; band < 4; ++band) EXPECT_EQ(weights->DataValue(band, 0), c.after[band]) << band;
    EXPECT_EQ(services.messages, Expected(path, c.notes, false));
  }
}

// Part ids as drawing numbers and positions are ("007", "1E5", "1.50",
// "0012", "1/2", "+5") that LibreOffice and Gnumeric read as numbers and
// dates and save so ("7", "1.00E+05", "01/02/26"): the read would put new
// parts in place of the same parts, and their limits (kept under id and
// name) and weights would be lost. Without a user the file is refused,
// naming each part; in the window the user is asked, and No changes nothing.
// Fixtures: the export below opened in LibreOffice 7 (text import, special
// numbers detected, en-US) and saved as text; and converted by Gnumeric 1.12
// (Debian's ssconvert -T Gnumeric_stf:stf_assistant, tab-separated) as its
// other fixtures were, and with the sheet's own formats and Unix line ends
// (-O 'eol=unix format=preserve': -1 as "−1" with U+2212, 1/2 as 1/2/2026).
TEST_F(TextFilesTest, PartsListWhoseIdsASpreadsheetRespelledIsRefusedOrAsked) {
  auto setUp = [&] {
    UseParts({{1, "007", "Insulator", -1, {0, 1}, {0}, {1, 2}},
              {1, "1E5", "Carpet", -1, {1}, {0}, {2}},
              {1, "1.50", "Headliner", -1, {2}, {0}, {}},
              {1, "0012", "Dash mat", 0, {}, {}, {}},
              {1, "1/2", "Tunnel", -1, {3}, {1}, {}},
              {1, "+5", "Pad", -1, {4}, {}, {}},
              {1, "#UP01", "Empty", -1, {}, {}, {}}});
    project->GetPartsTlLimits(1)->SetAllValues(50.25);
    project->GetPartsTlLimits(0)->SetAllValues(3.5);
  };
  setUp();
  const std::string exported = TempPath("PartsList.txt");
  ASSERT_EQ(CProjectManager(project.get()).WritePartsListFile(exported), 1);
  ASSERT_EQ(WithoutCR(ReadFile(exported)),
            "#PART\t007\tInsulator\t-1\n\tDash\tFloor\n\tCabin-C\n\tEngine\tTrunk\n"
            "#PART\t1E5\tCarpet\t-1\n\tFloor\n\tCabin-C\n\tTrunk\n#PART\t1.50\tHeadliner\t-1\n\tRoof\n\tCabin-C\n\n"
            "#PART\t0012\tDash mat\t0\n\n\n\n#PART\t1/2\tTunnel\t-1\n\tMotor\n\tEngine\n\n"
            "#PART\t+5\tPad\t-1\n\tPump\n\n\n#PART\t#UP01\tEmpty\t-1\n\n\n\n");
  const std::filesystem::path fixtures = std::filesystem::path(TRELVA_TEXT_FIXTURES);
  struct Saved {
    const char* what;
    const char* name;
    const char* e5;    // "1E5" as saved
    const char* half;  // "1/2" as saved
    const char* minusOne = "-1";  // the common index -1 as saved
  };
  for (const Saved& saved : {Saved{"LibreOffice", "libreoffice-PartsListIds.txt", "1.00E+05", "01/02/26"},
                             Saved{"Gnumeric", "gnumeric-PartsListIds.txt", "100000", "2026/01/02"},
                             Saved{"Gnumeric, the sheet's formats", "gnumeric-formats-PartsListIds.txt", "100000",
                                   "1/2/2026", "\u22121"}}) {
    SCOPED_TRACE(saved.what);
    const std::string path = TempPath(saved.name);
    WriteFile(path, ReadFile((fixtures / saved.name).string()));
    const std::string parts = std::string("line 1 7 for 007 (Insulator)\nline 5 ") + saved.e5 +
                              " for 1E5 (Carpet)\nline 9 1.5 for 1.50 (Headliner)\nline 13 12 for 0012 (Dash mat)\n"
                              "line 17 " + saved.half + " for 1/2 (Tunnel)\nline 21 5 for +5 (Pad)";
    ReadRespelledPartsList(path, std::string("#PART\\t7\\tInsulator\\t") + saved.minusOne, parts,
                           "6 to delete: 007, 1E5, 1.50, 0012, 1/2, +5; 6 to add: 7, " + std::string(saved.e5) +
                               ", 1.5, 12, " + saved.half + ", 5",
                           {path + ":\n6 deleted: 007, 1E5, 1.50, 0012, 1/2, +5; 6 added: 7, " + saved.e5 +
                            ", 1.5, 12, " + saved.half + ", 5 undo?"},
                           [&] { return ProjectState(*project); });
    EXPECT_EQ(PartsSummary(*project), std::string("7,Insulator,-1,0 1/0/1 2;") + saved.e5 +
                                          ",Carpet,-1,1/0/2;1.5,Headliner,-1,2/0/;12,Dash mat,0,//;" + saved.half +
                                          ",Tunnel,-1,3/1/;5,Pad,-1,4//;#UP01,Empty,-1,//;");
    setUp();
  }
  // Parts replaced by others that are no such copies: read, and said.
  const std::string path = TempPath("other.txt");
  WriteFile(path, "#PART\t007\tInsulator\t-1\n\tDash\tFloor\n\tCabin-C\n\tEngine\tTrunk\n"
                  "#PART\t8\tCarpet\t-1\n\tFloor\n\n\n");
  services.messages.clear();
  ASSERT_EQ(CProjectManager(project.get()).ReadPartsListFile(path), 1);
  EXPECT_EQ(services.messages, (std::vector<std::string>{
                                   path + ":\n6 deleted: 1E5, 1.50, 0012, 1/2, +5, #UP01; 1 added: 8 undo?"}));
}

// A part's TL, ST(In)-panel TL and panel loss-factor limits, band by band:
// "upper/lower upper/lower upper/lower".
std::string LimitsOf(CTRELVAProject& project, const std::string& id) {
  const int part = project.FindPartIndex(id);
  if (part < 0) return "none";
  std::string text;
  for (const auto& [upper, lower] : {std::pair{project.GetPartsTlLimits(1), project.GetPartsTlLimits(0)},
                                     std::pair{project.GetStTlLimits(1), project.GetStTlLimits(0)},
                                     std::pair{project.GetPanelDlfLimits(1), project.GetPanelDlfLimits(0)}})
    text += Bands(upper, part) + "/" + Bands(lower, part) + " ";
  return text;
}

// Distinct limits of every kind for every part.
void SetDistinctLimits(CTRELVAProject& project) {
  for (int part = 0; part < project.GetPartCount(); ++part) {
    for (int band = 0; band < 4; ++band) {
      const double v = 10.0 * part + band + 0.25;
      project.GetPartsTlLimits(1)->DataValue(band, part) = 40.0 + v;
      project.GetPartsTlLimits(0)->DataValue(band, part) = v;
      project.GetStTlLimits(1)->DataValue(band, part) = 60.0 + v;
      project.GetStTlLimits(0)->DataValue(band, part) = 20.0 + v;
      project.GetPanelDlfLimits(1)->DataValue(band, part) = 0.5 + 0.001 * v;
      project.GetPanelDlfLimits(0)->DataValue(band, part) = 0.001 * v;
    }
  }
}

// Ids a spreadsheet program turns into each other ("007" and "7", "1.50"
// and "1.5", at full precision "+5" and "5", "0012" and "12", "1E5" and
// "100000"): the file then holds the project's "7" twice, the part 007 goes
// and "7" would take Insulator's name over Pad's members. A repeated id
// whose line holds exactly the name and members of a part the read deletes
// is the same re-spelling as a new id: refused without a user, asked in the
// window, No changes nothing. Yes reads the file as it is and no part loses
// its limits unnamed: the deleted ones are said, and a part whose id stays
// keeps its own under the name its first line gives it. Fixtures: the
// export below opened in LibreOffice 7 (text import, special numbers
// detected, saved with cell contents not as shown) and saved as text, and
// converted by Gnumeric's ssconvert.
TEST_F(TextFilesTest, PartsListWhoseIdsASpreadsheetMadeAlikeIsRefusedOrAsked) {
  auto setUp = [&] {
    UseParts({{1, "007", "Insulator", -1, {0, 1}, {0}, {1, 2}},
              {1, "7", "Pad", -1, {4}, {}, {}},
              {1, "1.50", "Headliner", -1, {2}, {0}, {}},
              {1, "1.5", "Tunnel", -1, {3}, {1}, {}},
              {1, "+5", "Mat", -1, {1}, {}, {}},
              {1, "5", "Seal", -1, {0}, {}, {}},
              {1, "12", "Gasket", -1, {}, {}, {}},
              {1, "0012", "Liner", -1, {2}, {}, {}},
              {1, "1E5", "Carpet", -1, {1}, {0}, {2}},
              {1, "100000", "Trim", -1, {}, {}, {}}});
    SetDistinctLimits(*project);
  };
  setUp();
  const std::string limitsOf7 = LimitsOf(*project, "7"), limitsOf1e5 = LimitsOf(*project, "100000");
  const std::string exported = TempPath("PartsList.txt");
  ASSERT_EQ(CProjectManager(project.get()).WritePartsListFile(exported), 1);
  ASSERT_EQ(WithoutCR(ReadFile(exported)),
            "#PART\t007\tInsulator\t-1\n\tDash\tFloor\n\tCabin-C\n\tEngine\tTrunk\n#PART\t7\tPad\t-1\n\tPump\n\n\n"
            "#PART\t1.50\tHeadliner\t-1\n\tRoof\n\tCabin-C\n\n#PART\t1.5\tTunnel\t-1\n\tMotor\n\tEngine\n\n"
            "#PART\t+5\tMat\t-1\n\tFloor\n\n\n#PART\t5\tSeal\t-1\n\tDash\n\n\n"
            "#PART\t12\tGasket\t-1\n\n\n\n#PART\t0012\tLiner\t-1\n\tRoof\n\n\n"
            "#PART\t1E5\tCarpet\t-1\n\tFloor\n\tCabin-C\n\tTrunk\n#PART\t100000\tTrim\t-1\n\n\n\n");
  const std::string parts =
      "line 1 7 for 007 (Insulator)\nline 9 1.5 for 1.50 (Headliner)\nline 17 5 for +5 (Mat)\n"
      "line 29 12 for 0012 (Liner)\nline 33 100000 for 1E5 (Carpet)";
  const std::filesystem::path fixtures = std::filesystem::path(TRELVA_TEXT_FIXTURES);
  for (const char* name : {"libreoffice-PartsListIdsAlike.txt", "gnumeric-PartsListIdsAlike.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    WriteFile(path, ReadFile((fixtures / name).string()));
    ReadRespelledPartsList(path, "#PART\\t7\\tInsulator\\t-1", parts, "5 to delete: 007, 1.50, +5, 0012, 1E5;",
                           {path + ":\n5 deleted: 007, 1.50, +5, 0012, 1E5; undo?\n"
                                   "line 5 field 2 \"7\" again\nline 13 field 2 \"1.5\" again\n"
                                   "line 21 field 2 \"5\" again\nline 29 field 2 \"12\" again\n"
                                   "line 37 field 2 \"100000\" again"},
                           [&] { return ProjectState(*project) + LimitsOf(*project, "7"); });
    EXPECT_EQ(PartsSummary(*project),
              "7,Insulator,-1,4//;1.5,Headliner,-1,3/1/;5,Mat,-1,0//;12,Gasket,-1,2//;100000,Carpet,-1,//;");
    EXPECT_EQ(LimitsOf(*project, "7"), limitsOf7);
    EXPECT_EQ(LimitsOf(*project, "100000"), limitsOf1e5);
    setUp();
  }
}

// A read that deletes many parts names every one of them, not the first
// that fit a line: each loses its limits and weights.
TEST_F(TextFilesTest, APartsListThatDeletesManyPartsNamesEveryOne) {
  std::vector<TAG_PARTSGROUP> parts;
  std::string deleted;
  for (int i = 1; i <= 60; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "Trim-%04d", i);
    parts.push_back({1, id, std::string("Part ") + id, -1, {}, {}, {}});
    if (i > 1) deleted += (deleted.empty() ? "" : ", ") + std::string(id);
  }
  UseParts(parts);
  const std::string path = TempPath("PartsList.txt");
  WriteFile(path, "#PART\tTrim-0001\tPart Trim-0001\t-1\n\n\n\n");
  services.messages.clear();
  ASSERT_EQ(CProjectManager(project.get()).ReadPartsListFile(path), 1);
  EXPECT_EQ(project->GetPartCount(), 1);
  EXPECT_EQ(services.messages, (std::vector<std::string>{path + ":\n59 deleted: " + deleted + "; undo?"}));
}

// A part renamed in the file, its id untouched, keeps its limits, as the
// parts-group editor's Rename keeps them; so does every part of a file
// whose names were all edited, in another order.
TEST_F(TextFilesTest, APartRenamedInThePartsListKeepsItsLimits) {
  const std::string path = TempPath("PartsList.txt");
  struct Case {
    const char* what;
    std::string text;
    std::string parts;
  };
  const Case cases[] = {
      {"one renamed", "#PART\t10\tRear Insulator\t-1\n\tDash\tFloor\n\tCabin-C\n\tEngine\tTrunk\n"
                      "#PART\t20\tCarpet\t-1\n\tFloor\n\tCabin-C\n\tTrunk\n#PART\t30\tEmpty\t-1\n\n\n\n",
       "10,Rear Insulator,-1,0 1/0/1 2;20,Carpet,-1,1/0/2;30,Empty,-1,//;"},
      {"all renamed, in another order",
       "#PART\t30\tSpare\t-1\n\n\n\n#PART\t20\tFloor Carpet\t-1\n\tFloor\n\tCabin-C\n\tTrunk\n"
       "#PART\t10\tDash Insulator\t-1\n\tDash\tFloor\n\tCabin-C\n\tEngine\tTrunk\n",
       "30,Spare,-1,//;20,Floor Carpet,-1,1/0/2;10,Dash Insulator,-1,0 1/0/1 2;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project = MakeSmallProject();
    services.mainProject = project.get();
    SetDistinctLimits(*project);
    std::string before;
    for (const char* id : {"10", "20", "30"}) before += LimitsOf(*project, id) + "\n";
    WriteFile(path, c.text);
    services.messages.clear();
    ASSERT_EQ(CProjectManager(project.get()).ReadPartsListFile(path), 1);
    EXPECT_EQ(PartsSummary(*project), c.parts);
    std::string after;
    for (const char* id : {"10", "20", "30"}) after += LimitsOf(*project, id) + "\n";
    EXPECT_EQ(after, before);
    EXPECT_TRUE(services.messages.empty()) << services.messages[0];
  }
}

// Gnumeric saves a text holding blanks in quotes, an id too ("1 2" as
// "\"1 2\""): the part of that id is read in every file, as its name is.
// Fixtures: the exports below converted by Gnumeric's ssconvert.
TEST_F(TextFilesTest, AnIdInTheQuotesGnumericSavesItInIsReadInEveryFile) {
  project->GetPart(0)->id = "1 2";
  project->GetPart(0)->name = "Door Trim";
  project->InitBaseWeights();
  SetDistinctWeights();
  SetDistinctLimits(*project);
  const std::string before = AllValues(*project) + PartsSummary(*project);
  using Read = int (CProjectManager::*)(const std::string&);
  using Write = int (CProjectManager::*)(const std::string&);
  const std::tuple<const char*, Write, Read> files[] = {
      {"CalcPartsList.txt", &CProjectManager::WriteCalcPartsListFile, &CProjectManager::ReadCalcPartsListFile},
      {"PartsWeight.txt", &CProjectManager::WritePartsWeightFile, &CProjectManager::ReadPartsWeightFile},
      {"LeakWeight.txt", &CProjectManager::WriteLeakWeightFile, &CProjectManager::ReadLeakWeightFile},
      {"PartsList.txt", &CProjectManager::WritePartsListFile, &CProjectManager::ReadPartsListFile},
  };
  const std::filesystem::path fixtures = std::filesystem::path(TRELVA_TEXT_FIXTURES);
  CProjectManager manager;
  for (const auto& [name, write, read] : files) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    ASSERT_EQ((manager.*write)(path), 1);
    const std::string saved = ReadFile((fixtures / ("gnumeric-quoted-id-" + std::string(name))).string());
    ASSERT_NE(saved.find("\"1 2\"\t"), std::string::npos) << "the fixture holds the id in quotes";
    WriteFile(path, saved);
    services.messages.clear();
    ASSERT_EQ((manager.*read)(path), 1);
    EXPECT_EQ(AllValues(*project) + PartsSummary(*project), before);
    EXPECT_EQ(project->GetPart(0)->calcFlag, 1) << "selected";
    EXPECT_TRUE(services.messages.empty()) << services.messages[0];
  }
}

// "−1" (U+2212, as Gnumeric writes -1) is -1, no common part; a common index
// that still is no number is listed and gives no common part.
TEST_F(TextFilesTest, PartsListCommonIndexesWithAMinusSignOrNoNumberMakeNoCommonPart) {
  CProjectManager manager;
  const std::string path = TempPath("PartsList.txt");
  project->GetPart(1)->commonIndex = 0;
  ASSERT_EQ(manager.WritePartsListFile(path), 1);
  std::string text = ReadFile(path);
  for (std::size_t at = text.find("\t-1\r\n"); at != std::string::npos; at = text.find("\t-1\r\n", at))
    text.replace(at + 1, 1, "\xE2\x88\x92");
  text.replace(text.find("\t0\r\n"), 4, "\tzero\r\n");
  WriteFile(path, text);
  services.messages.clear();
  ASSERT_EQ(manager.ReadPartsListFile(path), 1);
  EXPECT_EQ(PartsSummary(*project), kOriginalParts);
  EXPECT_EQ(services.messages, (std::vector<std::string>{path + ":\nline 5 field 4 \"zero\" -> -1"}));
}

// A band line deleted in the middle of a block: the lines are read in order
// (the format's rule), and each line whose frequency is not its band's is
// listed with the band it was read as.
TEST_F(TextFilesTest, ABandLineDeletedInTheMiddleListsEachLineWithTheBandItWasReadAs) {
  const std::string path = TempPath("PartsWeight.txt");
  WriteFile(path, "10\tInsulator\r\nFreq.[Hz]\tTL\r\n100\t1.5\r\n160\t3.5\r\n200\t4.5\r\n\r\n");
  CProjectManager manager;
  services.messages.clear();
  ASSERT_EQ(manager.ReadPartsWeightFile(path), 1);
  EXPECT_EQ(Bands(project->GetPartsWeight(), 0), "1.5,3.5,4.5,1");
  EXPECT_EQ(services.messages,
            (std::vector<std::string>{path + ":\nline 4 freq 160 as band 2 (125)\n"
                                             "line 5 freq 200 as band 3 (160)\nline 6 ends after 3 of 4"}));
}

// A name holding a tab or a line break cannot stand in a text file: the
// export that would write it refuses, naming it, and writes nothing.
TEST_F(TextFilesTest, AnExportOfANameWithATabOrALineBreakRefusesAndWritesNothing) {
  project->GetPart(2)->calcFlag = 1;
  project->GetCavity(2)->name = "Trunk\tx";
  project->GetLeak(0)->name = "S1\r\nx";
  project->GetPart(1)->name = "Carpet\nrear";
  CProjectManager manager;
  using Write = int (CProjectManager::*)(const std::string&);
  const std::tuple<const char*, Write, const char*> exports[] = {
      {"PartsList.txt", &CProjectManager::WritePartsListFile, "Trunk\\tx"},
      {"CalcPartsList.txt", &CProjectManager::WriteCalcPartsListFile, "Carpet\\x0Arear"},
      {"PartsWeight.txt", &CProjectManager::WritePartsWeightFile, "Trunk\\tx"},
      {"LeakWeight.txt", &CProjectManager::WriteLeakWeightFile, "Dash<S1\\x0D\\x0Ax>"},
  };
  for (const auto& [name, write, shown] : exports) {
    SCOPED_TRACE(name);
    const std::string path = TempPath(name);
    services.messages.clear();
    EXPECT_EQ((manager.*write)(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(services.messages, (std::vector<std::string>{"not written " + path + ": \"" + shown + "\""}));
  }
  // The target cavities' names are whole: that export writes.
  EXPECT_EQ(manager.WriteTargetCavityWeightFile(TempPath("TargetCavityWeight.txt")), 1);
}

TEST(TextFileFormat, NumberFieldsAreWrittenAndReadWholeInTheCLocale) {
  struct Case {
    double value;
    const char* g;
    const char* f1;
    const char* f2;
  };
  const Case cases[] = {
      {100.0, "100", "100.0", "100.00"},     {12500.0, "12500", "12500.0", "12500.00"},
      {1.0 / 3.0, "0.333333", "0.3", "0.33"}, {-0.125, "-0.125", "-0.1", "-0.12"},
      {1e6, "1e+06", "1000000.0", "1000000.00"}, {0.0, "0", "0.0", "0.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project::FormatG(c.value), c.g);
    EXPECT_EQ(project::FormatFixed(c.value, 1), c.f1);
    EXPECT_EQ(project::FormatFixed(c.value, 2), c.f2);
  }
  // The reader of a field against the C library's own reading: the same
  // leading number, except that a non-finite one gives 0.
  struct Parse {
    const char* text;
    double value;
    bool whole;
  };
  const Parse parses[] = {
      {"", 0.0, false},         {"  2.5", 2.5, true},    {"+3", 3.0, true},
      {"-4.25x", -4.25, false}, {"abc", 0.0, false},     {"1e3", 1000.0, true},
      {"1,5", 1.0, false},      {"\t7", 7.0, true},      {"2.5 dB", 2.5, false},
      {" 8 ", 8.0, true},       {"1e-400", 0.0, false},  {"-0x1p3", -8.0, false},
      {"-", 0.0, false},        {".5", 0.5, true},       {"0x10", 16.0, false},
      {"+-5", 0.0, false},      {"1e999", 0.0, false},   {"-1e999", 0.0, false},
      {"NaN", 0.0, false},      {"infinity", 0.0, false}, {"7\v", 7.0, true}};
  for (const Parse& p : parses) {
    const project::FieldNumber read = project::ReadFieldNumber(p.text);
    EXPECT_EQ(read.value, p.value) << p.text;
    EXPECT_EQ(read.whole, p.whole) << p.text;
    const double c = std::strtod(p.text, nullptr);
    if (std::isfinite(c)) {
      EXPECT_EQ(read.value, c) << p.text;
    }
  }
  // What the program writes reads back as the C library reads it, whole.
  for (double v : {100.0, 12500.0, 1.0 / 3.0, -0.125, 1e6, 1.5e-7, 3.14159e20, -2e-300}) {
    for (const std::string& text : {project::FormatG(v), project::FormatFixed(v, 1),
                                    project::FormatFixed(v, 2)}) {
      EXPECT_EQ(project::ReadFieldNumber(text).value, std::strtod(text.c_str(), nullptr)) << text;
      EXPECT_TRUE(project::ReadFieldNumber(text).whole) << text;
    }
  }
  EXPECT_EQ(project::SplitFields("a\t\tb\t"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(project::SplitFields(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace projecttest
