#pragma once
// Client of "ORV2.Application", started only to read its version: its
// Terminate ends the server process after "Quit".

#include <string>

#include "engine/clients/CVmCOMWrapper.h"

class CORVWrapper : public CVmCOMWrapper {
public:
    static constexpr const char* kProgId = "ORV2.Application";

    bool Connect() override;
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    bool OpenProjectFile(const std::string& path) override;
    bool Save() override;
    automation::IDispatch* GetProjectFileDispatch() override;
    std::string GetFilePathName() override;
    void Terminate() override;

    std::string GetVersion();
    long GetProcessId();
};
