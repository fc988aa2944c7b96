#pragma once
// Reader of a model's SEA data on the SEA modeller (ASEA or HSEA data): its
// band definition, band frequencies, subsystem table and the connection type
// of two subsystems. Members: docs/automation-readers.md.

#include <string>
#include <vector>

#include "engine/clients/CVmCOM_MElement.h"

class CVmSubsystemTable;

class CVmCOM_Data : public CVmCOM_MElement {
public:
    // "DomainType", "FirstFrequency", "LastFrequency".
    bool GetFreqInfo(int& domainType, double& firstFrequency, double& lastFrequency);
    // "FrequencyCount"
    long GetFreqCount();
    // "Frequencies": the band centre frequencies; false unless a
    // one-dimensional array of doubles came back.
    bool GetFrequencies(std::vector<double>& out);
    // "SubsystemCount", then "Subsystem"(i) for each: the table is replaced.
    bool GetSubsystemTable(CVmSubsystemTable& table);
    // "GetConnectionType"(name i, name j, band): 0 when not connected.
    long GetConnectionType(const std::string& from, const std::string& to, long band);
};
