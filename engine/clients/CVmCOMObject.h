#pragma once
// The base of every holder of a server object: one held object, reached
// through GetDispatch, which raises "VM_COM:Null Dispatch" (code 2) when
// nothing is attached, so a member sent to an empty holder raises it.

#include "engine/clients/CDispatch.h"

class CVmCOMObject {
public:
    CVmCOMObject() = default;
    virtual ~CVmCOMObject();

    CDispatch GetDispatch() const;
    // Attaches the object (one more reference), releasing the previous one.
    void SetDispatch(CDispatch dispatch);
    bool IsAttached() const { return !m_dispatch.IsNull(); }

    // Attaches an object a member returned (its reference passes to the
    // holder); false, and nothing attached, for no object or no holder.
    static bool AttachResult(automation::IDispatch* returned, CVmCOMObject* holder);

protected:
    // Attaches the object the held object's property `name` returns; false,
    // without asking the server, when there is no holder.
    bool AttachProperty(const char* name, CVmCOMObject* holder, automation::DispParams* params = nullptr);

    CDispatch m_dispatch;
};
