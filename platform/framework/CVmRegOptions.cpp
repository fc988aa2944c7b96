#include "platform/framework/CVmRegOptions.h"

#include "platform/framework/Application.h"
#include "platform/framework/Services.h"
#include "platform/registry/Store.h"
#include "resources/resource.h"

CVmRegOptions::CVmRegOptions(const char* keyPath, registry::Store* store) : store_(store) {
    framework::Application* app = framework::Application::Instance();
    if (!store_) {
        if (app) {
            store_ = &app->Registry();
        } else {
            ownStore_ = std::make_unique<registry::Store>();
            store_ = ownStore_.get();
        }
    }
    if (keyPath) {
        keyPath_ = keyPath;
    } else {
        const std::string company = app ? app->RegistryKey().toStdString() : std::string();
        const std::string name = app ? app->AppName().toStdString() : std::string();
        keyPath_ = "Software\\" + company + "\\" + name + "\\Settings";
    }
}

CVmRegOptions::~CVmRegOptions() = default;

bool CVmRegOptions::Open() {
    try {
        registry::Key::Create(*store_, keyPath_);
        open_ = true;
        return true;
    } catch (const std::exception&) {
        // A settings file that is there but cannot be read or parsed, or one
        // that cannot be written (its folder may not be written, a full
        // disk): the key is open for reading (each reader keeps its
        // default), and changes are not kept. The program's start says once
        // which file and why; a message at each access would say less, many
        // times.
        if (store_->Unreadable() || store_->Unparsed() || store_->Unwritable()) {
            open_ = true;
            return true;
        }
        open_ = false;
        framework::MessageBoxId(IDS_REGISTRY_OPEN_FAILED, framework::MB_OK | framework::MB_ICONSTOP);
        return false;
    }
}

bool CVmRegOptions::ReadDWord(const char* name, std::uint32_t& value) const {
    if (!open_) return false;
    try {
        // Only a DWORD fits the four bytes the value is read into.
        const auto v = store_->ReadDWord(keyPath_, name);
        if (!v) return false;
        value = *v;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CVmRegOptions::WriteDWord(const char* name, std::uint32_t value) {
    if (!open_) return false;
    try {
        store_->WriteDWord(keyPath_, name, value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

std::uint32_t ReadCompanyValue(const char* name, std::uint32_t fallback) {
    CVmRegOptions options(kCompanyKey);
    std::uint32_t value = fallback;
    if (!options.Open() || !options.ReadDWord(name, value)) return fallback;
    return value;
}

void WriteCompanyValue(const char* name, std::uint32_t value) {
    CVmRegOptions options(kCompanyKey);
    if (options.Open()) options.WriteDWord(name, value);
}

}  // namespace

std::uint32_t ReadLanguageSetting() { return ReadCompanyValue("Language", kDefaultLanguage); }
void WriteLanguageSetting(std::uint32_t value) { WriteCompanyValue("Language", value); }
std::uint32_t ReadAutoCheckLastVer() { return ReadCompanyValue("AutoCheckLastVer", kDefaultAutoCheckLastVer); }
void WriteAutoCheckLastVer(std::uint32_t value) { WriteCompanyValue("AutoCheckLastVer", value); }
