#include "engine/clients/CHBXWrapper.h"

#include <chrono>

#include "engine/clients/CHBXModelProject.h"
#include "engine/clients/ClientServices.h"
#include "platform/automation/OleException.h"

namespace {

bool IsUserDefined(long elementId) {
    return elementId == CHBXWrapper::kUserDefinedElementIdA || elementId == CHBXWrapper::kUserDefinedElementIdB;
}

CDispParams OneLong(long value) {
    CDispParams params(1);
    params.SetLongArg(0, static_cast<std::int32_t>(value));
    return params;
}

}  // namespace

bool CHBXWrapper::Connect() {
    if (ConnectTo(kProgId)) return true;
    GetClientServices().Sleep(std::chrono::milliseconds(kConnectRetryPauseMs));
    return false;
}

void CHBXWrapper::SetVisible(bool visible) {
    CDispParams params(1);
    params.SetBoolArg(0, visible);
    GetApplication().InvokeMethod("SetVisible", &params);
}

// The server's member is spelled so.
bool CHBXWrapper::IsVisible() { return GetApplication().GetBoolProperty("IsVisisble"); }

bool CHBXWrapper::OpenProjectFile(const std::string& path) { return OpenOnServer(path); }
bool CHBXWrapper::Save() { return SaveProject(); }
automation::IDispatch* CHBXWrapper::GetProjectFileDispatch() { return ReadProjectFile(); }
std::string CHBXWrapper::GetFilePathName() { return ReadFilePathName(); }
void CHBXWrapper::CloseProjectFile() { SendCloseProjectFile(); }
void CHBXWrapper::CloseWindows() { GetApplication().InvokeMethod("CloseWindows"); }

std::string CHBXWrapper::GetVersion() { return GetApplication().GetStringProperty("Version"); }

bool CHBXWrapper::SaveAs(const std::string& path) {
    if (m_project.IsNull()) return false;
    CDispParams params(1);
    params.SetStringArg(0, path);
    return GetProject().CallBoolMethod("SaveAs", &params);
}

long CHBXWrapper::GetModelProjectCount() { return GetProject().GetLongProperty("ModelProjectCount"); }

CDispatch CHBXWrapper::GetModelProject(long index) {
    CDispParams params = OneLong(index);
    CDispatch model(GetProject().CallDispatchMethod("ModelProject", &params), true);
    if (model.IsNull()) throw automation::DispatchException(2, "HBX_COM:GetModelProject");
    return model;
}

std::string CHBXWrapper::GetModelProjectName(long index) { return GetModelProject(index).GetStringProperty("Name"); }

bool CHBXWrapper::GetModelProjectObject(long index, CHBXModelProject* holder) {
    if (!holder) return false;
    try {
        holder->SetDispatch(GetModelProject(index));
        return true;
    } catch (const automation::DispatchException& e) {
        GetClientServices().ShowMessage(e.description);
        return false;
    }
}

bool CHBXWrapper::RemoveModelProject(long index) {
    // Model 0 is the base model and is never removed.
    if (index < 1 || index >= GetModelProjectCount()) return false;
    CDispParams params = OneLong(index);
    GetProject().InvokeMethod("RemoveModelProject", &params);
    return true;
}

bool CHBXWrapper::CopyModelProject(long sourceIndex, const std::string& newName, bool apply, bool copyUserDefined) {
    if (sourceIndex < 0 || sourceIndex >= GetModelProjectCount()) return false;
    CDispParams params(3);
    params.SetLongArg(0, static_cast<std::int32_t>(sourceIndex));
    params.SetStringArg(1, newName);
    params.SetBoolArg(2, apply);
    CDispatch copy(GetProject().CallDispatchMethod("CopyModelProject", &params), true);
    if (copy.IsNull()) return false;
    if (copyUserDefined) {
        // The copy is appended as the last model.
        const long copied = GetModelProjectCount() - 1;
        if (!CopyUserDefinedElements(sourceIndex, copied)) return false;
        if (apply && !ApplyUserDefinedElements(copied, 0)) return false;
    }
    return true;
}

std::string CHBXWrapper::ImportInputPowerFile(const std::string& path, long kind, int flag) {
    CDispParams params(3);
    params.SetStringArg(0, path);
    params.SetLongArg(1, static_cast<std::int32_t>(kind));
    params.SetBoolArg(2, flag == 1);
    return GetProject().CallStringMethod("ImportInputPowerFile", &params);
}

std::string CHBXWrapper::GetDefaultTargetSubsystem(long kind) {
    CDispParams params = OneLong(kind);
    return GetProject().CallStringMethod("GetDefaultTargetSubsystem", &params);
}

bool CHBXWrapper::ExportASEAModel(long index, const std::string& path) {
    CDispParams params(2);
    params.SetLongArg(0, static_cast<std::int32_t>(index));
    params.SetStringArg(1, path);
    return GetProject().CallBoolMethod("ExportASEAModel", &params);
}

bool CHBXWrapper::ExportHSEAModel(long index, const std::string& path) {
    CDispParams params(2);
    params.SetLongArg(0, static_cast<std::int32_t>(index));
    params.SetStringArg(1, path);
    return GetProject().CallBoolMethod("ExportHSEAModel", &params);
}

bool CHBXWrapper::IsInputSubsystem(const std::string& name) {
    CDispParams params(1);
    params.SetStringArg(0, name);
    return GetProject().CallBoolMethod("IsInputSubsystem", &params);
}

long CHBXWrapper::GetModelFileType(long index) {
    if (index < 0 || index >= GetModelProjectCount()) return -1;
    CDispParams params = OneLong(index);
    return GetProject().GetLongProperty("ModelFileType", &params);
}

void CHBXWrapper::TerminateServer(long processId) { EndServerProcess(processId, "CloseWindows"); }

bool CHBXWrapper::CopyUserDefinedElements(long sourceIndex, long targetIndex) {
    CHBXModelProject source, target;
    if (!GetModelProjectObject(sourceIndex, &source) || !GetModelProjectObject(targetIndex, &target)) return false;
    const long count = source.GetChildCount();
    for (long i = 0; i < count; ++i) {
        CVmCOM_MElement child;
        if (!source.GetChild(i, &child)) return false;
        if (!IsUserDefined(child.GetElementID())) continue;
        CVmCOM_MElement duplicate;
        if (!child.Duplicate(&duplicate) || !target.AddChild(duplicate)) return false;
    }
    return true;
}

bool CHBXWrapper::ApplyUserDefinedElements(long index, long flag) {
    CHBXModelProject model;
    if (!GetModelProjectObject(index, &model)) return false;
    const long count = model.GetChildCount();
    for (long i = 0; i < count; ++i) {
        CVmCOM_MElement child;
        if (!model.GetChild(i, &child)) return false;
        if (!IsUserDefined(child.GetElementID())) continue;
        if (!model.ApplyUserDefinedData(child.GetName(), flag)) return false;
    }
    return true;
}
