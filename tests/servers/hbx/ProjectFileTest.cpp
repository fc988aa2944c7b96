// The project file and input-power file readers: damaged files are refused with
// the file and line named, good files read back exactly, saves are atomic.

#include "HbxFixtures.h"

#include "BytesRead.h"
#include "PeakMemory.h"
#include "servers/hbx/InputPowerFile.h"
#include "servers/hbx/ProjectFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "TestEnv.h"

namespace hbx::test {
namespace {

namespace fs = std::filesystem;

// A minimal valid project; each case below breaks one line of it.
const char* const kMinimal = R"({
 "format": "HBX project",
 "version": 1,
 "models": [
  {
   "name": "Base Model",
   "frequencies": [500, 630],
   "materials": [{"name": "Steel", "youngsModulus": 2.1e11, "density": 7850, "poisson": 0.3, "lossFactor": 0.001}],
   "plates": [
    {"name": "P", "material": "Steel", "thickness": 0.001, "area": 1.0, "perimeter": 4.0,
     "faces": [{"cavity": "C", "side": 0}]}
   ],
   "cavities": [{"name": "C", "volume": 1.0, "surfaceArea": 6.0}]
  }
 ]
}
)";

std::string replaced(const std::string& from, const std::string& to) {
  std::string s = kMinimal;
  const std::size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

// The minimal project with one input power, its entry on line 17.
std::string withPower(const std::string& entry) {
  return replaced("\n ]\n}\n", "\n ],\n \"inputPowers\": [\n  {" + entry + "}\n ]\n}\n");
}

TEST(ProjectFile, MinimalProjectReads) {
  const Project p = parseProject(kMinimal, "minimal.hbx");
  ASSERT_EQ(p.models.size(), 1u);
  EXPECT_EQ(p.models[0].plates[0].faces[0].cavity, "C");
  // Without air settings a model has air absorption at 20 degC, 50 % RH.
  EXPECT_EQ(p.models[0].air.temperature, 20.0);
  EXPECT_EQ(p.models[0].air.relativeHumidity, 50.0);
  EXPECT_TRUE(p.models[0].air.absorption);
}

TEST(ProjectFile, AirSettingsReadBack) {
  const Project p = parseProject(
      replaced("[500, 630],", "[500, 630], \"air\": {\"temperature\": 5.5, \"relativeHumidity\": 80, \"absorption\": false},"),
      "air.hbx");
  const AirSettings& air = p.models[0].air;
  EXPECT_EQ(air.temperature, 5.5);
  EXPECT_EQ(air.relativeHumidity, 80.0);
  EXPECT_FALSE(air.absorption);
  const Model again = parseProject(serializeProject(p), "again").models[0];
  EXPECT_EQ(again.air.temperature, 5.5);
  EXPECT_EQ(again.air.relativeHumidity, 80.0);
  EXPECT_FALSE(again.air.absorption);
}

TEST(ProjectFile, DamagedFilesNameFileAndLine) {
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"not JSON", replaced("\"version\": 1,", "\"version\": 1,,"), 3, "not a JSON text"},
      {"other format", replaced("HBX project", "ZIP"), 2, "not an HBX project"},
      {"newer version", replaced("\"version\": 1", "\"version\": 9"), 3, "newer version"},
      {"negative area", replaced("\"area\": 1.0", "\"area\": -1.0"), 10, "\"area\" must be positive"},
      {"infinite number", replaced("\"volume\": 1.0", "\"volume\": 1e999"), 13, "number overflow"},
      {"text for a number", replaced("\"thickness\": 0.001", "\"thickness\": \"thin\""), 10, "a number is expected"},
      {"falling bands", replaced("[500, 630]", "[630, 500]"), 7, "rising"},
      {"unknown cavity", replaced("{\"cavity\": \"C\"", "{\"cavity\": \"D\""), 11, "unknown cavity \"D\""},
      {"unknown material", replaced("\"material\": \"Steel\"", "\"material\": \"Wood\""), 10, "unknown material"},
      {"side out of range", replaced("\"side\": 0", "\"side\": 7"), 11, "\"side\" is out of range"},
      {"missing models", replaced("\"models\"", "\"modelz\""), 1, "\"models\" is missing"},
      {"humidity above 100 %", replaced("[500, 630],", "[500, 630], \"air\": {\"relativeHumidity\": 120},"), 7,
       "relative humidity must lie in [0, 100]"},
      {"air colder than ISO 9613-1", replaced("[500, 630],", "[500, 630], \"air\": {\"temperature\": -40},"), 7,
       "air temperature must lie in [-20, 50]"},
      {"air absorption not a flag", replaced("[500, 630],", "[500, 630], \"air\": {\"absorption\": 0},"), 7,
       "true or false is expected"},
      {"air not an object", replaced("[500, 630],", "[500, 630], \"air\": 20,"), 7, "an object is expected"},
      {"duplicate plate", replaced("\"cavities\": [{\"name\": \"C\"", "\"cavities\": [{\"name\": \"P\""), 11,
       "unknown cavity \"C\""},
      // Names go into tab- and line-separated exports.
      {"tab in a name", replaced("{\"name\": \"P\"", "{\"name\": \"P\\tQ\""), 10, "control character"},
      {"line break in a name", replaced("{\"name\": \"C\"", "{\"name\": \"C\\n\""), 13, "control character"},
      {"nesting deeper than the format", replaced("\"version\": 1,", "\"version\": 1, \"x\": [[[[[[[[[[]]]]]]]]]],"), 3,
       "nest deeper"},
      // Stored input powers fit model 0 as an import does; the line is the entry's.
      {"input power naming a CR", withPower(R"("name": "E\rX", "frequencies": [500, 630], "watts": {"P": [1, 2]})"), 17,
       "control character"},
      {"input power of an unknown subsystem", withPower(R"("name": "E", "frequencies": [500, 630], "watts": {"X": [1, 2]})"),
       17, "unknown subsystem \"X\""},
      {"input power of three bands", withPower(R"("name": "E", "frequencies": [500, 630, 800], "watts": {"P": [1, 2, 3]})"),
       17, "has 3 bands, the model 2"},
      {"input power of falling bands", withPower(R"("name": "E", "frequencies": [630, 500], "watts": {"P": [1, 2]})"),
       17, "band 0 is not the model's band"},
  };
  for (const Case& c : cases) {
    try {
      parseProject(c.text, "car.hbx");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.file(), "car.hbx") << c.what;
      EXPECT_EQ(e.line(), c.line) << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// Small files shaped to cost the most: refused as soon as the bound is passed,
// in little memory.
TEST(ProjectFile, HostileFilesAreRefusedEarlyAndSmall) {
  std::string deep = "{\"format\": ";
  deep += std::string(40000, '[') + std::string(40000, ']') + "}";
  std::string manyPlates = replaced("\"plates\": [", "\"plates\": [" + std::string(1000000 * 3, ' '));
  for (std::size_t i = 0, at = manyPlates.find("\"plates\": [") + 11; i < 1000000; ++i, at += 3)
    manyPlates.replace(at, 3, "{},");
  struct Case {
    const char* what;
    const std::string& text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"40,000 nested lists", deep, 1, "nest deeper than the format's 10 levels"},
      {"a million plates", manyPlates, 9, "the list is too long (at /models/0/plates/200000)"},
  };
  for (const Case& c : cases) {
    std::string message;
    int line = 0;
    const double rise = trelvatest::PeakRiseMiB([&] {
      try {
        parseProject(c.text, "car.hbx");
      } catch (const FormatError& e) {
        message = e.what();
        line = e.line();
      }
    });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_LT(rise, 200.0) << c.what;
  }
}

