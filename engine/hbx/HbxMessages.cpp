#include "engine/hbx/HbxMessages.h"

#include "model/ModelContext.h"

namespace hbx {

void ShowError(const std::string& text) { model::Context().Services().ShowMessage(text); }

std::string FormatMessageId(int id, const std::string& argument)
{
    std::string text = model::Context().Services().LanguageString(id);
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    else
        text += text.empty() ? argument : "\n" + argument;
    return text;
}

}  // namespace hbx
