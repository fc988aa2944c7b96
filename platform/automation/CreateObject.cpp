#include "platform/automation/CreateObject.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/automation/ClientConnection.h"
#include "platform/automation/OleException.h"
#include "platform/automation/Server.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

namespace automation {
namespace {

namespace fs = std::filesystem;

struct FactoryEntry {
  int token;
  ClassFactory factory;
};

std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, FactoryEntry>& Factories() {
  static std::map<std::string, FactoryEntry> f;
  return f;
}
std::atomic<int> g_nextToken{1};
std::atomic<long long> g_helloTimeoutMs{10000};

}  // namespace

void CheckProgId(const std::string& progId) {
  bool ok = !progId.empty() && progId.size() <= 128 && progId[0] != '.';
  for (char c : progId) {
    ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-');
  }
  if (!ok) throw OleException(CO_E_CLASSSTRING, "invalid program id '" + progId + "'");
}

namespace {

std::string ProgramDirectory() {
  const std::string self = sys::OwnExecutablePath();
  return self.empty() ? std::string() : fs::path(self).parent_path().string();
}

// A registration file is trusted only when it is a regular file of ours (or
// root's) that nobody else may write.
bool TrustedFile(const std::string& path) {
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string ResolveExecutable(const std::string& executable, const std::string& registrationDir) {
  if (executable.empty()) return {};
  if (fs::path(executable).is_absolute()) return executable;
  for (const std::string& dir : {registrationDir, ProgramDirectory()}) {
    if (dir.empty()) continue;
    const std::string candidate = (fs::path(dir) / executable).string();
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return (fs::path(registrationDir) / executable).string();
}

ClassRegistration ReadRegistration(const std::string& progId, const std::string& file) {
  auto bad = [&](const std::string& why) {
    return OleException(CO_E_CLASSSTRING, file + ": " + why);
  };
  // A registration is a few lines; anyone who can write the folder can place a file there.
  constexpr std::uint64_t kMostRegistrationBytes = std::uint64_t{1} << 20;
  std::string text;
  try {
    text = sys::ReadUserFile(file, kMostRegistrationBytes);
  } catch (const sys::UserFileError& e) {
    throw OleException(CO_E_CLASSSTRING, e.what());
  }
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object() || !j.contains("executable") || !j["executable"].is_string())
    throw bad("\"executable\" (text) expected");
  ClassRegistration r;
  r.progId = progId;
  r.file = file;
  r.executable = ResolveExecutable(j["executable"].get<std::string>(), fs::path(file).parent_path().string());
  if (j.contains("arguments")) {
    if (!j["arguments"].is_array()) throw bad("\"arguments\" must be a list of texts");
    for (const auto& a : j["arguments"]) {
      if (!a.is_string()) throw bad("\"arguments\" must be a list of texts");
      r.arguments.push_back(a.get<std::string>());
    }
  }
  if (j.contains("ownsLifetime")) {
    if (!j["ownsLifetime"].is_boolean()) throw bad("\"ownsLifetime\" must be true or false");
    r.ownsLifetime = j["ownsLifetime"].get<bool>();
  }
  return r;
}

DispatchRef SpawnServer(const ClassRegistration& reg) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
    throw OleException(CO_E_SERVER_EXEC_FAILURE, "no socket pair");
  int pid = 0;
  try {
    sys::SpawnRequest request;
    request.executable = reg.executable;
    request.args = reg.arguments;
    request.fds = {{sv[1], kInheritedSocketFd}};
    request.env = {"TRELVA_AUTOMATION_FD=" + std::to_string(kInheritedSocketFd)};
    pid = sys::Spawn(request);
  } catch (const sys::SystemError& e) {
    close(sv[0]);
    close(sv[1]);
    throw OleException(CO_E_SERVER_EXEC_FAILURE, e.what());
  }
  close(sv[1]);
  auto connection = ClientConnection::Open(sv[0], pid, HelloTimeout(), reg.ownsLifetime);
  return connection->TakeRoot();
}

}  // namespace

int RegisterClassFactory(const std::string& progId, ClassFactory factory) {
  std::lock_guard lock(FactoryMutex());
  const int token = g_nextToken++;
  Factories()[progId] = FactoryEntry{token, std::move(factory)};
  return token;
}

void UnregisterClassFactory(int token) {
  std::lock_guard lock(FactoryMutex());
  for (auto it = Factories().begin(); it != Factories().end(); ++it) {
    if (it->second.token == token) {
      Factories().erase(it);
      return;
    }
  }
}

std::vector<std::string> RegistrationSearchPath() {
  std::vector<std::string> dirs;
  if (const char* over = std::getenv("TRELVA_AUTOMATION_PATH")) {
    std::stringstream in(over);
    std::string dir;
    while (std::getline(in, dir, ':'))
      if (!dir.empty()) dirs.push_back(dir);
    return dirs;
  }
  if (const std::string own = ProgramDirectory(); !own.empty()) dirs.push_back(own + "/automation");
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') {
    dirs.push_back(std::string(data) + "/trelva/automation");
  } else if (const char* home = std::getenv("HOME")) {
    dirs.push_back(std::string(home) + "/.local/share/trelva/automation");
  }
  return dirs;
}

