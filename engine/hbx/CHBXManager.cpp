#include "engine/hbx/CHBXManager.h"

#include <new>
#include <cmath>
#include <filesystem>

#include "engine/clients/CopyDataFromIDispatch.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CHSEAModelData.h"
#include "engine/hbx/CVmCOM_TrimDB.h"
#include "engine/hbx/HbxMessages.h"
#include "engine/hbx/TempFiles.h"
#include "model/CHBXProject.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "model/Progress.h"
#include "model/ProjectTypes.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "platform/bands/CGfxUtil.h"
#include "platform/elements/CVmFunc.h"
#include "platform/elements/HseaText.h"
#include "platform/elements/LineReader.h"
#include "platform/model3d/CModelData.h"

using hbx::ShowError;

namespace {

// Element ids of the children a stripped model keeps: its SEA network and its
// HSEA data.
constexpr long kKeptChildIdNetwork = 1;
constexpr long kKeptChildIdHsea = 48;

// The file name part of a path ('/' or '\\').
std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PlateName(const TAG_SUBSYSTEM& plate) { return plate.name + "-F"; }
std::string CavityName(const TAG_SUBSYSTEM& cavity) { return cavity.name + "-"; }

// Reads a function object of the modeller into a vector function of the
// element library; false for no object or data that do not fit.
bool ReadVector(CVmCOM_VecFunc& data, CVmVecFunc& out) { return CopyDataFromIDispatch(out, data.GetDispatch()); }

// Closes the import-message window however the open ends.
struct ImportMessage {
    explicit ImportMessage(const std::string& text)
    {
        model::GetProgressWindows().OpenMessage();
        model::GetProgressWindows().SetMessage(text);
    }
    ~ImportMessage() { model::GetProgressWindows().CloseMessage(); }
};

}  // namespace

// ---------------------------------------------------------------- life cycle

CHBXManager::CHBXManager(CHBXProject* project, bool plusOne)
{
    if (project)
        SetProject(project, plusOne);
}

CHBXManager::~CHBXManager() { Close(); }

void CHBXManager::SetProject(CHBXProject* project, bool plusOne)
{
    m_project = project;
    m_plusOne = plusOne;
    m_matrixTable.clear();
    if (!project)
        return;
    m_filePath = GetTrelvaFilePath(project->GetFilePath());
    m_modelIndex = project->GetModelIndex() + (plusOne ? 1 : 0);
}

void CHBXManager::SetProjectFile(const std::string& path)
{
    if (path == m_filePath)
        return;
    Close();
    m_filePath = path;
}

CTRELVAProject* CHBXManager::Project() const
{
    if (m_project)
        if (auto* project = dynamic_cast<CTRELVAProject*>(m_project->FindParent(ET_PROJECT)))
            return project;
    return model::MainProject();
}

CHBXWrapper& CHBXManager::GetApp()
{
    if (!m_wrapper.HasApplication() && !m_wrapper.Connect()) {
        model::Context().Services().ShowMessageId(kMsgServerNotStarted);
        throw model::UserCancelled();
    }
    m_wrapper.SetVisible(m_visible);
    if (!m_filePath.empty() && !m_wrapper.HasProject()) {
        bool opened = false;
        {
            ImportMessage message(FileNamePart(m_filePath));
            m_wrapper.CloseProjectFile();
            opened = m_wrapper.OpenProjectFile(m_filePath);
        }
        if (!opened) {
            ShowError(hbx::FormatMessageId(kMsgFileNotOpened, m_filePath));
            throw model::UserCancelled();
        }
    }
    return m_wrapper;
}

bool CHBXManager::SaveProject() { return GetApp().Save(); }

void CHBXManager::Close()
{
    m_matrixTable.clear();
    if (!m_wrapper.HasApplication()) {
        m_wrapper.ReleaseAll();
        return;
    }
    try {
        m_wrapper.TerminateServer(0);
    } catch (const std::exception&) {
        // The server no longer answers (it died, or its connection broke):
        // end the process we started for it without asking, then let go.
        try {
            CDispatch app = m_wrapper.GetApplication();
            const int pid = automation::ServerProcessId(app.GetIDispatch());
            if (pid > 0)
                automation::TerminateServerProcess(app.GetIDispatch(), pid);
        } catch (const std::exception&) {
        }
    }
    m_wrapper.ReleaseAll();
}

