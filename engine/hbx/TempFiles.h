#pragma once
// Temporary files of the exports the SEA modeller writes for us: made in
// $TMPDIR (else /tmp), created exclusively under a fresh random name (never a
// name drawn first and created later, which another program could take over
// in between), readable by this user only.

#include <string>

namespace hbx {

// The directory temporary files go into: $TMPDIR when set and not empty,
// else /tmp; without a trailing '/'.
std::string TempDirectory();

// Creates an empty file "<dir>/<stem>XXXXXX<suffix>" exclusively (mode 0600)
// and returns its path; empty when it cannot be made.
std::string MakeTempFile(const std::string& stem, const std::string& suffix);

// A private directory "<dir>/<stem>XXXXXX" (mode 0700), removed with all it
// holds when the object dies.
class TempFolder {
public:
    explicit TempFolder(const std::string& stem);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the directory could not be made.
    const std::string& Path() const { return path_; }
    bool IsValid() const { return !path_.empty(); }

private:
    std::string path_;
};

}  // namespace hbx