ClassRegistration FindClassRegistration(const std::string& progId) {
  CheckProgId(progId);
  for (const auto& dir : RegistrationSearchPath()) {
    const std::string file = dir + "/" + progId + ".json";
    if (access(file.c_str(), F_OK) != 0) continue;
    if (!TrustedFile(file)) continue;  // someone else's file is not a registration
    return ReadRegistration(progId, file);
  }
  throw OleException(REGDB_E_CLASSNOTREG, progId);
}

void WriteClassRegistration(const std::string& dir, const std::string& progId,
                            const std::string& executable, const std::vector<std::string>& arguments,
                            bool ownsLifetime) {
  CheckProgId(progId);
  fs::create_directories(dir);
  const std::string file = dir + "/" + progId + ".json";
  nlohmann::json j{{"executable", executable}, {"arguments", arguments}};
  if (ownsLifetime) j["ownsLifetime"] = true;
  try {
    // A new registration is readable by every client of the user's session,
    // written by its owner only; one that is there (also through a link)
    // keeps the mode its user gave it.
    struct stat st{};
    const bool there = ::stat(sys::WriteTarget(file).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    sys::WriteWholeFile(file, j.dump(2) + "\n", there ? std::nullopt : std::optional<mode_t>(0644));
  } catch (const sys::FileWriteError& e) {
    throw OleException(E_FAIL, std::string("cannot write ") + e.what());
  }
}

void SetHelloTimeout(std::chrono::milliseconds timeout) { g_helloTimeoutMs = timeout.count(); }
std::chrono::milliseconds HelloTimeout() { return std::chrono::milliseconds(g_helloTimeoutMs.load()); }

DispatchRef CreateObject(const std::string& progId) {
  CheckProgId(progId);
  ClassFactory factory;
  {
    std::lock_guard lock(FactoryMutex());
    auto it = Factories().find(progId);
    if (it != Factories().end()) factory = it->second.factory;
  }
  if (factory) {
    DispatchRef object = factory();
    if (!object) throw OleException(CO_E_SERVER_EXEC_FAILURE, progId);
    return object;
  }
  try {
    if (DispatchRef running = CreateFromClassObject(progId)) return running;
  } catch (const OleException& e) {
    // The running program is busy with its user: a program of our own could
    // not serve either (it cannot hold the class object).
    if (e.hr() == RPC_E_SERVERCALL_RETRYLATER) throw;
    // No usable running class object (no runtime directory, a server that
    // does not greet, another user's socket): start a server of our own.
  }
  return SpawnServer(FindClassRegistration(progId));
}

int ServerProcessId(IDispatch* object) noexcept {
  auto* remote = dynamic_cast<RemoteObject*>(object);
  if (!remote || !remote->Connection().Connected()) return 0;
  return remote->Connection().ReportedPid();
}

bool IsSpawnedServer(IDispatch* object, int pid) noexcept {
  auto* remote = dynamic_cast<RemoteObject*>(object);
  return remote && pid > 0 && remote->Connection().ChildPid() == pid && sys::IsOwnChild(pid);
}

bool TerminateServerProcess(IDispatch* object, int pid) noexcept {
  auto* remote = dynamic_cast<RemoteObject*>(object);
  if (!remote) return false;
  try {
    return remote->Connection().TerminateServer(pid);
  } catch (...) {
    return false;
  }
}

bool IsConnected(IDispatch* object) noexcept {
  auto* remote = dynamic_cast<RemoteObject*>(object);
  try {
    return !remote || remote->Connection().Connected();
  } catch (...) {
    return false;
  }
}

}  // namespace automation
