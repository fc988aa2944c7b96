// What the configuration-dialog tests share: a fresh copy of the initialised
// sample as the main document per test, the dialogs closed and the scripts
// cleared afterwards, and LibreOffice for round trips when it is installed
// (testenv::Soffice()).
#pragma once

#include "ShellWorld.h"

#include <filesystem>
#include <string>

class CTRELVADoc;
class CTRELVAProject;

namespace shelltest {

// The file converted by LibreOffice into the extension ("ods", "xlsx", "pdf")
// in a folder of its own; empty when LibreOffice is not available.
std::filesystem::path ConvertWithLibreOffice(const std::filesystem::path& file, const std::string& extension);

class ConfigDialogsTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Whether a message box showed the text of that string (its start before any argument).
    bool Shown(int id) const;

    CTRELVADoc* doc = nullptr;
    CTRELVAProject* project = nullptr;
};

}  // namespace shelltest
