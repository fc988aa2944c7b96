// The client's own automation classes drive hbx-server through the steps the
// project initialisation, the band model, the push-back and the model chooser
// take; the call log shows every member the server was asked for, and no name
// it did not know.

#include "HbxFixtures.h"

#include "engine/clients/CDispParams.h"
#include "engine/clients/CDispatch.h"
#include "engine/clients/CHBXWrapper.h"
#include "engine/clients/CVmCOM_Data.h"
#include "engine/clients/CopyDataFromIDispatch.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/FrameChannel.h"
#include "platform/automation/Server.h"
#include "platform/automation/OleException.h"
#include "platform/elements/CCGMSolver.h"
#include "platform/elements/CVmClfFunc.h"
#include "platform/elements/CVmData.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/CVmMatFunc.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/LineReader.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/model3d/CModelData.h"
#include "platform/system/ChildProcess.h"
#include "servers/hbx/server/HbxObjects.h"
#include "servers/hbx/shared/GlobalClfApplication.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace hbx::test {
namespace {

namespace fs = std::filesystem;
using automation::DispatchException;

void set(CDispParams& p, int i, int v) { p.SetLongArg(i, v); }
void set(CDispParams& p, int i, short v) { p.SetShortArg(i, v); }
void set(CDispParams& p, int i, bool v) { p.SetBoolArg(i, v ? 1 : 0); }
void set(CDispParams& p, int i, const std::string& v) { p.SetStringArg(i, v); }
void set(CDispParams& p, int i, const char* v) { p.SetStringArg(i, v); }

template <typename... T>
CDispParams args(T... values) {
  CDispParams p(static_cast<int>(sizeof...(values)));
  int i = 0;
  (set(p, i++, values), ...);
  return p;
}

CDispatch own(automation::IDispatch* d) { return CDispatch(d, true); }

template <typename... T>
CDispatch getObject(CDispatch on, const char* member, T... values) {
  CDispParams p = args(values...);
  return own(on.GetDispatchProperty(member, &p));
}
template <typename... T>
CDispatch callObject(CDispatch on, const char* member, T... values) {
  CDispParams p = args(values...);
  return own(on.CallDispatchMethod(member, &p));
}

// A one-column function (an SPL curve) read as the client reads it.
std::vector<double> curve(const CDispatch& f) {
  CVmFunc func;
  EXPECT_TRUE(CopyDataFromIDispatch(func, f));
  std::vector<double> out;
  for (int i = 0; i < func.GetDataCount(); ++i)
    out.push_back(func.DataValue(i));
  return out;
}

class Conformance : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hbx-conformance-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "automation");
    automation::WriteClassRegistration((dir_ / "automation").string(), "HBX.Application", HBX_SERVER_PATH, {});
    ::setenv("TRELVA_AUTOMATION_PATH", (dir_ / "automation").string().c_str(), 1);
    log_ = dir_ / "calls.log";
    ::setenv("TRELVA_HBX_CALL_LOG", log_.string().c_str(), 1);
    working_ = (dir_ / "[TRELVA]SedanFront.hbx").string();
    fs::copy_file(samplePath("SedanFront.hbx"), working_);
  }
  void TearDown() override {
    ::unsetenv("TRELVA_HBX_CALL_LOG");
    fs::remove_all(dir_);
  }
  std::vector<std::string> calls() const {
    std::ifstream in(log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }

  fs::path dir_, log_;
  std::string working_;
};

// The in-memory band model of the client, rebuilt here from the HSEA export: the
// SPL of a target from the exported matrix, modal densities and global CLFs and
// the input power the server reports.
struct ExportedModel {
  CVmData data;
  std::unique_ptr<CVmMatFunc> eta;
  std::unique_ptr<CVmVecFunc> modalDensity;
  std::vector<shared::ClfValue> top;
  std::map<std::string, std::vector<std::vector<shared::ClfValue>>> groups; // name -> per band
  std::vector<std::vector<shared::ClfValue>> topPerBand;

