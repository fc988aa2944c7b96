#pragma once
// Client of the SEA modeller "HBX.Application": connection, visibility, the
// project file, its model projects, exports, input powers, user-defined
// elements and the end of the server process.

#include <string>

#include "engine/clients/CVmCOMWrapper.h"

class CHBXModelProject;

class CHBXWrapper : public CVmCOMWrapper {
public:
    static constexpr const char* kProgId = "HBX.Application";
    // The pause after a server that could not be started.
    static constexpr int kConnectRetryPauseMs = 5000;

    bool Connect() override;
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    bool OpenProjectFile(const std::string& path) override;
    bool Save() override;
    automation::IDispatch* GetProjectFileDispatch() override;
    std::string GetFilePathName() override;
    void CloseProjectFile() override;
    virtual void CloseWindows();

    std::string GetVersion();
    bool SaveAs(const std::string& path);
    long GetModelProjectCount();
    // The model object (caller owns it); "HBX_COM:GetModelProject" (code 2)
    // when the server gives none.
    CDispatch GetModelProject(long index);
    std::string GetModelProjectName(long index);
    // Attaches model `index` to the holder; a dispatch exception on the way
    // is shown in a message box and gives false.
    bool GetModelProjectObject(long index, CHBXModelProject* holder);
    bool RemoveModelProject(long index);
    bool CopyModelProject(long sourceIndex, const std::string& newName, bool apply, bool copyUserDefined);
    std::string ImportInputPowerFile(const std::string& path, long kind, int flag);
    std::string GetDefaultTargetSubsystem(long kind);
    bool ExportASEAModel(long index, const std::string& path);
    bool ExportHSEAModel(long index, const std::string& path);
    bool IsInputSubsystem(const std::string& name);
    long GetModelFileType(long index);
    // Ends the server process (0: the server's own process id).
    void TerminateServer(long processId);
    bool CopyUserDefinedElements(long sourceIndex, long targetIndex);
    bool ApplyUserDefinedElements(long index, long flag);

    // Element ids of the user-defined elements of a model.
    static constexpr long kUserDefinedElementIdA = 58;
    static constexpr long kUserDefinedElementIdB = 59;
};
