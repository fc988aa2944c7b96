#include "engine/clients/CVmCOMObject.h"

#include "platform/automation/OleException.h"

CVmCOMObject::~CVmCOMObject() = default;

CDispatch CVmCOMObject::GetDispatch() const {
    if (m_dispatch.IsNull()) throw automation::DispatchException(2, "VM_COM:Null Dispatch");
    return m_dispatch;
}

void CVmCOMObject::SetDispatch(CDispatch dispatch) { m_dispatch = dispatch; }

bool CVmCOMObject::AttachProperty(const char* name, CVmCOMObject* holder, automation::DispParams* params) {
    if (!holder) return false;
    return AttachResult(GetDispatch().GetDispatchProperty(name, params), holder);
}

bool CVmCOMObject::AttachResult(automation::IDispatch* returned, CVmCOMObject* holder) {
    CDispatch object(returned, true);  // owns the returned reference either way
    if (!holder || object.IsNull()) return false;
    holder->SetDispatch(object);
    return true;
}