  explicit ExportedModel(const std::string& path) {
    std::ifstream file(path);
    elements::LineReader in(file);
    EXPECT_TRUE(elements::SkipHseaHeader(in));
    EXPECT_TRUE(data.Import(in));
    const CVmSubsystemTable& t = data.GetSubsystemTable();
    const int nb = static_cast<int>(data.GetFrequencies().size());
    eta = std::make_unique<CVmMatFunc>("", t, nb);
    modalDensity = std::make_unique<CVmVecFunc>("", t, nb);
    CVmVecFunc unused("", t, nb);
    EXPECT_TRUE(eta->Import(in));
    EXPECT_TRUE(modalDensity->Import(in));
    EXPECT_TRUE(unused.Import(in));
    topPerBand.resize(static_cast<std::size_t>(nb));
    std::string line;
    EXPECT_TRUE(in.ReadLine(line));
    std::string group; // "" while reading the top level
    for (;;) {
      CVmClfFunc f("", "", "", nb);
      if (f.Import(in)) {
        for (int b = 0; b < nb; ++b) {
          shared::ClfValue v{f.GetSubsystem(0), f.GetSubsystem(1), f.DataValue(b, 0), f.DataValue(b, 1)};
          if (group.empty())
            topPerBand[static_cast<std::size_t>(b)].push_back(v);
          else {
            auto& g = groups[group];
            g.resize(static_cast<std::size_t>(nb));
            g[static_cast<std::size_t>(b)].push_back(v);
          }
        }
        continue;
      }
      if (!in.ReadLine(line) || line.empty())
        break;
      group = line.substr(1, line.size() - 2);
      CGfxUtil::RemoveWaveSign(group);
    }
  }

