#include "engine/clients/ClientServices.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<ClientServices*> g_installed{nullptr};
}  // namespace

void ClientServices::Sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

ClientServices& GetClientServices() {
    static ClientServices defaults;
    ClientServices* s = g_installed.load();
    return s ? *s : defaults;
}

void SetClientServices(ClientServices* services) { g_installed = services; }