// ---------------------------------------------------------------- model access

bool CHBXManager::GetModelProject(CHBXModelProject* holder)
{
    return holder && GetApp().GetModelProjectObject(m_modelIndex, holder);
}

bool CHBXManager::GetModel(CHBXModelProjectEx& model) { return GetModelProject(&model); }

bool CHBXManager::GetASEAData(CHBXASEAData* holder)
{
    CHBXModelProjectEx model;
    return holder && GetModel(model) && model.GetASEAData(holder);
}

bool CHBXManager::GetHSEAData(CHBXHSEAData* holder)
{
    CHBXModelProjectEx model;
    return holder && GetModel(model) && model.GetHSEAData(holder);
}

// ---------------------------------------------------------------- preparation

bool CHBXManager::InitProjectFile(bool removeOthers)
{
    if (!m_project)
        return false;
    try {
        CHBXWrapper& app = GetApp();
        if (removeOthers) {
            const long keep = m_project->GetModelIndex();
            for (long i = app.GetModelProjectCount() - 1; i >= 1; --i)
                if (i != keep)
                    app.RemoveModelProject(i);
        }
        const long last = app.GetModelProjectCount() - 1;
        if (last < 0)
            throw automation::DispatchException(2, "the project file holds no model");
        m_project->SetModelIndex(static_cast<int>(last));
        m_project->SetModelName(app.GetModelProjectName(last));
        // The manager follows its model: the chosen model now sits last; a
        // calculation's manager works on the copy appended after it.
        m_modelIndex = static_cast<int>(last) + (m_plusOne ? 1 : 0);
        m_matrixTable.clear();  // another model may sit at the index now
        return true;
    } catch (const automation::DispatchException& e) {
        ShowError("ERR:initHBXProjectFile\n" + e.description);
    } catch (const automation::OleException& e) {
        ShowError(std::string("ERR:initHBXProjectFile\n") + e.what());
    }
    return false;
}

void CHBXManager::StripModelProject(long modelIndex)
{
    CHBXModelProjectEx model;
    if (!GetApp().GetModelProjectObject(modelIndex, &model))
        return;
    for (long i = model.GetChildCount() - 1; i >= 0; --i) {
        // A child that does not come back has no id to be kept by: reading
        // it raises "VM_COM:Null Dispatch" and the import fails, rather than
        // the child (the network itself, perhaps) being removed unseen.
        CVmCOM_MElement child;
        model.GetChild(i, &child);
        const long id = child.GetElementID();
        if (id != kKeptChildIdNetwork && id != kKeptChildIdHsea)
            model.RemoveChild(i);
    }
}

bool CHBXManager::ImportIPFiles()
{
    if (!InitProjectFile(true))
        return false;
    bool ok = false;
    try {
        const long count = GetApp().GetModelProjectCount();
        for (long i = 0; i < count; ++i)
            StripModelProject(i);
        ok = ImportInputPowerFiles();
    } catch (const automation::DispatchException& e) {
        ShowError(e.description);
    } catch (const automation::OleException& e) {
        ShowError(e.what());
    }
    if (!ok)
        ShowError("ERR:importIPFiles\n[" + m_project->GetName() + "]");
    return ok;
}

bool CHBXManager::ImportInputPowerFiles()
{
    if (!m_project)
        return false;
    for (int i = 0; i < m_project->GetInputPowerCount(); ++i) {
        const std::string& path = m_project->GetInputPowerFilePath(i);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) {
            ShowError(hbx::FormatMessageId(kMsgInputPowerMissing, path));
            return false;
        }
        const std::string name = GetApp().ImportInputPowerFile(path, 0, 0);
        // An input power without a data name could never be solved or found.
        if (name.empty())
            return false;
        m_project->SetInputPowerDataName(i, name);
    }
    return true;
}

// ---------------------------------------------------------------- solving

bool CHBXManager::InitProcessData(CProcess& process, const CVmSubsystemTable& targets)
{
    return RunIPLoop(process, targets, true, "ERR:initProcessData");
}