  double spl(int band, const std::string& target, double volume, const CVmVecFunc& power,
             const std::function<bool(const std::string&)>& isInput) const {
    const CVmSubsystemTable& t = data.GetSubsystemTable();
    const int n = t.GetCount();
    const int row = t.GetIndex(target + "-");
    std::vector<double> nd(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      nd[static_cast<std::size_t>(i)] = modalDensity->DataValue(band, i);
    shared::MatrixContext ctx;
    ctx.size = static_cast<std::size_t>(n);
    ctx.modalDensity = nd.data();
    ctx.indexOf = [&](const std::string& s) { return t.GetIndex(s); };
    ctx.removeWaveSign = [](const std::string& s) {
      std::string c = s;
      CGfxUtil::RemoveWaveSign(c);
      return c;
    };
    ctx.isInputSubsystem = isInput;
    double energy = 0.0;
    for (int s = 0; s < power.GetSubsystemCount(); ++s) {
      const double p = power.DataValue(band, s);
      if (p == 0.0)
        continue;
      std::string group = power.GetSubsystem(s);
      CGfxUtil::RemoveWaveSign(group);
      std::vector<double> m(static_cast<std::size_t>(n * n));
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
          m[static_cast<std::size_t>(r * n + c)] = eta->DataValue(band, r, c);
      auto named = groups.find(group);
      auto common = groups.find(shared::kCommonGroupName);
      shared::applyGlobalClfs(m.data(), ctx, topPerBand[static_cast<std::size_t>(band)],
                              named == groups.end() ? nullptr : &named->second[static_cast<std::size_t>(band)],
                              common == groups.end() ? nullptr : &common->second[static_cast<std::size_t>(band)], group);
      std::vector<double> rhs(static_cast<std::size_t>(n), 0.0), x(static_cast<std::size_t>(n), 0.0);
      rhs[static_cast<std::size_t>(t.GetIndex(power.GetSubsystem(s)))] = 1.0;
      CCGMSolver solver(n, m.data(), rhs.data(), x.data());
      solver.ShowProgress(0);
      EXPECT_TRUE(solver.Solve());
      energy += x[static_cast<std::size_t>(row)] * p;
    }
    const double k = 343.0 * 343.0 * 1.21 * 2499999999.9999995;
    return 10.0 * std::log10(nd[static_cast<std::size_t>(row)] * k * energy / volume);
  }
};

TEST_F(Conformance, ImportSolveEditAndSaveThroughTheClient) {
  CHBXWrapper hbx;
  ASSERT_TRUE(hbx.Connect());
  EXPECT_NE(hbx.GetVersion().find("build("), std::string::npos);
  hbx.SetVisible(false);
  EXPECT_FALSE(hbx.IsVisible());
  ASSERT_TRUE(hbx.OpenProjectFile(working_));
  EXPECT_EQ(hbx.GetFilePathName(), working_);

  // The model chooser, the default target.
  const long count = hbx.GetModelProjectCount();
  ASSERT_EQ(count, 4);
  std::vector<std::string> names;
  for (long i = 0; i < count; ++i)
    names.push_back(hbx.GetModelProjectName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Base Model", "Light Package", "Heavy Package", "Laminated Side Glass"}));
  const std::string target = hbx.GetDefaultTargetSubsystem(2);
  EXPECT_EQ(target, "Front Cabin-C");

  // Keep the chosen model (1); it moves to the last index.
  for (long i = count - 1; i >= 1; --i) {
    if (i != 1) {
      EXPECT_TRUE(hbx.RemoveModelProject(i));
    }
  }
  ASSERT_EQ(hbx.GetModelProjectCount(), 2);
  const long model = hbx.GetModelProjectCount() - 1;
  EXPECT_EQ(hbx.GetModelProjectName(model), "Light Package");

  // Strip every child but the ids 1 and 48.
  CDispatch m = hbx.GetModelProject(model);
  for (long i = m.GetLongProperty("ChildCount") - 1; i >= 0; --i) {
    CDispatch child = getObject(m, "Child", static_cast<int>(i));
    const long id = child.GetLongProperty("ID");
    if (id != 1 && id != 48) {
      CDispParams p = args(static_cast<int>(i), true);
      m.CallBoolMethod("Remove", &p);
    }
  }
  std::set<long> ids;
  for (long i = 0; i < m.GetLongProperty("ChildCount"); ++i)
    ids.insert(getObject(m, "Child", static_cast<int>(i)).GetLongProperty("ID"));
  EXPECT_EQ(ids, (std::set<long>{1, 48}));

  std::vector<std::string> ipNames;
  for (const char* ip : kInputPowers)
    ipNames.push_back(hbx.ImportInputPowerFile(samplePath(std::string(ip) + ".txt"), 0, 0));
  EXPECT_EQ(ipNames, (std::vector<std::string>{"Engine", "Road", "Wind", "Exhaust"}));

  // The base solve and its SPL and power contributions.
  CDispatch hsea = getObject(m, "HSEAData");
  hsea.InvokeMethod("Clear1WModalEnergyData");
  std::map<std::string, std::vector<double>> spl;
  for (std::size_t i = 0; i < ipNames.size(); ++i) {
    CDispatch result = callObject(m, "Solve", ipNames[i], 0, true, false, i == 0);
    ASSERT_FALSE(result.IsNull());
    spl[ipNames[i]] = curve(callObject(result, "CalcSPL", target));
    ASSERT_EQ(spl[ipNames[i]].size(), 20u);
    CDispatch pc = callObject(result, "CalcCavityPowerContribution", target);
    const long shells = pc.GetLongProperty("ShellCount");
    EXPECT_GT(shells, 15);
    bool leakShell = false;
    for (long s = 0; s < shells; ++s) {
      CDispParams p = args(static_cast<int>(s));
      const std::string shell = pc.GetStringProperty("Shell", &p);
      leakShell = leakShell || shell.find('<') != std::string::npos;
      CDispParams v = args(5, static_cast<int>(s), static_cast<short>(0));
      EXPECT_TRUE(std::isfinite(pc.GetDoubleProperty("Value", &v)));
    }
    EXPECT_TRUE(leakShell);
  }
  EXPECT_TRUE(hbx.Save());

  // Model information.
  CDispatch asea = getObject(m, "ASEAData");
  CVmCOM_Data aseaReader;
  aseaReader.SetDispatch(asea);
  int domain = 0;
  double first = 0, last = 0;
  ASSERT_TRUE(aseaReader.GetFreqInfo(domain, first, last));
  EXPECT_EQ(domain, 3);
  EXPECT_EQ(first, 100.0);
  EXPECT_EQ(last, 8000.0);
  CDispatch subsystems = getObject(m, "Subsystems");
  int plates = 0, cavities = 0;
  for (long i = 0; i < subsystems.GetLongProperty("Count"); ++i) {
    CDispParams p = args(static_cast<int>(i));
    const std::string name = subsystems.GetStringProperty("Item", &p);
    CDispParams q = args(name);
    const long type = m.CallLongMethod("GetSubsystemType", &q);
    if (type == 1) {
      ++plates;
      CDispParams r = args(name);
      EXPECT_GT(m.CallDoubleMethod("GetPlateMass", &r), 0.0);
      EXPECT_GT(m.CallDoubleMethod("GetPlateArea", &r), 0.0);
    } else if (type == 2) {
      ++cavities;
      CDispParams r = args(name);
      EXPECT_GT(m.CallDoubleMethod("GetCavityVolume", &r), 0.0);
      EXPECT_GT(m.CallDoubleMethod("GetCavitySurfaceArea", &r), 0.0);
      CVmVecFunc faces;
      if (CopyDataFromIDispatch(faces, getObject(asea, "CavityIDlfData", name))) {
        EXPECT_EQ(faces.GetDataCount(), 20);
      }
    }
  }
  EXPECT_EQ(plates, 55);
  EXPECT_EQ(cavities, 15);
  EXPECT_TRUE(hbx.IsInputSubsystem("Eng Mount_L"));
  EXPECT_FALSE(hbx.IsInputSubsystem("Dash Upper"));
  CVmCOM_Data hseaReader;
  hseaReader.SetDispatch(hsea);
  CVmSubsystemTable table;
  ASSERT_TRUE(hseaReader.GetSubsystemTable(table));
  EXPECT_EQ(table.GetCount(), 70);
  EXPECT_EQ(table.At(0), "Dash Upper-F");
  EXPECT_EQ(hseaReader.GetConnectionType("Dash Upper", "Dash Lower", 0), 1);
  EXPECT_EQ(hseaReader.GetConnectionType("Dash Upper", "Hood", 0), 0);

  CDispatch trims = getObject(asea, "TrimDatabase");
  const long groups = trims.GetLongProperty("PartsGroupCount");
  EXPECT_EQ(groups, 22);
  for (long g = 0; g < groups; ++g) {
    CDispParams p = args(static_cast<int>(g));
    EXPECT_FALSE(trims.GetStringProperty("PartsGroupNo", &p).empty());
    EXPECT_GT(getObject(trims, "PartsGroupPlateList", static_cast<int>(g)).GetLongProperty("Count"), 0);
    EXPECT_GT(getObject(trims, "PartsGroupFrontCavityList", static_cast<int>(g)).GetLongProperty("Count"), 0);
  }
  CDispatch door = getObject(getObject(m, "TrimDatabase"), "Trims", "Front Door_L");
  ASSERT_EQ(door.GetLongProperty("LeakCount"), 3);
  CDispatch leak = getObject(door, "Leak", 0);
  EXPECT_EQ(leak.GetLongProperty("Type"), 0);
  EXPECT_EQ(leak.GetStringProperty("Name"), "Door Seal Upper_L");
  EXPECT_TRUE(leak.GetBoolProperty("IsWidthFreqFunc"));
  CDispParams band3 = args(3);
  EXPECT_GT(leak.CallDoubleMethod("GetWidth", &band3), 0.0);
  EXPECT_GT(leak.GetDoubleProperty("Length") * leak.GetDoubleProperty("Depth"), 0.0);
  leak.GetDoubleProperty("FlowResistance");
  EXPECT_TRUE(getObject(getObject(m, "TrimDatabase"), "Trims", "Windshield").IsNull());

  // Initial TL, absorption and IL of the target's faces.
  CVmVecFunc tl, ac, il;
  ASSERT_TRUE(CopyDataFromIDispatch(tl, callObject(m, "GetCavityTLData", target, static_cast<short>(1), static_cast<short>(0))));
  ASSERT_TRUE(CopyDataFromIDispatch(ac, callObject(m, "GetCavityACData", target, static_cast<short>(1))));
  ASSERT_TRUE(CopyDataFromIDispatch(il, callObject(m, "GetCavityILData", target, static_cast<short>(1))));
  ASSERT_GE(tl.GetIndex("Dash Lower-F"), 0);
  EXPECT_GT(tl.DataValue(10, tl.GetIndex("Dash Lower-F")), 20.0);
  EXPECT_GT(ac.DataValue(10, ac.GetIndex("Front Floor_L-F")), 0.0);

  // Plate damping and the structure-borne CLFs.
  CDispParams plate = args("Dash Lower");
  automation::Variant tdlf;
  hsea.InvokeMethod("GetTDlfArray", &plate, &tdlf);
  ASSERT_EQ(tdlf.vt(), automation::VT_ARRAY_R8);
  EXPECT_EQ(tdlf.array().values.size(), 20u);
  automation::Variant idlf;
  asea.InvokeMethod("GetIDlfArray", &plate, &idlf);
  EXPECT_LT(idlf.array().values[5], tdlf.array().values[5]);
  CDispatch gclf = getObject(hsea, "GlobalClfData");
  CVmClfFunc sip;
  ASSERT_TRUE(CopyDataFromIDispatch(sip, callObject(gclf, "GetClfData", "Eng Mount_L", "Dash Lower", "Eng Mount_L")));
  EXPECT_GT(sip.DataValue(4, 0), 0.0);
  EXPECT_TRUE(callObject(gclf, "GetClfData", "Eng Mount_L", "Roof Front", "Eng Mount_L").IsNull());

  // 3D export of model 0.
  EXPECT_EQ(hbx.GetModelFileType(0), 0);
  EXPECT_EQ(hbx.GetModelFileType(7), -1);
  const std::string ntf = (dir_ / "model.ntf").string();
  ASSERT_TRUE(hbx.ExportASEAModel(0, ntf));
  CModelData ntfModel;
  ASSERT_EQ(ntfModel.ReadModelInfo(ntf, 0), 1) << ntfModel.GetLastError();
  EXPECT_EQ(ntfModel.GetSubsystems().size(), 55u);
  EXPECT_GE(ntfModel.FindSubsystem("Dash Upper", model3d::SubsystemKind::Plate), 0);
  EXPECT_EQ(hbx.GetModelFileType(1), 1);
  const std::string xml = (dir_ / "model.xml").string();
  ASSERT_TRUE(hbx.ExportASEAModel(1, xml));
  CModelData xmlModel;
  ASSERT_EQ(xmlModel.ReadModelInfo(xml, 0), 1) << xmlModel.GetLastError();
  EXPECT_EQ(xmlModel.GetFaces().size(), ntfModel.GetFaces().size());

  // User-defined elements copied from the base model to the chosen one and applied.
  EXPECT_TRUE(hbx.CopyUserDefinedElements(0, model));
  EXPECT_TRUE(hbx.ApplyUserDefinedElements(model, 0));

  // The band model, from the HSEA export and the reported input power, gives the
  // SPL the server solved.
  const std::string hseaPath = (dir_ / "hsea.txt").string();
  ASSERT_TRUE(hbx.ExportHSEAModel(model, hseaPath));
  const ExportedModel exported(hseaPath);
  CDispParams volArgs = args(target);
  const double volume = m.CallDoubleMethod("GetCavityVolume", &volArgs);
  for (const std::string& ip : ipNames) {
    CDispatch result = callObject(m, "GetResultData", ip, 0);
    CVmVecFunc power;
    ASSERT_TRUE(CopyDataFromIDispatch(power, callObject(result, "InputPower")));
    for (int b = 0; b < 20; ++b) {
      const double bandModel = exported.spl(b, target, volume, power, [&](const std::string& name) {
        return hbx.IsInputSubsystem(name);
      });
      EXPECT_NEAR(bandModel, spl[ip][static_cast<std::size_t>(b)], 1e-9) << ip << " band " << b;
    }
  }

  // The push-back edits on a copy of the model: matrix entries, damping, a junction.
  ASSERT_TRUE(hbx.CopyModelProject(model, "Process 1", true, false));
  const long copy = hbx.GetModelProjectCount() - 1;
  CDispatch edited = hbx.GetModelProject(copy);
  CDispatch ehsea = getObject(edited, "HSEAData");
  CVmMatFunc etaBefore;
  CVmVecFunc nd;
  ASSERT_TRUE(CopyDataFromIDispatch(etaBefore, getObject(ehsea, "EtaMatrixData")));
  ASSERT_TRUE(CopyDataFromIDispatch(nd, getObject(ehsea, "ModalDensityData")));
  CVmVecFunc massLaw, leaks;
  ASSERT_TRUE(CopyDataFromIDispatch(massLaw, callObject(edited, "GetMassLawCLFData", target, "Exterior Side_L", 0)));
  ASSERT_TRUE(CopyDataFromIDispatch(leaks, callObject(edited, "GetLeakCLFData", target, "Exterior Side_L", 0)));
  EXPECT_GE(massLaw.GetIndex("Front Door_L"), 0);
  EXPECT_GE(leaks.GetIndex("Front Door_L<Door Seal Upper_L>"), 0);
  EXPECT_TRUE(callObject(edited, "GetLeakCLFData", target, "Rear Cabin-C", 0).IsNull());
  const int a = etaBefore.GetColumnIndex(target + "-"), b = etaBefore.GetRowIndex("Exterior Side_L-");
  CDispatch etaObject = getObject(ehsea, "EtaMatrixData");
  CDispParams write(4);
  write.SetLongArg(0, 12);
  write.SetLongArg(1, b);
  write.SetLongArg(2, a);
  write.SetArg(3, automation::Variant::R8(2.0 * etaBefore.DataValue(12, b, a)));
  EXPECT_TRUE(etaObject.CallBoolMethod("SetValue", &write));
  CDispParams read = args(12, b, a);
  EXPECT_DOUBLE_EQ(etaObject.GetDoubleProperty("Value", &read), 2.0 * etaBefore.DataValue(12, b, a));
  write.SetArg(3, automation::Variant::R8(std::nan("")));
  EXPECT_FALSE(etaObject.CallBoolMethod("SetValue", &write));
  CVmClfFunc junction;
  CDispatch jf = callObject(getObject(ehsea, "GlobalClfData"), "GetClfData", "Eng Mount_L-F", "Dash Lower-F", "Eng Mount_L");
  ASSERT_TRUE(CopyDataFromIDispatch(junction, jf));
  CDispParams jw(3);
  jw.SetLongArg(0, 6);
  jw.SetLongArg(1, 0);
  jw.SetArg(2, automation::Variant::R8(junction.DataValue(6, 0) * 2.0));
  EXPECT_TRUE(jf.CallBoolMethod("SetValue", &jw));
  // A changed engine-mount junction changes the engine's SPL in that band only.
  CDispatch again = callObject(edited, "Solve", std::string("Engine"), 0, true, false, true);
  const std::vector<double> after = curve(callObject(again, "CalcSPL", target));
  EXPECT_GT(std::abs(after[6] - spl["Engine"][6]), 1e-3);
  EXPECT_DOUBLE_EQ(after[5], spl["Engine"][5]);

  const std::string work = (dir_ / "[1][TRELVA]SedanFront.hbx").string();
  ASSERT_TRUE(hbx.SaveAs(work));
  hbx.TerminateServer(0);
  HbxDocument saved;
  saved.open(work);
  EXPECT_EQ(saved.modelCount(), 3);
  EXPECT_EQ(saved.model(2).etaEdits.size(), 1u);
  EXPECT_EQ(saved.model(2).clfEdits.size(), 1u);

  const std::vector<std::string> log = calls();
  for (const std::string& line : log)
    EXPECT_EQ(line.rfind("UNKNOWN", 0), std::string::npos) << line;
  std::set<std::string> members(log.begin(), log.end());
  for (const char* expected : {"ModelProject.Solve", "ProjectFile.ImportInputPowerFile", "ModelProject.Remove",
                               "Matrix.SetValue", "Function.SetValue", "ProjectFile.ExportHSEAModel"})
    EXPECT_TRUE(members.count(expected)) << expected;
}

// Errors reach the client as dispatch exceptions from "HBX.Application" that name
// the item; injected faults make a member answer FALSE, no object or an error.
TEST(ServerErrors, ErrorsAndInjectedFaults) {
  automation::ScopedClassFactory factory("HBX.Application", [] {
    return server::makeApplication(std::make_shared<server::ServerState>());
  });
  CHBXWrapper hbx;
  ASSERT_TRUE(hbx.Connect());
  ASSERT_TRUE(hbx.OpenProjectFile(dataPath("tiny.hbx")));
  CDispatch m = hbx.GetModelProject(0);
  try {
    CDispParams p = args("Nowhere");
    m.CallDoubleMethod("GetCavityVolume", &p);
    ADD_FAILURE() << "no error";
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.source, "HBX.Application");
    EXPECT_NE(e.description.find("Nowhere"), std::string::npos) << e.description;
  }
  EXPECT_TRUE(callObject(m, "GetResultData", "Never solved", 0).IsNull());
  EXPECT_FALSE(hbx.OpenProjectFile(dataPath("missing.hbx")));
  EXPECT_FALSE(hbx.ExportHSEAModel(0, "/nonexistent-dir/model.txt"));
  EXPECT_THROW(hbx.ExportHSEAModel(5, "/tmp/model.txt"), DispatchException);

  struct Case {
    const char* fault;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"Solve=null", [&] { EXPECT_TRUE(callObject(m, "Solve", "Test", 0, true, false, true).IsNull()); }},
      {"OpenProjectFile=false", [&] { EXPECT_FALSE(hbx.OpenProjectFile(dataPath("tiny.hbx"))); }},
      {"IsInputSubsystem=false", [&] { EXPECT_FALSE(hbx.IsInputSubsystem("Mount")); }},
      {"ImportInputPowerFile=error", [&] {
         try {
           hbx.ImportInputPowerFile("x.txt", 0, 0);
           ADD_FAILURE() << "no error";
         } catch (const DispatchException& e) {
           EXPECT_EQ(e.source, "HBX.Application");
           EXPECT_NE(e.description.find("ImportInputPowerFile"), std::string::npos);
         }
       }},
  };
  EXPECT_TRUE(hbx.IsInputSubsystem("Mount"));
  for (const Case& c : cases) {
    server::setFaults(c.fault);
    c.check();
  }
  server::setFaults("");
  EXPECT_TRUE(hbx.IsInputSubsystem("Mount"));
}

