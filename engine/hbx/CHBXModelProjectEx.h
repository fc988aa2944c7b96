#pragma once
// The members of a model project of the SEA modeller that the HBX manager and
// the project configuration send, on top of the holder the server wrapper
// attaches models to (engine/clients' CHBXModelProject).

#include <string>
#include <vector>

#include "engine/clients/CHBXModelProject.h"

class CHBXASEAData;
class CHBXHSEAData;
class CHBXResultData;
class CVmCOM_TrimDB;
class CVmCOM_VecFunc;
class CVmCavity2Func;
class CVmStringList;
class CVmSubsystemTable;

class CHBXModelProjectEx : public CHBXModelProject {
public:
    bool GetASEAData(CHBXASEAData* data);        // "ASEAData"
    bool GetHSEAData(CHBXHSEAData* data);        // "HSEAData"
    bool GetTrimDatabase(CVmCOM_TrimDB* trimDB); // "TrimDatabase"
    // "Subsystems" (a collection), filtered by "GetSubsystemType" unless the
    // filter is 0. No collection: "HBX_COM:GetSubsystemList" /
    // "HBX_COM:GetSubsystemTable" (code 2).
    long GetSubsystemList(long typeFilter, CVmStringList& list);
    long GetSubsystemTable(long typeFilter, CVmSubsystemTable* table);
    long GetSubsystemType(const std::string& name);             // "GetSubsystemType"
    double GetPlateMass(const std::string& plate);              // "GetPlateMass"
    double GetPlateArea(const std::string& plate);              // "GetPlateArea"
    double GetCavityVolume(const std::string& cavity);          // "GetCavityVolume"
    double GetCavitySurfaceArea(const std::string& cavity);     // "GetCavitySurfaceArea"
    // "Solve"(input power, 0, TRUE, FALSE, first) and "GetResultData"(input
    // power, 0): the result into the holder.
    bool Solve(const std::string& inputPower, long mode, bool a, bool b, bool c, CHBXResultData* result);
    bool GetResultData(const std::string& inputPower, long mode, CHBXResultData* result);
    // "GetMassLawCLFData" / "GetLeakCLFData"(A, B, mode) read into the
    // function, whose two cavities become A and B.
    bool GetMassLawCLFData(const std::string& cavityA, const std::string& cavityB, long mode,
                           CVmCavity2Func& function);
    bool GetLeakCLFData(const std::string& cavityA, const std::string& cavityB, long mode, CVmCavity2Func& function);
    bool GetCavityACData(const std::string& cavity, short mode, CVmCOM_VecFunc* data);
    bool GetCavityILData(const std::string& cavity, short mode, CVmCOM_VecFunc* data);
    bool GetCavityTLData(const std::string& cavity, short a, short b, CVmCOM_VecFunc* data);
    // "ID" of "Child"(i) (0 for no child), and "Remove"(i, TRUE).
    long GetChildId(long index);
    bool RemoveChild(long index);

private:
    std::vector<std::string> ReadSubsystems(long typeFilter, const char* error);
    bool ReadCavity2(const char* member, const std::string& cavityA, const std::string& cavityB, long mode,
                     CVmCavity2Func& function);
    // member(cavity, mode): a function of the cavity into the holder.
    bool ReadCavityData(const char* member, const std::string& cavity, short mode, CVmCOM_VecFunc* data);
};
