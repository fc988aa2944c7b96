#pragma once
// The base of the clients of the companion products' automation servers: a
// server's application object and its open project file, each a CDispatch
// (empty when not held). Destroying a wrapper only releases its objects; it
// never ends the server process.

#include <string>

#include "engine/clients/CDispatch.h"

class CVmCOMWrapper {
public:
    CVmCOMWrapper() = default;
    virtual ~CVmCOMWrapper();
    CVmCOMWrapper(const CVmCOMWrapper&) = delete;
    CVmCOMWrapper& operator=(const CVmCOMWrapper&) = delete;

    virtual bool Connect() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() = 0;
    virtual bool OpenProjectFile(const std::string& path);
    virtual bool Save();
    // The server's project-file object; the caller owns the reference.
    virtual automation::IDispatch* GetProjectFileDispatch();
    virtual std::string GetFilePathName();
    virtual void Terminate();
    virtual void CloseProjectFile();
    virtual void ReleaseAll();

    // Copies of the held objects; "VM_COM:Application not available" (code 1)
    // / "VM_COM:Project not available" (code 2) when none is held.
    CDispatch GetApplication() const;
    CDispatch GetProject() const;

    bool HasApplication() const { return !m_application.IsNull(); }
    bool HasProject() const { return !m_project.IsNull(); }

protected:
    // One attempt to create the server's application object; on success the
    // project file it has open (if any) is held too.
    bool ConnectTo(const char* progId);
    // "Save" on the project; false without sending when none is held.
    bool SaveProject();
    // "ProjectFile" of the application; null without sending when not connected.
    automation::IDispatch* ReadProjectFile();
    // "OpenProjectFile"(path), then "ProjectFile" again as the held project.
    bool OpenOnServer(const std::string& path);
    // "FilePathName" of the project.
    std::string ReadFilePathName();
    // "CloseProjectFile" on the application when connected, then the
    // project is released.
    void SendCloseProjectFile();
    // Ends the server process: the id given or, for 0, the server's
    // "GetProcessID"; only a process this program started for the connection
    // is ended, after `askMember` ("CloseWindows" or "Quit") has been sent.
    // Then CloseProjectFile and the application is released.
    void EndServerProcess(long processId, const char* askMember);

    CDispatch m_application;
    CDispatch m_project;
};
