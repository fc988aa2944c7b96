/*
 * Gives the calculation engine its default machine services and one process-wide model-servers
 * factory. Each setting read opens a fresh registry store on the settings key and turns any thrown
 * std::exception into an empty result. The installed services sit behind an atomic pointer and
 * fall back to a function-local default instance, so a caller always gets an object. The factory
 * is kept in its own function-local static, which SetDefaultModelServers replaces and
 * MakeDefaultModelServers calls.
 */
#include "engine/calc/CalcServices.h"

#include <atomic>
#include <thread>

#include "model/ModelContext.h"
#include "platform/registry/Store.h"

namespace calc {
namespace {

constexpr const char* kSettingsKey = "Software\\Velmora\\TRELVA2\\Settings";

// A function-local static, so the pointer is initialised before its first use from any translation
// unit.
std::atomic<CalcServices*>& Installed() {
    static std::atomic<CalcServices*> installed{nullptr};
    return installed;
}

}  // namespace

// A missing value, or a store that throws while opening or reading, gives nullopt rather than an
// exception.
std::optional<std::uint32_t> CalcServices::ReadSettingDword(const std::string& name) {
    try {
        registry::Store store;
        return store.ReadDWord(kSettingsKey, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> CalcServices::ReadSettingString(const std::string& name) {
    try {
        registry::Store store;
        return store.ReadString(kSettingsKey, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void CalcServices::Sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

void CalcServices::ShowMessage(const std::string& text) { model::Context().Services().ShowMessage(text); }

std::string CalcServices::LanguageString(int id) { return model::Context().Services().LanguageString(id); }

// The pointer is read once per call, so swapping services while a caller holds the reference does
// not retarget it.
CalcServices& GetCalcServices() {
    static CalcServices defaults;
    CalcServices* services = Installed().load();
    return services ? *services : defaults;
}

void SetCalcServices(CalcServices* services) { Installed().store(services); }

}  // namespace calc

#include "engine/calc/ModelServers.h"

namespace calc {
namespace {

ModelServersFactory& DefaultServers()
{
    static ModelServersFactory factory;
    return factory;
}

}  // namespace

void SetDefaultModelServers(ModelServersFactory factory) { DefaultServers() = std::move(factory); }

// Empty until a factory is set; calling an empty std::function would throw, so this returns null
// instead.
std::unique_ptr<ModelServers> MakeDefaultModelServers()
{
    return DefaultServers() ? DefaultServers()() : nullptr;
}

}  // namespace calc