bool CHBXManager::CalcAllCavityPCs(CProcess& process, const CVmSubsystemTable& targets)
{
    return RunIPLoop(process, targets, false, "ERR:calcAllCavityPCs");
}

bool CHBXManager::RunIPLoop(CProcess& process, const CVmSubsystemTable& targets, bool solve, const char* step)
{
    const CTRELVAProject* project = Project();
    if (!m_project || !project) {
        ShowError(step);
        return false;
    }
    const int bands = project->GetBandCount();
    try {
        CHBXModelProjectEx model;
        if (!GetModel(model)) {
            ShowError(step);
            return false;
        }
        if (solve) {
            CHBXHSEAData hsea;
            if (!model.GetHSEAData(&hsea)) {
                ShowError(step);
                return false;
            }
            hsea.Clear1WModalEnergyData();
        }
        const std::string seat = GetSeatLocationKeyName(*m_project);
        for (int i = 0; i < m_project->GetInputPowerCount(); ++i) {
            const std::string title = m_project->GetInputPowerFileName(i);
            if (model::Progress* progress = model::GetProgressWindows().GetProgress()) {
                progress->SetText1(title);
                progress->StepIt();
                if (progress->CheckCancel())
                    return false;
            }
            const std::string& dataName = m_project->GetInputPowerDataName(i);
            CHBXResultData result;
            const bool got = solve ? model.Solve(dataName, 0, true, false, i == 0, &result)
                                   : model.GetResultData(dataName, 0, &result);
            if (!got) {
                ShowError(step);
                return false;
            }
            for (int s = 0; s < targets.GetCount(); ++s) {
                const std::string& cavity = targets.At(s);
                if (solve) {
                    CVmFunc spl;
                    // A curve of another band count than the project's is refused
                    // rather than stored half or overrun.
                    if (!result.CalcSPL(cavity, &spl) || spl.GetDataCount() != bands) {
                        ShowError(step);
                        return false;
                    }
                    CVmFunc* target = process.FindOrCreateSPL(title, seat, cavity, bands);
                    if (!target) {  // the name is held by a result of another class
                        ShowError(step);
                        return false;
                    }
                    for (int b = 0; b < bands; ++b) {
                        target->DataValue(b) = spl.DataValue(b);
                        target->SetDataIndex(b, project->GetFrequency(b));
                    }
                }
                if (!StoreCavityPC(result, process, title, seat, cavity)) {
                    ShowError(step);
                    return false;
                }
            }
        }
        return true;
    } catch (const automation::DispatchException& e) {
        ShowError(e.description);
    } catch (const automation::OleException& e) {
        ShowError(e.what());
    }
    ShowError(step);
    return false;
}

bool CHBXManager::StoreCavityPC(CHBXResultData& result, CProcess& process, const std::string& ipTitle,
                                const std::string& seat, const std::string& cavity)
{
    const CTRELVAProject* project = Project();
    CHBXCavityPowerContribution pc;
    if (!result.CalcCavityPowerContribution(cavity, &pc))
        return false;
    const int bands = project->GetBandCount();
    if (pc.GetDataCount() != bands)
        return false;
    CVmSubsystemTable shells;
    const long count = pc.GetShellCount();
    for (long j = 0; j < count; ++j)
        shells.Add(pc.GetShell(j));
    CVmUnfixVecFunc* function = process.FindOrCreatePC(ipTitle, seat, cavity, shells, bands);
    if (!function)
        return false;
    // A function kept from an earlier run over other shells is rebuilt over
    // these, so every value lands in its own column.
    if (function->GetSubsystemTable() != shells || function->GetDataCount() != bands) {
        function->Reset(shells, bands);
        for (int b = 0; b < bands; ++b)
            function->SetDataIndex(b, project->GetFrequency(b));
    }
    for (int b = 0; b < bands; ++b)
        for (long j = 0; j < count; ++j)
            function->DataValue(b, static_cast<int>(j)) = pc.GetValue(b, j, 0);
    return true;
}

// ---------------------------------------------------------------- part TL, AC, IL

