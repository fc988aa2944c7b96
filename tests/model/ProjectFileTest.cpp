// The project file as a whole: the golden start of a new project, the round
// trip of the rich fixture, versions written by a newer program, structural
// damage that rejects a file and derived data that a read repairs.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/ProjectFile.h"
#include "platform/archive/Archive.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/model3d/CModelData.h"
#include "TestEnv.h"

namespace modeltest {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ByteWriter {
  Bytes bytes;
  ByteWriter& u8(std::uint8_t v) { bytes.push_back(v); return *this; }
  ByteWriter& u16(std::uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteWriter& i32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return u16(u & 0xFFFF).u16(u >> 16);
  }
  ByteWriter& f64(double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    return i32(static_cast<std::int32_t>(u & 0xFFFFFFFF)).i32(static_cast<std::int32_t>(u >> 32));
  }
  ByteWriter& str(const std::string& s) {
    u8(static_cast<std::uint8_t>(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  ByteWriter& newClass(const std::string& name, std::uint16_t schema) {
    u16(0xFFFF).u16(schema).u16(static_cast<std::uint16_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    return *this;
  }
};

using ProjectFileTest = ModelTest;

TEST_F(ProjectFileTest, NewProjectStartsWithTheDocumentedBytes) {
  const Bytes file = Save(*MakeNewProject());
  ByteWriter expected;
  expected.str("2.6.1 build(2650)").newClass("CTRELVAProject", 5);
  expected.u8(11).i32(0);                  // version, process counter
  expected.i32(-1).f64(0.0).f64(0.0);      // no bands
  expected.i32(0).i32(0).i32(0).i32(0);    // plates, cavities, faces, parts
  expected.u8(1).i32(1).u8(2).i32(257).i32(10);  // settings: stage 10
  expected.i32(4).i32(1).i32(1).i32(1).i32(1).i32(0).i32(0);  // averaging: 4 flags, 0 x 0
  expected.i32(0).i32(0);                  // leaks, connection order
  expected.u8(1).i32(87).str("TRELVA Project").i32(4);  // element part: 4 children
  expected.newClass("CHBXProjectGroup", 1).u8(1);
  ASSERT_GE(file.size(), expected.bytes.size());
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(expected.bytes.size())),
            expected.bytes);
}

// The record of each class, field by field in file order, written by hand:
// a swap of two fields of one width would survive every round trip.
TEST_F(ProjectFileTest, RecordsWriteTheirFieldsInFileOrder) {
  auto bodyOf = [](CMElement& element) {
    archive::Archive ar;
    element.Serialize(ar);
    return ar.TakeBuffer();
  };
  auto strings = [](ByteWriter& w, std::initializer_list<const char*> list) -> ByteWriter& {
    w.u8(1).i32(static_cast<std::int32_t>(list.size()));
    for (const char* s : list) w.str(s);
    return w;
  };

  CHBXProject hbx(nullptr);
  hbx.SetFilePath("/cars/Car A.prj");
  hbx.SetModelIndex(2);
  hbx.SetModelName("Trim");
  hbx.SetUserSeatLocationName("Row 3");
  hbx.SetInputPowerFiles({"/ip/IP1.txt"});
  hbx.SetInputPowerDataName(0, "IP1 data");
  ByteWriter h;
  h.u8(1).str("/cars/Car A.prj").i32(2).str("Trim").i32(-1).str("Row 3");
  strings(h, {"/ip/IP1.txt"});
  strings(h, {"IP1 data"});
  h.u8(1).i32(ET_HBX_PROJECT).str("Car A").i32(0);
  EXPECT_EQ(bodyOf(hbx), h.bytes) << "CHBXProject";

  CIPConfig config("IP1", 2, nullptr);
  config.SetWeight(0.5);
  config.SetBandWeight(1, 2.0);
  config.AddProject(1, 0.25);
  ByteWriter c;
  c.u8(1).f64(0.5).i32(2).f64(1.0).f64(2.0).i32(1).f64(1.0).f64(0.25);
  c.u8(1).i32(ET_IP_CONFIG).str("IP1").i32(0);
  EXPECT_EQ(bodyOf(config), c.bytes) << "CIPConfig";

  CProcess process(ET_PROCESS_MANUAL_TL, nullptr);
  process.SetNumber(5);
  process.SetCalculated(1);
  process.m_SelectedParts = {2, 0};
  process.SetComment("note");
  process.SetExcludeLeaks(0);
  ByteWriter r;
  r.u8(12).i32(5).i32(1).i32(0);        // version, number, calculated, no results
  r.i32(2).i32(2).i32(0);               // selected parts
  r.i32(0).str("note").u16(0);          // no own target, comment, no weights group
  r.u8(1).i32(1).u8(1).i32(SD_EXCLUDE_LEAKS).i32(0);  // options
  r.u8(1).i32(ET_PROCESS_MANUAL_TL).str("[5]Manual Ac(TL) & St").i32(0);
  EXPECT_EQ(bodyOf(process), r.bytes) << "CProcess";

  CHBXProjectGroup group(nullptr);
  ByteWriter g;
  g.u8(1).u8(1).i32(ET_HBX_PROJECT_GROUP).str("HBX Projects").i32(0);
  EXPECT_EQ(bodyOf(group), g.bytes) << "CHBXProjectGroup";
  CIPConfigGroup configs(nullptr);
  ByteWriter i;
  i.u8(1).i32(ET_IP_CONFIG_GROUP).str("IP Weights").i32(0);  // no version byte of its own
  EXPECT_EQ(bodyOf(configs), i.bytes) << "CIPConfigGroup";
}

TEST_F(ProjectFileTest, NewProjectReadsBackToTheSameState) {
  const Bytes file = Save(*MakeNewProject());
  model::ProjectFileContents read = model::ReadProjectFile(file);
  CTRELVAProject& p = *read.project;
  EXPECT_EQ(read.version, "2.6.1 build(2650)");
  EXPECT_EQ(p.GetStage(), 10u);
  ASSERT_NE(p.GetBands(), nullptr);
  EXPECT_EQ(p.GetBands()->GetDomainType(), -1);
  EXPECT_EQ(p.GetBandCount(), 0);
  EXPECT_EQ(p.m_InputKindFlags, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_TRUE(p.m_AveMatrix.empty());
  EXPECT_TRUE(p.m_PlateConnections.empty());
  ASSERT_NE(p.GetProcess(PROC_BASE), nullptr);
  EXPECT_EQ(p.GetProcess(PROC_BASE)->GetName(), "[0]Base");
  EXPECT_EQ(p.GetProcess(PROC_TARGET)->GetName(), "Target");
  EXPECT_EQ(Save(p), file);
}

TEST_F(ProjectFileTest, RichProjectRoundTripsBitExactAndSavesIdentically) {
  auto original = MakeRichProject();
  const Bytes first = Save(*original);
  const int counter = model::Context().ProcessCounter();
  model::Context().SetProcessCounter(0);

  model::ProjectFileContents read = model::ReadProjectFile(first);
  CTRELVAProject& p = *read.project;
  EXPECT_EQ(model::Context().ProcessCounter(), counter);
  EXPECT_EQ(Save(p), first);

  // Spot checks that the bytes stand for the right things.
  EXPECT_EQ(p.GetBandCount(), 11);
  EXPECT_EQ(p.GetPlate(4)->name, "Door_L");
  EXPECT_DOUBLE_EQ(p.GetLeak(1)->flowResistance, 1.25e3);
  EXPECT_EQ(p.GetPart(2)->commonIndex, 0);
  EXPECT_EQ(p.m_PlateConnections[4][2], 255);
  EXPECT_EQ(p.m_AveMatrix[0][1], 0.5);
  EXPECT_EQ(p.m_InputKinds[1], 2);
  EXPECT_EQ(p.GetProcess(PROC_BASE)->GetComment(), std::string(300, 'c'));
  CProcess* current = p.GetProcess(PROC_CURRENT);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetName(), "[7]Auto St");
  EXPECT_EQ(current->GetComment(), "first optimisation\twith tab");
  ASSERT_NE(current->PeekOwnTarget(), nullptr);
  EXPECT_EQ(current->PeekOwnTarget()->GetNumber(), 7);
  EXPECT_EQ(p.GetProcess(PROC_PARENT), p.GetProcess(PROC_BASE));
  EXPECT_EQ(p.GetPartsWeightValue(4, 1), 2.0);
  EXPECT_EQ(p.GetPartLeakWeightValue(0, 2, 1), 0.75);
  EXPECT_EQ(p.GetPartsTlLimits(1)->DataValue(1, 1), 55.5);
  const auto* tl = original->GetProcess(PROC_BASE)->FindTL();
  const auto* tlRead = p.GetProcess(PROC_BASE)->FindTL();
  ASSERT_NE(tlRead, nullptr);
  EXPECT_EQ(std::memcmp(tl->GetValues().data(), tlRead->GetValues().data(),
                        tl->GetValues().size() * sizeof(double)),
            0);
  const CHBXProject* b = p.GetHbxProjectGroup()->GetProject(1);
  EXPECT_EQ(b->GetName(), "Car B");
  EXPECT_EQ(b->GetSeatLocationName(), "Row 3");
  EXPECT_EQ(p.GetIPConfigGroup()->GetConfig(0)->GetBandWeight(1), 2.5);
  std::vector<int> targets;
  EXPECT_EQ(p.GetTargetCavities(targets), 2);
  const auto* model = dynamic_cast<const CModelData*>(p.FindOneChild(ET_CMODELDATA));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetNodes()[1].x, 1.5);
}

TEST_F(ProjectFileTest, ReadingRestoresTheProcessCounterAndNextNumberFollows) {
  auto project = MakeNewProject();
  model::Context().SetProcessCounter(17);
  const Bytes file = Save(*project);
  model::Context().Reset();  // the program starts again
  model::Context().SetServices(&services);
  model::ProjectFileContents read = model::ReadProjectFile(file);
  CProcess* child = read.project->GetProcess(PROC_BASE)->CreateChildProcess(ET_PROCESS_AUTO, 0);
  EXPECT_EQ(child->GetNumber(), 18);
}

TEST_F(ProjectFileTest, CounterIsRaisedToTheHighestProcessNumberInTheTree) {
  auto project = MakeRichProject();  // numbers 7, 8, 9
  model::Context().SetProcessCounter(2);  // a file whose stored counter lags behind
  const Bytes file = Save(*project);
  model::Context().SetProcessCounter(0);
  model::ReadProjectFile(file);
  EXPECT_EQ(model::Context().ProcessCounter(), 9);
}

// Classes that write a version byte, with the offset of that byte in a file
// of the rich fixture found by patching and probing.
TEST_F(ProjectFileTest, VersionsOfANewerProgramAreRejected) {
  auto project = MakeRichProject();
  const Bytes file = Save(*project);
  struct Case {
    const char* className;
    int newer;
  };
  const Case cases[] = {{"CTRELVAProject", 12}, {"CProcess", 13}, {"CHBXProject", 2},
                        {"CHBXProjectGroup", 2}, {"CIPConfig", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    // The version byte follows the class name of the first object of the class.
    // (the name's 16-bit length first, so that CHBXProject does not match
    // the start of CHBXProjectGroup).
    std::string name = c.className;
    name.insert(0, 1, '\0').insert(0, 1, static_cast<char>(name.size() - 1));
    auto at = std::search(file.begin(), file.end(), name.begin(), name.end());
    ASSERT_NE(at, file.end());
    Bytes patched = file;
    patched[static_cast<std::size_t>(at - file.begin()) + name.size()] =
        static_cast<std::uint8_t>(c.newer);
    try {
      model::ReadProjectFile(patched);
      ADD_FAILURE() << "accepted";
    } catch (const archive::ArchiveError& e) {
      EXPECT_NE(std::string(e.what()).find("newer version"), std::string::npos) << e.what();
    }
  }
}

// The version string at the head of the file: a file of a newer version of
// the program is refused as such, naming both versions, before its body is
// read (a body this program reads all the same); older and equal versions,
// and strings not exactly of the program's form, open as they always did.
TEST_F(ProjectFileTest, AFileOfANewerVersionIsRefusedAsSuchAndOlderOnesOpen) {
  const std::string own = model::ProgramVersionString();
  ASSERT_EQ(own, "2.6.1 build(2650)");
  const struct {
    const char* version;
    bool newer;
  } cases[] = {
      {"2.6.1 build(2650)", false}, {"2.6.1 build(2649)", false}, {"2.5.9 build(9999)", false},
      {"1.0.0 build(1)", false},    {"", false},                  {"3.0 build(1)", false},
      {"2.6.1 build(2651)", true},  {"2.6.2 build(1)", true},     {"2.7.0 build(0)", true},
      {"10.0.0 build(1)", true},
      // Only the exact form, as the program writes it, is compared.
      {"9.0.0build(1)", false},     {" +9.-0.0 build( 1)", false}, {"09.0.0 build(1)", false},
      {"9.0.0 build(1) ", false},   {"9.0.0 build(1)x", false},    {"9.0.0 build(99999999999)", false},
      {"9.0.0  build(1)", false},   {"9.0.0 Build(1)", false},
  };
  auto project = MakeCompactProject();
  const testenv::ScratchFolder scratch("newer-");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(model::IsNewerVersion(c.version), c.newer);
    const std::string path = (scratch.Path() / "p.trv").string();
    model::SaveProjectFile(path, *project, c.version);
    if (!c.newer) {
      EXPECT_EQ(model::LoadProjectFile(path).version, c.version);
      continue;
    }
    try {
      model::LoadProjectFile(path);
      ADD_FAILURE() << "opened";
    } catch (const model::NewerProjectError& e) {
      EXPECT_EQ(e.Found(), c.version);
      EXPECT_EQ(e.Own(), own);
      EXPECT_EQ(e.File(), path);
    }
  }
}

// Bytes after the project's end are counted exactly, wherever they lie: all
// in the first 64 KiB read, running past them (the project ends in them and
// the rest is not read), or after a project larger than 64 KiB.
TEST_F(ProjectFileTest, BytesAfterTheProjectAreCountedPast64KiB) {
  auto compact = MakeCompactProject();
  auto large = MakeCompactProject();
  large->GetProcess(PROC_BASE)->SetComment(std::string(100 * 1024, 'c'));
  const testenv::ScratchFolder scratch("trailing-");
  const struct {
    const char* name;
    const CTRELVAProject& project;
    std::uint64_t after;
  } cases[] = {
      {"within the first bytes", *compact, 1000},
      {"past the first bytes", *compact, 200 * 1024 + 7},
      {"after a project over 64 KiB", *large, 1000},
      {"none after a project over 64 KiB", *large, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = Save(c.project);
    if (&c.project == large.get()) {
      ASSERT_GT(bytes.size(), 64u * 1024);
    }
    const std::string path = (scratch.Path() / "p.trv").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))
        << std::string(c.after, '\x5a');
    const model::ProjectFileContents read = model::LoadProjectFile(path);
    EXPECT_EQ(read.trailingBytes, c.after);
    EXPECT_EQ(Save(*read.project), bytes);
  }
}

// Structural damage: the records' indexes and the fixed children.
TEST_F(ProjectFileTest, StructuralIndexesOutOfRangeRejectTheFile) {
  using Damage = std::function<void(CTRELVAProject&)>;
  const std::pair<const char*, Damage> cases[] = {
      {"face plate", [](CTRELVAProject& p) { p.GetCavityFace(0)->plate = 5; }},
      {"face cavity", [](CTRELVAProject& p) { p.GetCavityFace(1)->cavity = -1; }},
      {"face second cavity", [](CTRELVAProject& p) { p.GetCavityFace(2)->cavity2 = 4; }},
      {"part plate", [](CTRELVAProject& p) { p.GetPart(0)->plates.push_back(99); }},
      {"part front cavity", [](CTRELVAProject& p) { p.GetPart(1)->frontCavities = {-2}; }},
      {"part back cavity", [](CTRELVAProject& p) { p.GetPart(1)->backCavities = {4}; }},
      {"part common", [](CTRELVAProject& p) { p.GetPart(2)->commonIndex = 3; }},
      {"leak plate", [](CTRELVAProject& p) { p.GetLeak(1)->plate = 7; }},
      {"connections", [](CTRELVAProject& p) { p.m_PlateConnections.resize(4); }},
      {"no Base", [](CTRELVAProject& p) { p.DeleteChild(p.GetProcess(PROC_BASE)); }},
      {"no Target", [](CTRELVAProject& p) { p.DeleteChild(p.GetProcess(PROC_TARGET)); }},
      {"no HBX group", [](CTRELVAProject& p) { p.DeleteChild(p.GetHbxProjectGroup()); }},
  };
  for (const auto& [what, damage] : cases) {
    SCOPED_TRACE(what);
    auto project = MakeRichProject();
    damage(*project);
    const Bytes file = Save(*project);
    model::Context().SetProcessCounter(42);
    EXPECT_THROW(model::ReadProjectFile(file), archive::ArchiveError);
    EXPECT_EQ(model::Context().ProcessCounter(), 42) << "a failed read moved the counter";
  }
}

// Derived data out of step is repaired, and the rest of the file kept.
TEST_F(ProjectFileTest, DerivedDataOutOfStepIsRepaired) {
  using Damage = std::function<void(CTRELVAProject&)>;
  using Check = std::function<void(const CTRELVAProject&)>;
  struct Case {
    const char* what;
    Damage damage;
    Check check;
  };
  const Case cases[] = {
      {"matrix row missing", [](CTRELVAProject& p) { p.m_AveMatrix.pop_back(); p.m_InputKinds.pop_back(); },
       [](const CTRELVAProject& p) {
         ASSERT_EQ(p.m_AveMatrix.size(), 2u);
         EXPECT_EQ(p.m_AveMatrix[0], (std::vector<double>{1.0, 1.0}));  // defaults again
         EXPECT_EQ(p.m_AveMatrix[1], (std::vector<double>{1.0, -1.0}));
       }},
      {"matrix column missing",
       [](CTRELVAProject& p) { for (auto& row : p.m_AveMatrix) row.pop_back(); },
       [](const CTRELVAProject& p) { EXPECT_EQ(p.GetAveMatrixColCount(), 2); }},
      {"input kind out of range", [](CTRELVAProject& p) { p.m_InputKinds[0] = 9; },
       [](const CTRELVAProject& p) {
         EXPECT_EQ(p.m_InputKinds[0], 0);
         EXPECT_EQ(p.m_AveMatrix[0][1], 0.5);  // the user's value stays
       }},
      {"flags missing", [](CTRELVAProject& p) { p.m_InputKindFlags.resize(2); },
       [](const CTRELVAProject& p) {
         EXPECT_EQ(p.m_InputKindFlags, (std::vector<int>{1, 1, 1, 1}));
       }},
      {"data names", [](CTRELVAProject& p) {
         p.GetHbxProjectGroup()->GetProject(0)->m_InputPowerDataNames.SetCount(5);
       },
       [](const CTRELVAProject& p) {
         const CHBXProject* a = p.GetHbxProjectGroup()->GetProject(0);
         EXPECT_EQ(a->GetInputPowerDataNames().GetCount(), 2);
         EXPECT_EQ(a->GetInputPowerDataName(0), "IP1 data");
       }},
      {"band weights", [](CTRELVAProject& p) {
         p.GetIPConfigGroup()->GetConfig(0)->m_BandWeights.resize(3);
       },
       [](const CTRELVAProject& p) {
         const CIPConfig* c = p.GetIPConfigGroup()->GetConfig(0);
         EXPECT_EQ(c->GetBandCount(), 11);
         EXPECT_EQ(c->GetBandWeight(0), 0.0);
         EXPECT_EQ(c->GetBandWeight(10), 1.0);
       }},
      {"configuration project", [](CTRELVAProject& p) {
         p.GetIPConfigGroup()->GetConfig(1)->AddProject(5, 1.0);
       },
       [](const CTRELVAProject& p) {
         EXPECT_EQ(p.GetIPConfigGroup()->GetConfig(1)->GetProjectCount(), 1);
       }},
      {"target cavities", [](CTRELVAProject& p) { p.SetTargetCavities({3, 12, 0}); },
       [](const CTRELVAProject& p) {
         std::vector<int> t;
         p.GetTargetCavities(t);
         EXPECT_EQ(t, (std::vector<int>{3, 0}));
       }},
      {"selected parts", [](CTRELVAProject& p) {
         p.GetProcess(PROC_BASE)->m_SelectedParts = {2, 3, -1, 0};
       },
       [](const CTRELVAProject& p) {
         EXPECT_EQ(p.GetProcess(PROC_BASE)->m_SelectedParts, (std::vector<int>{2, 0}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto project = MakeRichProject();
    c.damage(*project);
    model::ProjectFileContents read = model::ReadProjectFile(Save(*project));
    c.check(*read.project);
    EXPECT_EQ(read.project->GetPlate(2)->name, "Floor");
  }
}

TEST_F(ProjectFileTest, FileWithSomethingElseThanAProjectIsRejected) {
  archive::Archive ar;
  ar << std::string_view("1.0.0 build(1)");
  CProcess process(ET_PROCESS_BASE, nullptr);
  ar.WriteObject(&process);
  const Bytes bytes = ar.TakeBuffer();
  EXPECT_THROW(model::ReadProjectFile(bytes), archive::ArchiveError);
}

TEST_F(ProjectFileTest, SaveAndLoadThroughAFile) {
  auto project = MakeRichProject();
  const std::string path = ::testing::TempDir() + "/model-save-load.trv";
  model::SaveProjectFile(path, *project);
  model::ProjectFileContents read = model::LoadProjectFile(path);
  EXPECT_EQ(read.version, model::ProgramVersionString());
  EXPECT_EQ(read.project->GetPartCount(), 3);
  std::remove(path.c_str());
}

// What a save wrote or a read took is told from another program's bytes by
// the bytes, whatever the stamp says: a touch of the file, or of a file whose
// bytes after the project were never read, leaves it the same; another save
// (also one of the same size, its times put back) is other bytes; a removed
// file is none. A save that may replace only what a look found writes
// nothing once another program saved or removed the file after that look.
TEST_F(ProjectFileTest, ASaveReplacesOnlyTheBytesALookFound) {
  namespace fs = std::filesystem;
  using Found = model::ProjectFileLook::Found;
  const testenv::ScratchFolder scratch("look-");
  const fs::path file = scratch.Path() / "p.trv";
  const auto touch = [&file] { ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0); };
  const auto put = [&file](const std::string& bytes) {
    std::ofstream(fs::path(file.string() + ".new"), std::ios::binary) << bytes;
    fs::rename(file.string() + ".new", file);
  };
  const auto bytesOf = [&file] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto project = MakeCompactProject();
  const model::ProjectFileSource mine = model::SaveProjectFile(file.string(), *project);
  EXPECT_EQ(model::LookAtProjectFile(file.string(), mine).found, Found::Same);
  touch();
  const model::ProjectFileLook touched = model::LookAtProjectFile(file.string(), mine);
  ASSERT_EQ(touched.found, Found::Same);
  ASSERT_TRUE(touched.now);

  std::string theirs = bytesOf();
  theirs[theirs.size() / 2] ^= 1;
  put(theirs);
  EXPECT_EQ(model::LookAtProjectFile(file.string(), mine).found, Found::Other);
  EXPECT_FALSE(model::SaveProjectFileOver(file.string(), *project, touched.now)) << "saved after the look";
  EXPECT_EQ(bytesOf(), theirs);
  EXPECT_FALSE(model::SaveProjectFileOver(file.string(), *project, std::nullopt)) << "a file where none was";
  fs::remove(file);
  EXPECT_EQ(model::LookAtProjectFile(file.string(), mine).found, Found::None);
  EXPECT_FALSE(model::SaveProjectFileOver(file.string(), *project, touched.now)) << "removed after the look";
  EXPECT_FALSE(fs::exists(file));
  const std::optional<model::ProjectFileSource> made = model::SaveProjectFileOver(file.string(), *project, std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(model::LookAtProjectFile(file.string(), *made).found, Found::Same);
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1) << "a temporary left";

  // A read that left the bytes after its project unread knows the project's
  // bytes and the size.
  put(bytesOf() + std::string(200 * 1024, 'z'));
  const model::ProjectFileSource read = model::LoadProjectFile(file.string()).source;
  ASSERT_LT(read.bytesRead, read.stamp.size);
  touch();
  EXPECT_EQ(model::LookAtProjectFile(file.string(), read).found, Found::Same);
  std::string edited = bytesOf();
  edited[10] ^= 1;
  put(edited);
  EXPECT_EQ(model::LookAtProjectFile(file.string(), read).found, Found::Other);
}

// A pid that no process has any more: a child that has ended and been reaped.
int EndedPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return static_cast<int>(child);
}

// A save killed in the middle leaves its temporary
// ("<name>.trelva-save-<16 hex>.tmp") beside the project. The next save or
// open removes those no writer holds locked, and nothing else: a temporary
// being written, older versions' "<name>.tmp<pid>-<n>" (whatever the pid),
// a user's lookalikes, and every file of another name or kind stay.
TEST_F(ProjectFileTest, StaleTemporariesOfKilledSavesGoOnTheNextSaveOrOpen) {
  namespace fs = std::filesystem;
  const testenv::ScratchFolder scratch("stale-temporaries-");
  const fs::path dir = scratch.Path();
  const fs::path file = dir / "p.trv";
  auto project = MakeRichProject();
  model::SaveProjectFile(file.string(), *project);

  const std::string dead = std::to_string(EndedPid());
  const std::string key = "0123456789abcdef";
  struct Entry {
    std::string name;
    bool stale;
  };
  const std::vector<Entry> entries = {
      {"p.trv.trelva-save-" + key + ".tmp", true},
      {"p.trv.trelva-save-ffffffffffffffff.tmp", true},
      {"p.trv.tmp" + dead + "-0", false},           // an older version's, writer gone or not
      {"p.trv.tmp2026-12", false},                  // a user's lookalikes
      {"p.trv.tmp20261215-1", false},
      {"p.trv.trelva-save-0123456789ABCDEF.tmp", false},  // names of another form
      {"p.trv.trelva-save-0123456789abcde.tmp", false},
      {"p.trv.trelva-save-" + key + "0.tmp", false},
      {"p.trv.trelva-save-" + key, false},
      {"p.trv.trelva-save-" + key + ".tmp.bak", false},
      {"p.trv.trelva-save-.tmp", false},
      {"p.trv.bak", false},
      {"other.trv.trelva-save-" + key + ".tmp", false},  // another file's
  };
  const fs::path writing = dir / "p.trv.trelva-save-aaaaaaaaaaaaaaaa.tmp";  // its writer holds the lock
  const fs::path folderEntry = dir / "p.trv.trelva-save-bbbbbbbbbbbbbbbb.tmp";  // not a regular file
  const fs::path linkEntry = dir / "p.trv.trelva-save-cccccccccccccccc.tmp";
  std::ofstream(writing) << "x";
  const int writer = ::open(writing.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  const auto lay = [&] {
    for (const Entry& e : entries) std::ofstream(dir / e.name) << "x";
    fs::create_directories(folderEntry);
    fs::create_symlink("p.trv", linkEntry);
  };
  const auto check = [&](const char* road) {
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.stale) << road << ": " << e.name;
    EXPECT_TRUE(fs::exists(writing)) << road;
    EXPECT_TRUE(fs::is_directory(folderEntry)) << road;
    EXPECT_TRUE(fs::is_symlink(linkEntry)) << road;
    EXPECT_TRUE(fs::is_regular_file(file)) << road;
  };

  lay();
  model::SaveProjectFile(file.string(), *project);
  check("save");
  fs::remove(linkEntry);
  lay();
  EXPECT_EQ(model::LoadProjectFile(file.string()).project->GetPartCount(), 3);
  check("open");
  // The writer gone, its temporary is a leftover like any other.
  ::close(writer);
  archive::RemoveStaleTemporaries(file.string());
  EXPECT_FALSE(fs::exists(writing));
}

}  // namespace
}  // namespace modeltest
