#include "engine/clients/CVmCOM_MElement.h"

long CVmCOM_MElement::GetChildCount() { return GetDispatch().GetLongProperty("ChildCount"); }

bool CVmCOM_MElement::GetChild(long index, CVmCOM_MElement* holder) {
    if (!holder) return false;
    CDispParams params(1);
    params.SetLongArg(0, static_cast<std::int32_t>(index));
    return AttachResult(GetDispatch().GetDispatchProperty("Child", &params), holder);
}

long CVmCOM_MElement::GetElementID() { return GetDispatch().GetLongProperty("ID"); }

std::string CVmCOM_MElement::GetName() { return GetDispatch().GetStringProperty("Name"); }

bool CVmCOM_MElement::Duplicate(CVmCOM_MElement* holder) {
    if (!holder) return false;
    return AttachResult(GetDispatch().CallDispatchMethod("Duplicate"), holder);
}

bool CVmCOM_MElement::AddChild(CVmCOM_MElement& child) {
    CDispParams params(1);
    params.SetArg(0, automation::Variant::Dispatch(automation::DispatchRef(child.GetDispatch().GetIDispatch())));
    return GetDispatch().CallBoolMethod("AddChild", &params);
}
