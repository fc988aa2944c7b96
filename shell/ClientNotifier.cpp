/*
 * Holds one process-wide notifier whose Notify posts a code and this program's pid to the client
 * window set earlier.
 */
#include "shell/ClientNotifier.h"

#include "platform/automation/ClientWindow.h"

#include <unistd.h>

#include <cstdint>

namespace shell {

ClientNotifier& ClientNotifier::Instance()
{
    static ClientNotifier notifier;
    return notifier;
}

int ClientNotifier::Notify(int code)
{
    // A window number of zero means none was set, so nothing is posted.
    if (window_ == 0) return 0;
    const auto window = static_cast<std::uint32_t>(window_);
    return automation::PostClientMessage(window, code, static_cast<std::int32_t>(::getpid())) ? 1 : 0;
}

}  // namespace shell
