#pragma once
// A registry key under HKEY_CURRENT_USER through which the company-wide
// settings are read and written ("Software\Velmora": "Language",
// "AutoCheckLastVer").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace registry {
class Store;
}  // namespace registry

class CVmRegOptions {
public:
    // keyPath null: "Software\<registry key>\<application name>\Settings" of
    // the application. store null: the application's registry (or the
    // per-user store when there is no application).
    explicit CVmRegOptions(const char* keyPath = nullptr, registry::Store* store = nullptr);
    virtual ~CVmRegOptions();
    CVmRegOptions(const CVmRegOptions&) = delete;
    CVmRegOptions& operator=(const CVmRegOptions&) = delete;

    // Creates or opens the key; on failure shows message 12302 (stop icon)
    // and returns false. A settings file that is there but cannot be read
    // opens the key for reading only, without a message: it reads as empty
    // and writes fail.
    bool Open();
    bool IsOpen() const { return open_; }
    const std::string& KeyPath() const { return keyPath_; }

    // False when not open or the value cannot be read as a DWORD.
    bool ReadDWord(const char* name, std::uint32_t& value) const;
    // False when not open or the value cannot be written (a settings file
    // that cannot be read is never written).
    bool WriteDWord(const char* name, std::uint32_t value);

private:
    bool open_ = false;
    std::string keyPath_;
    registry::Store* store_ = nullptr;
    std::unique_ptr<registry::Store> ownStore_;
};

// The company key's values (defaults: Language 9, AutoCheckLastVer 1). Each
// opens "Software\Velmora" (creating it when missing); a reader returns the
// default when the key cannot be opened or the value not read.
std::uint32_t ReadLanguageSetting();
void WriteLanguageSetting(std::uint32_t value);
std::uint32_t ReadAutoCheckLastVer();
void WriteAutoCheckLastVer(std::uint32_t value);

inline constexpr const char* kCompanyKey = "Software\\Velmora";
inline constexpr std::uint32_t kDefaultLanguage = 9;
inline constexpr std::uint32_t kDefaultAutoCheckLastVer = 1;
