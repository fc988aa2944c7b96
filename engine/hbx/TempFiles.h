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

// An empty file "<dir>/<stem>XXXXXX<suffix>" made exclusively (mode 0600),
// removed when the object dies: an export read into memory leaves nothing
// behind, whichever way its reading ends.
class TempFile {
public:
    TempFile(const std::string& stem, const std::string& suffix);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Empty when the file could not be made.
    const std::string& Path() const { return path_; }
    bool IsValid() const { return !path_.empty(); }

private:
    std::string path_;
};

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
