#include "platform/automation/VfxOle.h"

#include <mutex>

#include "platform/automation/OleException.h"

namespace {

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}
std::function<std::string(int, int)>& Formatter() {
    static std::function<std::string(int, int)> f;
    return f;
}
std::function<void()>& UnlockedHandler() {
    static std::function<void()> h;
    return h;
}
long g_locks = 0;

}  // namespace

void VfxThrowOleDispatchException(std::uint16_t code, int messageId, int argument) {
    std::function<std::string(int, int)> format;
    {
        std::lock_guard lock(Mutex());
        format = Formatter();
    }
    std::string text = format ? format(messageId, argument)
                              : "Error " + std::to_string(messageId) + " (argument " + std::to_string(argument) + ")";
    throw automation::DispatchException(code, std::move(text));
}

void SetDispatchMessageFormatter(std::function<std::string(int, int)> formatter) {
    std::lock_guard lock(Mutex());
    Formatter() = std::move(formatter);
}

void VfxOleLockApp() {
    std::lock_guard lock(Mutex());
    ++g_locks;
}

void VfxOleUnlockApp() {
    std::function<void()> handler;
    {
        std::lock_guard lock(Mutex());
        if (g_locks == 0) return;  // unbalanced: ignore rather than go negative
        if (--g_locks == 0) handler = UnlockedHandler();
    }
    if (handler) handler();
}

long VfxOleLockCount() {
    std::lock_guard lock(Mutex());
    return g_locks;
}

void SetAppUnlockedHandler(std::function<void()> handler) {
    std::lock_guard lock(Mutex());
    UnlockedHandler() = std::move(handler);
}
