#pragma once
// The application object of a companion product's automation server
// ("HBXPP2.Application" or "ORV2.Application"). The system only starts these
// servers to read their version, so they hold no documents of their own:
// an opened project file is remembered by its path.

#include <string>

#include "platform/automation/DispatchObject.h"

namespace companions {

inline constexpr const char* kHbxppProgId = "HBXPP2.Application";
inline constexpr const char* kOrvProgId = "ORV2.Application";

// The version each server reports unless told otherwise: the oldest build
// the system accepts.
std::string DefaultVersion(const std::string& progId);

class CompanionApplication : public automation::DispatchObject {
public:
    CompanionApplication(std::string progId, std::string version);

    bool Visible() const { return visible_; }

private:
    std::string progId_;
    std::string version_;
    bool visible_ = false;
    automation::DispatchRef project_;
};

// Writes the class registrations of both companion servers into `dir`,
// each running `executable` with its program id and version.
void WriteCompanionRegistrations(const std::string& dir, const std::string& executable,
                                 const std::string& hbxppVersion, const std::string& orvVersion);

}  // namespace companions
