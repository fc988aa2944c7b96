// What the configuration-dialog tests share: a fresh copy of the initialised
// sample as the main document per test, the dialogs closed and the scripts
// cleared afterwards, and the check of the parts-list workbook.
#pragma once

#include "ShellWorld.h"

#include <filesystem>
#include <string>

class CTRELVADoc;
class CTRELVAProject;

namespace shelltest {

// The parts-list workbook (exported, never read back) holds the project's
// headers and each part's id and name as texts, one row per part.
void ExpectPartsList(const CTRELVAProject& project, const std::filesystem::path& file);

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
