#pragma once
// The band library's one way to the user: a warning box. The GUI installs an
// implementation at start; the default writes to standard error.

#include <string>

namespace bands {

class UiService {
public:
    virtual ~UiService() = default;
    // Shows a warning; returns the button pressed (1 = OK).
    virtual int WarningBox(const std::string& text, unsigned flags, const std::string& caption) = 0;
};

// The installed service (never null: the stderr default when none is set).
UiService& GetUiService();
// Installs a service (not owned); null restores the default.
void SetUiService(UiService* service);

}  // namespace bands
