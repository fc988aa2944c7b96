#include "HbxTestWorld.h"

#include <unistd.h>

#include <cstdlib>
#include <map>

#include "engine/hbx/CHBXManager.h"
#include "engine/hbx/CHBXModelProjectEx.h"
#include "engine/hbx/CHBXSEAData.h"
#include "engine/hbx/CVmCOM_TrimDB.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/ModelContext.h"
#include "platform/elements/CVmSubsystemTable.h"
#include "platform/elements/CVmVecFunc.h"
#include "engine/clients/CopyDataFromIDispatch.h"
#include "servers/hbx/server/HbxObjects.h"
#include "TestEnv.h"

namespace hbxtest {

namespace fs = std::filesystem;

bool FakeServices::Saw(const std::string& text) const
{
    for (const std::string& m : messages)
        if (m == text)
            return true;
    return false;
}

std::string SourceDir() { return testenv::SourceDir().string(); }

std::string SamplePath(const std::string& name) { return SourceDir() + "/samples/sedan/" + name; }
std::string TinyPath() { return SourceDir() + "/tests/servers/hbx/data/tiny.hbx"; }

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "hbx-manager-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

World::World(const std::string& hbxFile, ServerKind kind, const std::vector<std::string>& inputPowerFiles)
{
    RegisterModelClasses();
    model::Context().Reset();
    model::Context().SetServices(&services_);
    SetClientServices(&client_);

    const std::string name = fs::path(hbxFile).filename().string();
    working_ = (scratch_.Path() / ("[TRELVA]" + name)).string();
    fs::copy_file(hbxFile, working_);

    project_ = std::make_unique<CTRELVAProject>(1);
    services_.mainProject = project_.get();
    services_.documentPath = (scratch_.Path() / "test.trelva").string();
    hbx_ = project_->GetHbxProjectGroup()->AddProject(hbxFile);
    CVmStringList files;
    for (const std::string& f : inputPowerFiles)
        files.Add(f);
    hbx_->SetInputPowerFiles(files);

    if (kind == ServerKind::InProcess) {
        factory_.emplace(CHBXWrapper::kProgId, [] {
            return hbx::server::makeApplication(std::make_shared<hbx::server::ServerState>());
        });
    } else {
        const fs::path registrations = scratch_.Path() / "automation";
        fs::create_directories(registrations);
        automation::WriteClassRegistration(registrations.string(), CHBXWrapper::kProgId, HBX_SERVER_PATH, {});
        if (const char* old = std::getenv("TRELVA_AUTOMATION_PATH"))
            savedPath_ = old;
        ::setenv("TRELVA_AUTOMATION_PATH", registrations.string().c_str(), 1);
    }
}

World::~World()
{
    factory_.reset();
    if (savedPath_.empty())
        ::unsetenv("TRELVA_AUTOMATION_PATH");
    else
        ::setenv("TRELVA_AUTOMATION_PATH", savedPath_.c_str(), 1);
    SetClientServices(nullptr);
    model::Context().Reset();
}

std::unique_ptr<CHBXManager> World::MakeManager(bool plusOne) { return std::make_unique<CHBXManager>(hbx_, plusOne); }

CProcess& World::Base() { return *project_->GetProcess(0); }

void World::ImportRecords(CHBXManager& manager)
{
    CHBXModelProjectEx model;
    ASSERT_TRUE(manager.GetModelProject(&model));
    CHBXHSEAData hsea;
    ASSERT_TRUE(model.GetHSEAData(&hsea));
    int domain = 0;
    double first = 0, last = 0;
    ASSERT_TRUE(hsea.GetFreqInfo(domain, first, last));
    project_->SetBands(domain, first, last);

    CVmSubsystemTable plates, cavities;
    model.GetSubsystemTable(1, &plates);
    model.GetSubsystemTable(2, &cavities);
    for (const std::string& name : plates.Names()) {
        TAG_SUBSYSTEM plate;
        plate.name = name;
        plate.inputFlag = manager.GetApp().IsInputSubsystem(name) ? 1 : 0;
        plate.size = model.GetPlateMass(name);
        plate.area = model.GetPlateArea(name);
        project_->AddSubsystem(SUBSYSTEM_PLATE, plate);
    }
    std::map<int, std::vector<int>> faces;
    for (int c = 0; c < cavities.GetCount(); ++c) {
        const std::string& name = cavities.At(c);
        TAG_SUBSYSTEM cavity;
        cavity.name = name;
        cavity.size = model.GetCavityVolume(name);
        cavity.area = model.GetCavitySurfaceArea(name);
        project_->AddSubsystem(SUBSYSTEM_CAVITY, cavity);
        CVmCOM_VecFunc tl;
        CVmVecFunc values;
        ASSERT_TRUE(model.GetCavityTLData(name, 1, 0, &tl));
        ASSERT_TRUE(CopyDataFromIDispatch(values, tl.GetDispatch()));
        for (const std::string& column : values.GetSubsystemTable().Names()) {
            const int plate = project_->FindSubsystemIndex(column.substr(0, column.size() - 2), SUBSYSTEM_PLATE);
            if (plate >= 0)
                faces[plate].push_back(c);
        }
    }
    for (const auto& [plate, list] : faces)
        project_->AddCavityFace({plate, list[0], list.size() > 1 ? list[1] : -1});

    CVmCOM_TrimDB trimDB;
    ASSERT_TRUE(model.GetTrimDatabase(&trimDB));
    for (long g = 0; g < trimDB.GetPartsGroupCount(); ++g) {
        TAG_PARTSGROUP part;
        part.id = trimDB.GetPartsGroupNo(g);
        part.name = trimDB.GetPartsGroupName(g);
        CVmSubsystemTable members, front;
        trimDB.GetPartsGroupPlateList(g, members);
        trimDB.GetPartsGroupFrontCavityList(g, front);
        for (const std::string& p : members.Names())
            part.plates.push_back(project_->FindSubsystemIndex(p, SUBSYSTEM_PLATE));
        for (const std::string& c : front.Names())
            part.frontCavities.push_back(project_->FindSubsystemIndex(c, SUBSYSTEM_CAVITY));
        project_->AddPart(part);
    }
    for (int p = 0; p < project_->GetPlateCount(); ++p) {
        CVmCOM_Trims trims;
        if (!trimDB.GetTrims(project_->GetPlate(p)->name, &trims))
            continue;
        for (long i = 0; i < trims.GetLeakCount(); ++i) {
            CVmCOM_Leak leak;
            ASSERT_TRUE(trims.GetLeak(i, &leak));
            TAG_LEAK record;
            record.name = leak.GetName();
            record.plate = p;
            record.length = leak.GetLength();
            record.depth = leak.GetDepth();
            record.flowResistance = leak.GetFlowResistance();
            project_->AddLeak(record);
        }
    }
}

}  // namespace hbxtest