// What is not a regular file is refused before it is opened, saying what it
// is (opening a pipe would let its writer go on; a device may act on it); a
// system file that says 0 bytes is not taken for empty; a file over the bound
// is refused before a byte is read.
TEST(ProjectFile, RefusesWhatIsNoRegularFileUnopenedAndUnread) {
  const testenv::ScratchFolder scratch("hbx-read-");
  const std::string fifo = (scratch.Path() / "pipe.hbx").string();
  const std::string device = (scratch.Path() / "null.hbx").string();
  const std::string huge = (scratch.Path() / "huge.hbx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", device);
  { std::ofstream(huge) << "{"; }
  fs::resize_file(huge, (std::uint64_t{256} << 20) + 1);  // sparse
  // A writer of the pipe waits until someone opens it for reading.
  std::atomic<bool> writerIn{false};
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    writerIn = true;
    if (fd >= 0) ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const struct {
    std::string path;
    const char* message;
  } cases[] = {
      {fifo, "it is a named pipe, not a regular file"},
      {device, "it is a device, not a regular file"},
      {"/proc/self/status", "it is a system file whose size is unknown, not a regular file"},
      {huge, "the file is too large (more than 256 MB)"},
  };
  for (const auto& c : cases) {
    std::string message = "read";
    const std::uint64_t read = trelvatest::BytesRead([&] {
      try {
        loadProject(c.path);
      } catch (const FormatError& e) {
        message = e.what();
      }
    });
    EXPECT_NE(message.find(c.path + ":0: "), std::string::npos) << message;
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_LT(read, 1u << 20) << c.path;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(writerIn) << "the pipe was opened";
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets the writer go
  writer.join();
  ::close(reader);
}

TEST(ProjectFile, WriteAndReadGiveTheSameProject) {
  const Project tiny = loadProject(dataPath("tiny.hbx"));
  const std::string once = serializeProject(tiny);
  EXPECT_EQ(serializeProject(parseProject(once, "again")), once);
  const Project sedan = loadProject(samplePath("SedanFront.hbx"));
  EXPECT_EQ(serializeProject(parseProject(serializeProject(sedan), "again")), serializeProject(sedan));
}

TEST(ProjectFile, SaveReplacesTheFileAtomically) {
  const testenv::ScratchFolder scratch("hbx-save-");
  const fs::path dir = scratch.Path();
  const Project tiny = loadProject(dataPath("tiny.hbx"));
  const std::string target = (dir / "car.hbx").string();
  { std::ofstream(target) << "old content"; }
  saveProject(tiny, target);
  std::ifstream in(target);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), serializeProject(tiny));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  EXPECT_THROW(saveProject(tiny, (dir / "missing" / "car.hbx").string()), std::runtime_error);
}

