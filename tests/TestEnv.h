#pragma once
// Where a test program finds the source tree, the build tree and LibreOffice.
// CTest names the trees in TRELVA_SOURCE_DIR and TRELVA_BINARY_DIR; a program
// started by hand falls back on the trees it was built from.

#include <filesystem>
#include <string>

namespace testenv {

std::filesystem::path SourceDir();
std::filesystem::path BinaryDir();
// The LibreOffice program that saves workbooks as a user's spreadsheet
// program would: TRELVA_SOFFICE, else the one found when the tree was
// configured; empty when there is none.
std::string Soffice();

// A fresh folder "<temp dir>/<stem>XXXXXX" (mkdtemp, $TMPDIR else /tmp),
// removed with everything in it when the object dies, also when the test
// fails half-way.
// The folder tests make their Unix sockets under (the program's runtime
// folder, the client windows' sockets): $TMPDIR while it leaves room for a
// socket's whole path in a socket address (108 bytes), else /tmp.
std::filesystem::path SocketTempDir();

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& stem);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for one scope (unset again when it was unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace testenv
