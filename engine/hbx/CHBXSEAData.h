#pragma once
// Holders of a model's SEA data on the SEA modeller (common part, ASEA and
// HSEA), of the HSEA model's global CLF data, of a solve's result and of the
// power contributions around one cavity.

#include <string>
#include <vector>

#include "engine/clients/CVmCOM_Data.h"
#include "engine/clients/CVmCOM_FuncElement.h"

class CVmFunc;
class CVmVecFunc;
class CVmCOM_TrimDB;

class CHBXGClfData : public CVmCOM_MElement {
public:
    // "GetClfData"(from, to[, third]) into the holder; the third name is
    // sent only when given.
    bool GetClfData(const std::string& from, const std::string& to, CVmCOM_ClfFunc* clf,
                    const std::string* third = nullptr);
};

class CHBXSEAData : public CVmCOM_Data {
public:
    // "GetTDlfArray" / "GetIDlfArray"(name): a one-dimensional array of
    // doubles appended to the emptied `out`; anything else gives false and
    // leaves `out` as it was.
    bool GetTDlfArray(const std::string& name, std::vector<double>& out);
    bool GetIDlfArray(const std::string& name, std::vector<double>& out);
    bool GetEtaMatrixData(CVmCOM_MatFunc* matrix);             // "EtaMatrixData"
    bool GetModalDensityData(CVmCOM_VecFunc* modalDensity);    // "ModalDensityData"
    void Clear1WModalEnergyData();                             // "Clear1WModalEnergyData"

private:
    bool ReadDoubleArray(const char* member, const std::string& name, std::vector<double>& out);
};

class CHBXASEAData : public CHBXSEAData {
public:
    bool GetCavityIDlfData(const std::string& cavity, CVmCOMObject* holder);  // "CavityIDlfData"(name)
    bool GetTrimDatabase(CVmCOM_TrimDB* trimDB);                             // "TrimDatabase"
};

class CHBXHSEAData : public CHBXSEAData {
public:
    bool GetGlobalClfData(CHBXGClfData* clfData);  // "GlobalClfData"
};

class CHBXCavityPowerContribution : public CVmCOM_FuncElement {
public:
    long GetShellCount();                                 // "ShellCount"
    std::string GetShell(long shell);                     // "Shell"(i)
    double GetValue(long band, long shell, short flag);   // "Value"(band, shell, flag)
};

class CHBXResultData : public CVmCOM_Data {
public:
    // "InputPower" read into the vector function.
    bool GetInputPower(CVmVecFunc* function);
    // "CalcSPL"(name) read into the function of frequency.
    bool CalcSPL(const std::string& subsystem, CVmFunc* function);
    // "CalcCavityPowerContribution"(cavity) into the holder.
    bool CalcCavityPowerContribution(const std::string& cavity, CHBXCavityPowerContribution* holder);
};
