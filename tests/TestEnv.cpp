#include "TestEnv.h"

#include <cstdlib>

namespace testenv {
namespace {

std::filesystem::path FromEnvironment(const char* name, const char* built)
{
    const char* value = std::getenv(name);
    return value && *value ? value : built;
}

}  // namespace

std::filesystem::path SourceDir() { return FromEnvironment("TRELVA_SOURCE_DIR", TRELVA_SOURCE_DIR_DEFAULT); }
std::filesystem::path BinaryDir() { return FromEnvironment("TRELVA_BINARY_DIR", TRELVA_BINARY_DIR_DEFAULT); }
std::string Soffice() { return FromEnvironment("TRELVA_SOFFICE", TRELVA_SOFFICE_DEFAULT).string(); }

}  // namespace testenv
