#include "engine/clients/CHBXPPWrapper.h"

bool CHBXPPWrapper::Connect() { return ConnectTo(kProgId); }

void CHBXPPWrapper::SetVisible(bool visible) {
    CDispParams params(1);
    params.SetBoolArg(0, visible);
    GetApplication().InvokeMethod("SetVisible", &params);
}

bool CHBXPPWrapper::IsVisible() { return GetApplication().GetBoolProperty("IsVisible"); }
bool CHBXPPWrapper::OpenProjectFile(const std::string& path) { return OpenOnServer(path); }
bool CHBXPPWrapper::Save() { return SaveProject(); }
automation::IDispatch* CHBXPPWrapper::GetProjectFileDispatch() { return ReadProjectFile(); }
std::string CHBXPPWrapper::GetFilePathName() { return ReadFilePathName(); }
void CHBXPPWrapper::Terminate() { EndServerProcess(0, "CloseWindows"); }
void CHBXPPWrapper::CloseProjectFile() { SendCloseProjectFile(); }
void CHBXPPWrapper::CloseWindows() { GetApplication().InvokeMethod("CloseWindows"); }
std::string CHBXPPWrapper::GetVersion() { return GetApplication().GetStringProperty("Version"); }
long CHBXPPWrapper::GetProcessID() { return GetApplication().CallLongMethod("GetProcessID"); }
