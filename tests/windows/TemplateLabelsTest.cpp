// Every label of every dialog template of the bundles shows its text whole, in English and
// in Japanese: the labels of templates laid out by coordinates are widened to their text.
// In the program with its dialogs, so that every template builds all its widgets.

#include "TestEnv.h"
#include "WindowsWorld.h"

#include "dialogs/InstallDialogs.h"
#include "platform/framework/Dialog.h"
#include "shell/CTRELVAApp.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace wintest {
namespace {

class TemplateLabels : public shelltest::ShellTest {
protected:
    // The program's own dialogs, so that every template builds its custom widgets.
    void SetUp() override {
        dialogs::InstallDialogs();
        ShellTest::SetUp();
    }
};

TEST_F(TemplateLabels, EveryLabelShowsItsTextWholeInBothLanguages)
{
    const QDir folder(QString::fromStdString((testenv::SourceDir() / "resources/lang/eng/dialogs").string()));
    const QStringList files = folder.entryList({"*.ui"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (int language : {9, 17}) {
        ASSERT_TRUE(App().SetLanguage(language));
        QStringList cut;
        for (const QString& file : files) {
            const int id = QFileInfo(file).baseName().toInt();
            QWidget host;
            ASSERT_TRUE(framework::LoadDialogTemplate(id, host)) << id;
            host.show();
            QApplication::processEvents();
            for (QLabel* label : host.findChildren<QLabel*>())
                if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty() &&
                    label->width() < label->sizeHint().width())
                    cut << QStringLiteral("%1 %2 \"%3\" %4 < %5")
                               .arg(id)
                               .arg(label->objectName(), label->text())
                               .arg(label->width())
                               .arg(label->sizeHint().width());
        }
        EXPECT_TRUE(cut.isEmpty()) << "language " << language << ":\n" << cut.join('\n').toStdString();
    }
    ASSERT_TRUE(App().SetLanguage(9));
}

}  // namespace
}  // namespace wintest
