#pragma once
// Reader of an element of the SEA modeller's tree (a model, a trim database,
// a user-defined element, ...): its children, id and name, and the copying of
// an element into another model. Members: docs/automation-readers.md.

#include <string>

#include "engine/clients/CVmCOMObject.h"

class CVmCOM_MElement : public CVmCOMObject {
public:
    // "ChildCount"
    long GetChildCount();
    // "Child"(index) into `holder`; false for no object or no holder.
    bool GetChild(long index, CVmCOM_MElement* holder);
    // "ID": the element's type id (the member the system reads when it strips a model).
    long GetElementID();
    // "Name"
    std::string GetName();
    // "Duplicate": a copy of the element belonging to no model yet, into `holder`.
    bool Duplicate(CVmCOM_MElement* holder);
    // "AddChild"(element): appends the element (a duplicate) to this one.
    bool AddChild(CVmCOM_MElement& child);
};
