// The parts list, the calculation parts list and the three weight files:
// their byte form, reading back what was written (with CR LF or LF line ends,
// under a comma locale), hand-edited files, and file errors.

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ProjectManagerFixture.h"
#include "engine/project/CProjectManager.h"
#include "engine/project/TextFile.h"
#include "model/CProcess.h"
#include "platform/elements/CVmVecFunc.h"

namespace projecttest {
namespace {

std::string WithoutCR(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

class TextFilesTest : public SmallProjectTest {
 protected:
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
  // The indexes that were not wholly a number are listed with what the part keeps.
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0],
            path + ":\nline 18 field 4 \"nan\" -> -1\nline 22 field 4 \"0 (B2)\" -> 0");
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

// A hand-edited number field keeps the number it starts with, as the C
// library reads it ("95,5" from a decimal-comma editor stores 95), except
// that a value that is not finite stores 0. Every field that is not wholly a
// finite number is listed after the read with the value it stored; the
// program's own output reads exactly and silently. Each value goes through an
// upper TL limit and a TL weight.
TEST_F(TextFilesTest, NumberFieldsStoreTheirLeadingFiniteNumberAndTheMisreadOnesAreListed) {
  struct Case {
    const char* text;
    double stored;
    bool listed;
  };
  const Case cases[] = {
      {"95,5", 95.0, true},    {"45 dB", 45.0, true},   {"0.37kg", 0.37, true},
      {"nan", 0.0, true},      {"inf", 0.0, true},      {"-inf", 0.0, true},
      {"1e999", 0.0, true},    {"abc", 0.0, true},      {" ", 0.0, true},
      {"1e+06", 1e6, false},   {"1.5e-07", 1.5e-7, false}, {"-0.125", -0.125, false},
      {"95.5", 95.5, false},   {" 4 ", 4.0, false},     {"0x10", 16.0, false},
  };
  const std::string limits = TempPath("CalcPartsList.txt");
  const std::string weights = TempPath("PartsWeight.txt");
  CVmUnfixVecFunc* upper = project->GetPartsTlLimits(1);
  CProjectManager manager;
  for (const Case& c : cases) {
    const std::string text = c.text;
    WriteFile(limits, "10\tInsulator\r\nFreq.[Hz]\tTL[dB]\tUpper Limit\r\n100\t\t" + text + "\r\n");
    WriteFile(weights, "10\tInsulator\r\nFreq.[Hz]\tTL\r\n100\t" + text + "\r\n");
    services.messages.clear();
    ASSERT_EQ(manager.ReadCalcPartsListFile(limits), 1);
    ASSERT_EQ(manager.ReadPartsWeightFile(weights), 1);
    EXPECT_EQ(upper->DataValue(0, 0), c.stored) << text;
    EXPECT_EQ(project->GetPartsWeightValue(0, 0), c.stored) << text;
    const std::string stored = project::FormatG(c.stored);
    const std::vector<std::string> listed = {
        limits + ":\nline 3 field 3 \"" + text + "\" -> " + stored,
        weights + ":\nline 3 field 2 \"" + text + "\" -> " + stored};
    EXPECT_EQ(services.messages, c.listed ? listed : std::vector<std::string>{}) << text;
  }

  // Empty fields keep their own meaning (no limit, weight 0) and are not listed.
  WriteFile(weights, "10\tInsulator\r\nFreq.[Hz]\tTL\r\n100\t\r\n");
  services.messages.clear();
  ASSERT_EQ(manager.ReadPartsWeightFile(weights), 1);
  EXPECT_EQ(project->GetPartsWeightValue(0, 0), 0.0);
  EXPECT_TRUE(services.messages.empty());

  // One message for the whole file; a long list ends with the count left out.
  std::string heading = "Freq.[Hz]";
  std::string line = "100";
  for (int k = 0; k < 33; ++k) {
    heading += "\tTrunk";
    line += "\t" + std::to_string(k) + "x";
  }
  const std::string target = TempPath("TargetCavityWeight.txt");
  WriteFile(target, heading + "\n" + line + "\n");
  services.messages.clear();
  ASSERT_EQ(manager.ReadTargetCavityWeightFile(target), 1);
  EXPECT_EQ(project->GetTargetCavityWeightValue(0, 2), 32.0);  // the last column wins
  ASSERT_EQ(services.messages.size(), 1u);
  const std::string& message = services.messages[0];
  EXPECT_NE(message.find("\nline 2 field 2 \"0x\" -> 0\n"), std::string::npos);
  EXPECT_NE(message.find("\nline 2 field 31 \"29x\" -> 29\n+3"), std::string::npos);
  EXPECT_EQ(message.find("30x"), std::string::npos);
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
  // Cancelled save and open dialogs.
  EXPECT_EQ(manager.ExportPartsList(), 0);
  EXPECT_EQ(manager.ImportLeakWeight(), 0);
  ASSERT_EQ(projectServices.requests.size(), 2u);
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
      {" 8 ", 8.0, true},       {"1e-400", 0.0, true},   {"-0x1p3", -8.0, true},
      {"-", 0.0, false},        {".5", 0.5, true},       {"0x10", 16.0, true},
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
