#pragma once
// The application's automation object, "TRELVA.Application".

#include "platform/automation/DispatchObject.h"

#include <cstdint>

class CTRELVAApp;

namespace automation {
class EventLoop;
}

class CAppProxy : public automation::DispatchObject {
public:
    explicit CAppProxy(CTRELVAApp* app);
    ~CAppProxy() override;

    // The weak running-object registration (the table does not keep the
    // program alive); false when another program holds it already.
    bool RegisterActive(automation::EventLoop& loop);
    bool RevokeActive();
    void ClearApplication() { app_ = nullptr; }

private:
    void BuildTable();
    CTRELVAApp* app_;
    std::uint32_t cookie_ = 0;
};