bool CHBXManager::CalcGroupTL(CVmUnfixVecFunc& tl, int group)
{
    const CTRELVAProject* project = Project();
    const TAG_PARTSGROUP* part = project ? project->GetPart(group) : nullptr;
    if (!part || group >= tl.GetValueCount()) {
        ShowError("ERR:calcCavitySumTc");
        return false;
    }
    const int bands = tl.GetDataCount();
    std::vector<double> sum(static_cast<std::size_t>(bands), 0.0);
    double area = 0.0;
    for (int p : part->plates) {
        const TAG_SUBSYSTEM* plate = project->GetPlate(p);
        if (!plate) {
            ShowError("ERR:calcCavitySumTc");
            return false;
        }
        area += plate->area;
        const TAG_CAVITYFACE* face = project->FindCavityFace(p);
        if (face && (face->cavity >= 0 || face->cavity2 >= 0))
            if (!CalcCavitySumTc(sum, *plate, *face))
                return false;
    }
    if (!(area > 0.0))
        return true;
    // A band without any transmission would give an infinite TL: the group's
    // TL is then not written at all and the step fails.
    for (double s : sum)
        if (!(s > 0.0) || !std::isfinite(s)) {
            ShowError("ERR:calcCavitySumTc");
            return false;
        }
    for (int b = 0; b < bands; ++b)
        tl.DataValue(b, group) = -10.0 * std::log10(sum[static_cast<std::size_t>(b)] / area);
    return true;
}

bool CHBXManager::CalcCavitySumTc(std::vector<double>& sum, const TAG_SUBSYSTEM& plate, const TAG_CAVITYFACE& face)
{
    const CTRELVAProject* project = Project();
    const TAG_SUBSYSTEM* c1 = face.cavity >= 0 ? project->GetCavity(face.cavity) : nullptr;
    const TAG_SUBSYSTEM* c2 = face.cavity2 >= 0 ? project->GetCavity(face.cavity2) : nullptr;
    auto isC = [](const TAG_SUBSYSTEM* c) { return c && IsCSubsystemName(c->name); };

    std::vector<double> t1, t2;
    bool ok = true;
    double share1 = 0.0, share2 = 0.0;
    if (c1 && c2 && isC(c1) == isC(c2)) {
        ok = CalcCavityTL(t1, plate, *c1) && CalcCavityTL(t2, plate, *c2);
        share1 = share2 = 0.5;
    } else if (c1 && (isC(c1) || !c2)) {
        ok = CalcCavityTL(t1, plate, *c1);
        share1 = 1.0;
    } else if (c2) {
        ok = CalcCavityTL(t2, plate, *c2);
        share2 = 1.0;
    } else {
        ok = false;  // the face names cavities the project does not have
    }
    // τ of another length than the bands (not an empty one) cannot be summed.
    auto fits = [&sum](const std::vector<double>& t) { return t.empty() || t.size() == sum.size(); };
    if (!ok || !fits(t1) || !fits(t2)) {
        ShowError("ERR:calcCavitySumTc");
        return false;
    }
    for (std::size_t b = 0; b < t1.size(); ++b)
        sum[b] += share1 * t1[b] * plate.area;
    for (std::size_t b = 0; b < t2.size(); ++b)
        sum[b] += share2 * t2[b] * plate.area;
    return true;
}

bool CHBXManager::CalcCavityTL(std::vector<double>& tau, const TAG_SUBSYSTEM& plate, const TAG_SUBSYSTEM& cavity)
{
    tau.clear();
    CHBXModelProjectEx model;
    CVmCOM_VecFunc data;
    CVmVecFunc values;
    if (!GetModel(model) || !model.GetCavityTLData(cavity.name, 1, 0, &data) || !ReadVector(data, values)) {
        ShowError("ERR:calcCavityTL");
        return false;
    }
    const std::string column = PlateName(plate);
    const int c = values.GetIndex(column);
    if (c < 0) {
        ShowError("ERR:Plate not found [" + column + "].");
        ShowError("ERR:calcCavityTL");
        return false;
    }
    for (int b = 0; b < values.GetDataCount(); ++b)
        tau.push_back(std::pow(10.0, -0.1 * values.DataValue(b, c)));
    return true;
}

