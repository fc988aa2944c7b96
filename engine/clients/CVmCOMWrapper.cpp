#include "engine/clients/CVmCOMWrapper.h"

#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"

CVmCOMWrapper::~CVmCOMWrapper() {
    m_project.ReleaseDispatch();
    m_application.ReleaseDispatch();
}

bool CVmCOMWrapper::OpenProjectFile(const std::string&) { return false; }
bool CVmCOMWrapper::Save() { return false; }
automation::IDispatch* CVmCOMWrapper::GetProjectFileDispatch() { return nullptr; }
std::string CVmCOMWrapper::GetFilePathName() { return {}; }

void CVmCOMWrapper::Terminate() {
    CloseProjectFile();
    if (!m_application.IsNull()) m_application.ReleaseDispatch();
}

void CVmCOMWrapper::CloseProjectFile() {
    if (!m_project.IsNull()) m_project.ReleaseDispatch();
}

void CVmCOMWrapper::ReleaseAll() {
    m_project.ReleaseDispatch();
    m_application.ReleaseDispatch();
}

CDispatch CVmCOMWrapper::GetApplication() const {
    if (m_application.IsNull()) throw automation::DispatchException(1, "VM_COM:Application not available");
    return m_application;
}

CDispatch CVmCOMWrapper::GetProject() const {
    if (m_project.IsNull()) throw automation::DispatchException(2, "VM_COM:Project not available");
    return m_project;
}

bool CVmCOMWrapper::ConnectTo(const char* progId) {
    if (!m_application.IsNull()) return true;
    try {
        automation::DispatchRef app = automation::CreateObject(progId);
        m_application.AttachDispatch(app.Detach(), true);
    } catch (const automation::OleException&) {
        return false;
    }
    if (automation::IDispatch* project = GetApplication().GetDispatchProperty("ProjectFile"))
        m_project.AttachDispatch(project, true);
    return true;
}

bool CVmCOMWrapper::SaveProject() {
    if (m_project.IsNull()) return false;
    return GetProject().CallBoolMethod("Save");
}

automation::IDispatch* CVmCOMWrapper::ReadProjectFile() {
    if (m_application.IsNull()) return nullptr;
    return GetApplication().GetDispatchProperty("ProjectFile");
}

bool CVmCOMWrapper::OpenOnServer(const std::string& path) {
    CDispatch app = GetApplication();
    CDispParams params(1);
    params.SetStringArg(0, path);
    if (!app.CallBoolMethod("OpenProjectFile", &params)) return false;
    m_project.AttachDispatch(app.GetDispatchProperty("ProjectFile"), true);
    return !m_project.IsNull();
}

std::string CVmCOMWrapper::ReadFilePathName() { return GetProject().GetStringProperty("FilePathName"); }

void CVmCOMWrapper::SendCloseProjectFile() {
    if (!m_application.IsNull()) m_application.InvokeMethod("CloseProjectFile");
    m_project.ReleaseDispatch();
}

void CVmCOMWrapper::EndServerProcess(long processId, const char* askMember) {
    if (!m_application.IsNull()) {
        CDispatch app = m_application;
        const long pid = processId != 0 ? processId : app.CallLongMethod("GetProcessID");
        // The process counts as "opened" only when it is the server this
        // program started for this connection: no other pid is ever signalled.
        if (automation::IsSpawnedServer(app.GetIDispatch(), static_cast<int>(pid))) {
            app.InvokeMethod(askMember);
            automation::TerminateServerProcess(app.GetIDispatch(), static_cast<int>(pid));
        }
    }
    CloseProjectFile();
    m_application.ReleaseDispatch();
}
