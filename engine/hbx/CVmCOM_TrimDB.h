#pragma once
// Holders of a model's trim database, its trims and their slit leaks on the
// SEA modeller.

#include <string>

#include "engine/clients/CVmCOMObject.h"
#include "engine/clients/CVmCOM_MElement.h"

class CVmSubsystemTable;

class CVmCOM_Leak : public CVmCOMObject {
public:
    long GetType();                // "Type"
    std::string GetName();         // "Name"
    double GetLength();            // "Length"
    double GetDepth();             // "Depth"
    double GetWidth();             // "Width": one width for all bands
    double GetFlowResistance();    // "FlowResistance"
    bool IsWidthFreqFunc();        // "IsWidthFreqFunc": the width is given per band
    double GetWidthAt(long band);  // "GetWidth"(band)
};

class CVmCOM_Trims : public CVmCOM_MElement {
public:
    long GetLeakCount();                          // "LeakCount"
    bool GetLeak(long index, CVmCOM_Leak* leak);  // "Leak"(index)
};

class CVmCOM_TrimDB : public CVmCOM_MElement {
public:
    bool GetTrims(const std::string& trimName, CVmCOM_Trims* trims);  // "Trims"(name)
    long GetPartsGroupCount();                                        // "PartsGroupCount"
    std::string GetPartsGroupNo(long group);                          // "PartsGroupNo"(i)
    std::string GetPartsGroupName(long group);                        // "PartsGroupName"(i)
    // The group's plate / front cavity names ("Count", "Item"(i)) into the
    // table; 0 and the table untouched when the server gives no collection.
    long GetPartsGroupPlateList(long group, CVmSubsystemTable& table);
    long GetPartsGroupFrontCavityList(long group, CVmSubsystemTable& table);
};

namespace hbx {
// Reads a collection ("Count", then "Item"(0..Count-1)) into the table; 0 and
// the table untouched for a null collection. Takes over the reference.
long ReadNameCollection(automation::IDispatch* collection, CVmSubsystemTable& table);
}  // namespace hbx