// The server process reads its requests with the transport's strict decoder:
// a "seq" below -2^63, which CBOR can hold and no 64-bit field can, ends the
// connection (and the server, whose one client it was) instead of wrapping
// into a seq that is answered.
TEST(ServerProcess, ASeqBelowTheSignedRangeEndsTheConnection) {
  struct Case {
    const char* what;
    std::string seq;  // CBOR integer
  };
  for (const Case& c : {Case{"-2^64", std::string("\x3B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9)},
                        Case{"-2^63-1", std::string("\x3B\x80\x00\x00\x00\x00\x00\x00\x00", 9)}}) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const int pid = sys::Spawn({HBX_SERVER_PATH, {}, {{sv[1], automation::kInheritedSocketFd}},
                                {"TRELVA_AUTOMATION_FD=" + std::to_string(automation::kInheritedSocketFd)}});
    close(sv[1]);
    automation::FrameChannel client(sv[0]);
    nlohmann::json hello;
    ASSERT_EQ(client.Receive(hello, 60000), automation::FrameChannel::Status::Frame) << c.what;
    // {"op": "ids", "seq": <seq>, "obj": <root>, "name": "Version"}
    std::string body = "\xA4\x62op\x63ids\x63seq" + c.seq + "\x63obj";
    const auto root = nlohmann::json::to_cbor(hello["root"]);
    body.append(root.begin(), root.end());
    body += "\x64name\x67Version";
    const std::uint32_t n = static_cast<std::uint32_t>(body.size());
    const std::string frame = std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)} + body;
    ASSERT_TRUE(client.SendRaw(frame)) << c.what;
    nlohmann::json reply;
    EXPECT_EQ(client.Receive(reply, 60000), automation::FrameChannel::Status::Closed) << c.what << ": " << reply.dump();
    const auto ended = sys::WaitFor(pid, std::chrono::seconds(60));
    if (!ended) sys::Terminate(pid);
    EXPECT_TRUE(ended) << c.what << ": the server did not end";
  }
}

} // namespace
} // namespace hbx::test
