#include "engine/clients/CORVWrapper.h"

bool CORVWrapper::Connect() { return ConnectTo(kProgId); }

void CORVWrapper::SetVisible(bool visible) {
    CDispParams params(1);
    params.SetBoolArg(0, visible);
    GetApplication().InvokeMethod("SetVisible", &params);
}

// The server's member is spelled so.
bool CORVWrapper::IsVisible() { return GetApplication().GetBoolProperty("IsVisisble"); }
bool CORVWrapper::OpenProjectFile(const std::string& path) { return OpenOnServer(path); }
bool CORVWrapper::Save() { return SaveProject(); }
automation::IDispatch* CORVWrapper::GetProjectFileDispatch() { return ReadProjectFile(); }
std::string CORVWrapper::GetFilePathName() { return ReadFilePathName(); }
// CloseProjectFile stays the base's: the project is only released.
void CORVWrapper::Terminate() { EndServerProcess(0, "Quit"); }
std::string CORVWrapper::GetVersion() { return GetApplication().GetStringProperty("Version"); }
long CORVWrapper::GetProcessId() { return GetApplication().CallLongMethod("GetProcessID"); }
