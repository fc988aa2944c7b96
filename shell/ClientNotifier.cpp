#include "shell/ClientNotifier.h"

namespace shell {

ClientNotifier& ClientNotifier::Instance()
{
    static ClientNotifier notifier;
    return notifier;
}

int ClientNotifier::Notify(int code)
{
    (void)code;
    return 0;
}

}  // namespace shell
