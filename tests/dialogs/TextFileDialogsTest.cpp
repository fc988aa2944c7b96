// The text file imports and exports of the configuration dialogs (the four
// weight editors, the parts-group editor, the calculation parts): a file
// dialog the user cancels is a choice, not a failure.

#include "ConfigDialogsFixture.h"

#include "dialogs/CDlgLeakWeight.h"
#include "dialogs/CDlgPartsWeight.h"
#include "dialogs/CDlgSelCalcParts.h"
#include "dialogs/CDlgSetPartsGroup.h"
#include "dialogs/CDlgStPartsWeight.h"
#include "dialogs/CDlgTargetCavityWeight.h"
#include "dialogs/ToolDialog.h"
#include "model/CTRELVAProject.h"
#include "model/ProjectFile.h"
#include "resources/resource.h"
#include "shell/CTRELVADoc.h"

#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shelltest {
namespace {

namespace fs = std::filesystem;

class TextFileDialogs : public ConfigDialogsTest {};

// Each command runs once cancelled at its file dialog: no message, the
// project as it was, the document not marked modified. Once more with a
// file that cannot be read or written: its own message, then the failure
// (2151), as before.
TEST_F(TextFileDialogs, ACancelledFileDialogSaysNothingAndChangesNothingWhileAFileErrorStillFails) {
    struct Case {
        const char* what;
        std::function<void(int)> run;  // opens the dialog and runs the command
    };
    const std::vector<Case> cases = {
        {"leak weights", [&](int id) { doc->OpenLeakWeight(nullptr); CDlgLeakWeight::Instance()->RunCommand(id); }},
        {"parts weights", [&](int id) { doc->OpenPartsWeight(nullptr); CDlgPartsWeight::Instance()->RunCommand(id); }},
        {"ST(In) parts weights",
         [&](int id) { doc->OpenStPartsWeight(nullptr); CDlgStPartsWeight::Instance()->RunCommand(id); }},
        {"target cavity weights",
         [&](int id) { doc->OpenTargetCavityWeight(nullptr); CDlgTargetCavityWeight::Instance()->RunCommand(id); }},
        {"parts list", [&](int id) { doc->SetPartsGroup(); CDlgSetPartsGroup::Instance()->RunCommand(id); }},
        {"calculation parts list",
         [&](int id) {
             doc->SelectCalcParts();
             CDlgSelCalcParts& dlg = *CDlgSelCalcParts::Instance();
             // The user's checks: the export lists them (none checked is refused first).
             for (int row = 0; row < dlg.GroupList()->topLevelItemCount(); ++row)
                 dlg.GroupList()->topLevelItem(row)->setCheckState(0, row % 2 ? Qt::Checked : Qt::Unchecked);
             dlg.RunCommand(id);
         }},
    };
    constexpr int kImport = 51206, kExport = 51207;
    const fs::path unwritable = WorkDir() / "no-such-folder" / "out.txt";
    for (const Case& c : cases) {
        for (const int command : {kImport, kExport}) {
            SCOPED_TRACE(std::string(c.what) + (command == kImport ? ", import" : ", export"));
            const std::vector<std::uint8_t> before = model::WriteProjectFile(*project);
            doc->SetModifiedFlag(false);
            Scripted().messages.shown.clear();
            Scripted().files.requests.clear();
            Scripted().files.answers = {QStringList{}};
            c.run(command);
            EXPECT_EQ(Scripted().files.requests.size(), 1u);
            EXPECT_TRUE(Scripted().messages.shown.empty()) << Scripted().messages.shown.front().text.toStdString();
            EXPECT_FALSE(doc->IsModified());
            EXPECT_TRUE(model::WriteProjectFile(*project) == before) << "the project changed";

            // A folder cannot be read, a file in a missing folder not written.
            Scripted().messages.shown.clear();
            const fs::path chosen = command == kImport ? WorkDir() : unwritable;
            Scripted().files.answers = {QStringList{QString::fromStdString(chosen.string())}};
            c.run(command);
            ASSERT_EQ(Scripted().messages.shown.size(), 2u);
            EXPECT_TRUE(Scripted().messages.shown[0].text.contains(QString::fromStdString(chosen.string())));
            EXPECT_TRUE(Shown(IDS_OPERATION_FAILED));
            dialogs::CloseAllToolDialogs();
        }
    }
}

}  // namespace
}  // namespace shelltest