bool CHBXManager::ReadCavityPlateData(CavityDataReader read, const std::string& cavity, int bands,
                                      CVmVecFunc& values)
{
    CHBXModelProjectEx model;
    CVmCOM_VecFunc data;
    return GetModel(model) && (model.*read)(cavity, 1, &data) && ReadVector(data, values) &&
           values.GetDataCount() == bands;
}

bool CHBXManager::CalcCavityAlpha(CVmUnfixVecFunc& cavityAlpha, CVmUnfixVecFunc& plateAlpha, int cavity)
{
    const CTRELVAProject* project = Project();
    const TAG_SUBSYSTEM* record = project ? project->GetCavity(cavity) : nullptr;
    const int bands = cavityAlpha.GetDataCount();
    CVmVecFunc values;
    // A cavity without surface area has no mean absorption; arrays of another
    // band count than the functions' are not taken either.
    if (!record || !(record->area > 0.0) || cavity >= cavityAlpha.GetValueCount() ||
        plateAlpha.GetDataCount() != bands ||
        !ReadCavityPlateData(&CHBXModelProjectEx::GetCavityACData, record->name, bands, values)) {
        ShowError("ERR:calcCavityAC");
        return false;
    }
    plateAlpha.Empty();
    for (int b = 0; b < bands; ++b)
        cavityAlpha.DataValue(b, cavity) = 0.0;
    for (int c = 0; c < values.GetSubsystemCount(); ++c) {
        std::string name = values.GetSubsystem(c);
        CGfxUtil::RemoveWaveSign(name);
        const TAG_SUBSYSTEM* plate = project->FindSubsystem(name, SUBSYSTEM_PLATE);
        if (!plate)
            continue;
        const int column = plateAlpha.GetIndex(name);
        for (int b = 0; b < bands; ++b) {
            const double a = values.DataValue(b, c);
            if (column >= 0)
                plateAlpha.DataValue(b, column) = a;
            cavityAlpha.DataValue(b, cavity) += a * plate->area;
        }
    }
    for (int b = 0; b < bands; ++b)
        cavityAlpha.DataValue(b, cavity) /= record->area;
    return true;
}

bool CHBXManager::CalcCavityIL(CVmUnfixVecFunc& plateIL, int cavity)
{
    const CTRELVAProject* project = Project();
    const TAG_SUBSYSTEM* record = project ? project->GetCavity(cavity) : nullptr;
    const int bands = plateIL.GetDataCount();
    CVmVecFunc values;
    if (!record || !ReadCavityPlateData(&CHBXModelProjectEx::GetCavityILData, record->name, bands, values)) {
        ShowError("ERR:calcCavityIL");
        return false;
    }
    plateIL.Empty();
    for (int c = 0; c < values.GetSubsystemCount(); ++c) {
        std::string name = values.GetSubsystem(c);
        CGfxUtil::RemoveWaveSign(name);
        if (!project->FindSubsystem(name, SUBSYSTEM_PLATE))
            continue;
        const int column = plateIL.GetIndex(name);
        if (column < 0)
            continue;
        for (int b = 0; b < bands; ++b)
            plateIL.DataValue(b, column) = values.DataValue(b, c);
    }
    return true;
}

// ---------------------------------------------------------------- in-memory models

bool CHBXManager::LoadHSEAModel()
{
    const std::string path = hbx::MakeTempFile("trelva-hsea-", ".txt");
    if (path.empty())
        return false;
    try {
        if (!GetApp().ExportHSEAModel(m_modelIndex, path))
            return false;
    } catch (const automation::DispatchException& e) {
        ShowError(e.description);
        return false;
    } catch (const automation::OleException& e) {
        ShowError(e.what());
        return false;
    }
    m_hsea.reset();
    auto data = std::make_unique<CHSEAModelData>();
    if (!ReadHSEAExport(path, *data))
        return false;
    m_hsea = std::move(data);

    CTRELVAProject* project = Project();
    if (project) {
        const CVmSubsystemTable& table = m_hsea->GetSubsystemTable();
        for (auto& plate : project->GetSubsystemList(SUBSYSTEM_PLATE))
            plate->hseaIndex = table.GetIndex(PlateName(*plate));
        for (auto& cavity : project->GetSubsystemList(SUBSYSTEM_CAVITY))
            cavity->hseaIndex = table.GetIndex(CavityName(*cavity));
    }
    return true;
}

