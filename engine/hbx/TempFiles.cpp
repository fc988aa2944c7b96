#include "engine/hbx/TempFiles.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace hbx {

std::string TempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

TempFile::TempFile(const std::string& stem, const std::string& suffix)
{
    const std::string pattern = TempDirectory() + "/" + stem + "XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemps creates the file with O_CREAT|O_EXCL and mode 0600.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return;
    ::close(fd);
    path_ = name.data();
}

TempFile::~TempFile()
{
    if (!path_.empty())
        ::unlink(path_.c_str());
}

TempFolder::TempFolder(const std::string& stem)
{
    const std::string pattern = TempDirectory() + "/" + stem + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()))
        path_ = name.data();
}

TempFolder::~TempFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace hbx
