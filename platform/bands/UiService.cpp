#include "platform/bands/UiService.h"

#include <atomic>
#include <cstdio>

namespace bands {
namespace {

// Without a GUI the warning still reaches a person: on standard error.
class StderrUiService : public UiService {
public:
    int WarningBox(const std::string& text, unsigned, const std::string& caption) override
    {
        if (caption.empty())
            std::fprintf(stderr, "Warning: %s\n", text.c_str());
        else
            std::fprintf(stderr, "Warning: %s: %s\n", caption.c_str(), text.c_str());
        return 1;
    }
};

StderrUiService g_default;
std::atomic<UiService*> g_service{nullptr};

}  // namespace

UiService& GetUiService()
{
    UiService* s = g_service.load();
    return s ? *s : g_default;
}

void SetUiService(UiService* service) { g_service.store(service); }

}  // namespace bands