TEST(InputPowerFile, ReadsTitleBandsAndWatts) {
  const InputPower p = parseInputPower("# comment\r\nTitle\tEngine\r\nFreq.[Hz]\tA\tB\r\n500\t1e-3\t0\r\n630\t2e-3\t0.5\r\n",
                                       "x.txt", "x");
  EXPECT_EQ(p.name, "Engine");
  EXPECT_EQ(p.frequencies, (std::vector<double>{500, 630}));
  EXPECT_EQ(p.watts.at("A"), (BandValues{1e-3, 2e-3}));
  EXPECT_EQ(parseInputPower("Freq.[Hz]\tA\n500\t1\n", "dir/Road.txt", "Road").name, "Road");
}

TEST(InputPowerFile, DamagedFilesNameTheLine) {
  struct Case {
    const char* text;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"Freq.[Hz]\tA\n500\tabc\n", 2, "not a finite number"},
      {"Freq.[Hz]\tA\n500\t-1\n", 2, "must not be negative"},
      {"Freq.[Hz]\tA\n500\tnan\n", 2, "not a finite number"},
      {"500\t1\n", 1, "before the \"Freq.[Hz]\" header"},
      {"Freq.[Hz]\tA\n\n500\t1\t2\n", 3, "cells"},
      {"Freq.[Hz]\tA\tA\n", 1, "named twice"},
      {"Freq.[Hz]\tA\n630\t1\n500\t1\n", 3, "rising"},
      {"# nothing\n", 1, "no \"Freq.[Hz]\" header"},
      // Windows-1252 text: the project could not be saved with it.
      {"Title\tK\xfchlung\nFreq.[Hz]\tA\n500\t1\n", 1, "the title is not UTF-8"},
      {"Freq.[Hz]\tK\xfchlung\n500\t1\n", 1, "a subsystem name is not UTF-8"},
      {"Freq.[Hz]\tA\xc3\n500\t1\n", 1, "not UTF-8"},
      {"Title\tEn\rgine\nFreq.[Hz]\tA\n500\t1\n", 1, "the title holds a control character"},
      {"Freq.[Hz]\tA\x01\n500\t1\n", 1, "a subsystem name holds a control character"},
  };
  for (const Case& c : cases) {
    try {
      parseInputPower(c.text, "ip.txt", "ip");
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Importing checks the file against the model: same bands, known subsystems.
TEST(InputPowerFile, ImportChecksBandsAndSubsystems) {
  HbxDocument doc = openTiny();
  const testenv::ScratchFolder scratch("hbx-ip-");
  const fs::path dir = scratch.Path();
  auto write = [&](const char* name, const char* text) {
    std::ofstream((dir / name).string()) << text;
    return (dir / name).string();
  };
  EXPECT_EQ(doc.importInputPower(write("Good.txt", "Freq.[Hz]\tMount\n500\t1\n630\t1\n800\t1\n")), "Good");
  EXPECT_THROW(doc.importInputPower(write("Bands.txt", "Freq.[Hz]\tMount\n500\t1\n")), HbxError);
  EXPECT_THROW(doc.importInputPower(write("Who.txt", "Freq.[Hz]\tNobody\n500\t1\n630\t1\n800\t1\n")), HbxError);
  EXPECT_THROW(doc.importInputPower((dir / "Missing.txt").string()), FormatError);
}

} // namespace
} // namespace hbx::test
