#pragma once
// The world of the HBX manager's tests: fake application services that record
// every message, client services that never sleep, and a project built from an
// SEA modeller project file (its plates, cavities, faces, parts groups and
// leaks, read through the holders), with the HBX project element whose working
// copy sits in a private temporary directory. The modeller runs in this process
// (a registered factory) or as the real hbx-server process.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/clients/ClientServices.h"
#include "model/AppServices.h"
#include "model/CTRELVAProject.h"
#include "platform/automation/CreateObject.h"

class CHBXManager;
class CHBXProject;
class CProcess;

namespace hbxtest {

class FakeServices : public model::AppServices {
public:
    std::string LanguageString(int id) override
    {
        if (id == 2101)
            return "Cannot open the file.\n[%s]";
        if (id == 2103)
            return "Input-power file not found.\n[%s]";
        return "S" + std::to_string(id);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void ShowMessageId(int id) override { messages.push_back("#" + std::to_string(id)); }
    CTRELVAProject* MainProject() override { return mainProject; }
    std::string MainDocumentPath() override { return documentPath; }

    bool Saw(const std::string& text) const;
    CTRELVAProject* mainProject = nullptr;
    std::string documentPath;
    std::vector<std::string> messages;
};

class QuietClientServices : public ClientServices {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void Sleep(std::chrono::milliseconds) override {}
    std::vector<std::string> messages;
};

std::string SourceDir();
std::string SamplePath(const std::string& name);
std::string TinyPath();

// A private directory removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

enum class ServerKind { InProcess, Process };

// One test's world. The project file of the modeller is copied into the
// scratch directory as the working copy "[TRELVA]<name>"; the project gets the
// project file's bands and records.
class World {
public:
    World(const std::string& hbxFile, ServerKind kind, const std::vector<std::string>& inputPowerFiles = {});
    ~World();

    // A manager on the world's HBX project and working copy.
    std::unique_ptr<CHBXManager> MakeManager(bool plusOne = false);
    // Reads plates, cavities, faces, parts and leaks through a manager.
    void ImportRecords(CHBXManager& manager);

    CTRELVAProject& Project() { return *project_; }
    CHBXProject& HbxProject() { return *hbx_; }
    CProcess& Base();
    const std::string& WorkingCopy() const { return working_; }
    FakeServices& Services() { return services_; }
    ScratchDir& Scratch() { return scratch_; }

private:
    ScratchDir scratch_;
    FakeServices services_;
    QuietClientServices client_;
    std::unique_ptr<CTRELVAProject> project_;
    CHBXProject* hbx_ = nullptr;
    std::string working_;
    std::optional<automation::ScopedClassFactory> factory_;
    std::string savedPath_;
};

}  // namespace hbxtest
