#pragma once
// Holder of one model project of the SEA modeller's open project file. Here
// only what the server wrapper itself sends to a model; the model's other
// members come with the HBX object holders.

#include <string>

#include "engine/clients/CVmCOM_MElement.h"

class CHBXModelProject : public CVmCOM_MElement {
public:
    // "ApplyUserDefinedData"(element name, flag) → BOOL
    bool ApplyUserDefinedData(const std::string& elementName, long flag);
};
