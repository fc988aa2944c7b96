/*
 * One function-local static map holds each template id's classes; SetWindowClasses overwrites an
 * entry and GetWindowClasses returns a copy.
 */
#include "shell/WindowClasses.h"

#include <map>

namespace shell {
namespace {

std::map<int, WindowClasses>& Registered()
{
    static std::map<int, WindowClasses> classes;
    return classes;
}

}  // namespace

void SetWindowClasses(int templateId, WindowClasses classes) { Registered()[templateId] = std::move(classes); }

WindowClasses GetWindowClasses(int templateId)
{
    auto it = Registered().find(templateId);
    return it != Registered().end() ? it->second : WindowClasses{};
}

}  // namespace shell
