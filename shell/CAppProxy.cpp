#include "shell/CAppProxy.h"

#include "platform/automation/CreateObject.h"
#include "platform/automation/VfxOle.h"
#include "platform/framework/Services.h"
#include "shell/AutomationHost.h"
#include "shell/CTRELVAApp.h"

CAppProxy::CAppProxy(CTRELVAApp* app) : app_(app)
{
    VfxOleLockApp();
    BuildTable();
}

CAppProxy::~CAppProxy() { VfxOleUnlockApp(); }

bool CAppProxy::RegisterActive(automation::EventLoop& loop)
{
    if (cookie_) return true;
    automation::DispatchRef self(this);
    cookie_ = automation::RegisterActiveObject(self, shell::kProgId, loop);
    return cookie_ != 0;
}

bool CAppProxy::RevokeActive()
{
    if (!cookie_) return true;
    const std::uint32_t cookie = cookie_;
    cookie_ = 0;
    if (automation::RevokeActiveObject(cookie)) return true;
    framework::MessageBox(QStringLiteral("Failed to RevokeActiveObejct()"));
    return false;
}

void CAppProxy::BuildTable() {}