bool CHBXManager::ReadHSEAExport(const std::string& path, CHSEAModelData& data)
{
    elements::LineReader in{std::filesystem::path(path)};
    if (!in.IsOpen())
        return false;
    try {
        if (!elements::SkipHseaHeader(in))
            return false;
    } catch (const elements::TextFormatError&) {
        return false;
    }
    try {
        return data.Import(in);
    } catch (const std::bad_alloc&) {
        return false;  // a model that does not fit: not loaded, as any export that cannot be read
    }
}

int CHBXManager::GetModelSubsystemIndex(const std::string& hseaName) const
{
    return m_hsea ? m_hsea->GetSubsystemTable().GetIndex(hseaName) : -1;
}

bool CHBXManager::LoadInputPowers()
{
    m_inputPowers.clear();
    if (!m_project || !m_hsea)
        return false;
    const CVmSubsystemTable& table = m_hsea->GetSubsystemTable();
    const int bands = m_hsea->GetBandCount();
    CHBXModelProjectEx model;
    if (!GetModel(model))
        return false;
    for (int i = 0; i < m_project->GetInputPowerCount(); ++i) {
        CHBXResultData result;
        if (!model.GetResultData(m_project->GetInputPowerDataName(i), 0, &result))
            continue;
        CVmVecFunc read;
        if (!result.GetInputPower(&read))
            continue;
        if (read.GetDataCount() != bands) {
            ShowError("ERR:loadInputPowers");
            m_inputPowers.clear();
            return false;
        }
        auto power = std::make_unique<CVmVecFunc>(m_project->GetInputPowerFileName(i), table, bands, nullptr, 3);
        power->SetDataIndexes(m_hsea->GetFrequencies());
        for (int k = 0; k < table.GetCount(); ++k) {
            const int column = read.GetIndex(table.At(k));
            if (column < 0)
                continue;
            for (int b = 0; b < bands; ++b)
                power->DataValue(b, k) = read.DataValue(b, column);
        }
        m_inputPowers.push_back(std::move(power));
    }
    return true;
}

// ---------------------------------------------------------------- leaks and 3D

bool CHBXManager::GetLeakValues(const std::string& trimName, CVmUnfixVecFunc& width)
{
    CHBXModelProjectEx model;
    CVmCOM_TrimDB trimDB;
    CVmCOM_Trims trims;
    if (!GetModel(model) || !model.GetTrimDatabase(&trimDB) || !trimDB.GetTrims(trimName, &trims))
        return false;
    const long count = trims.GetLeakCount();
    for (long i = 0; i < count; ++i) {
        CVmCOM_Leak leak;
        if (!trims.GetLeak(i, &leak))
            continue;
        const int column = width.GetIndex(MakeTaggedName(leak.GetName(), trimName));
        if (column < 0)
            continue;
        const bool perBand = leak.IsWidthFreqFunc();
        const double flat = perBand ? 0.0 : leak.GetWidth();
        for (int b = 0; b < width.GetDataCount(); ++b)
            width.DataValue(b, column) = perBand ? leak.GetWidthAt(b) : flat;
    }
    return true;
}

std::unique_ptr<CModelData> CHBXManager::Export3DModel()
{
    // The pair of export files lives in a folder of our own, removed with
    // everything in it however this ends.
    hbx::TempFolder folder("trelva-3d-");
    if (!folder.IsValid())
        return nullptr;
    CHBXWrapper& app = GetApp();
    const long type = app.GetModelFileType(0);
    const char* extension = type == 0 ? ".ntf" : (type == 1 || type == 2) ? ".xml" : nullptr;
    if (!extension)
        return nullptr;
    const std::string path = folder.Path() + "/model" + extension;
    if (!app.ExportASEAModel(0, path))
        return nullptr;
    auto data = std::make_unique<CModelData>();
    if (!data->ReadModelInfo(path, type == 2 ? 1 : 0))
        return nullptr;
    data->SetType(ET_CMODELDATA);
    return data;
}
