#pragma once
// Client of "HBXPP2.Application", started only to read its version: its
// Terminate ends the server process after "CloseWindows".

#include <string>

#include "engine/clients/CVmCOMWrapper.h"

class CHBXPPWrapper : public CVmCOMWrapper {
public:
    static constexpr const char* kProgId = "HBXPP2.Application";

    bool Connect() override;
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    bool OpenProjectFile(const std::string& path) override;
    bool Save() override;
    automation::IDispatch* GetProjectFileDispatch() override;
    std::string GetFilePathName() override;
    void Terminate() override;
    void CloseProjectFile() override;
    virtual void CloseWindows();

    std::string GetVersion();
    long GetProcessID();
};
