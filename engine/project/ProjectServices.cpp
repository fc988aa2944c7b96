#include "engine/project/ProjectServices.h"

#include <atomic>

namespace project {

namespace {
ProjectServices g_defaults;
std::atomic<ProjectServices*> g_services{nullptr};
std::atomic<CalcHooks*> g_hooks{nullptr};
}  // namespace

void SetProjectServices(ProjectServices* services) { g_services.store(services); }

ProjectServices& GetProjectServices() {
  ProjectServices* services = g_services.load();
  return services ? *services : g_defaults;
}

void SetCalcHooks(CalcHooks* hooks) { g_hooks.store(hooks); }

CalcHooks* GetCalcHooks() { return g_hooks.load(); }

}  // namespace project
