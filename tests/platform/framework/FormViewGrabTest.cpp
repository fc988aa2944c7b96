// Grabs the project form built from its template in both languages, for a
// look at the layout and the Japanese glyphs (written next to the test).

#include "FrameworkFixture.h"

#include "platform/framework/Dialog.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QPixmap>

namespace fwtest {
namespace {

class Grab : public FrameworkTest {};

TEST_F(Grab, ProjectFormInBothLanguages) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    main->resize(900, 620);
    framework::Document* doc = app.FindDocTemplate(IDR_TARGETSPL)->OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    main->show();
    doc->FirstFrame()->showMaximized();
    for (const auto& [language, file] : {std::pair{9, "form1427_eng.png"}, std::pair{17, "form1427_jpn.png"}}) {
        ASSERT_TRUE(app.SetLanguage(language));
        QCoreApplication::processEvents();
        const QImage image = main->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QDir::current().filePath(QString::fromLatin1(file))));
        // Not a blank picture: the form's controls are drawn.
        EXPECT_GT(image.width(), 400);
        int distinct = 0;
        const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7) distinct += image.pixel(x, y) != first;
        EXPECT_GT(distinct, 100) << file;
    }
}

TEST_F(Grab, DialogFromTemplateInJapanese) {
    StoreLanguage(17);
    MakeApp(false);
    framework::Dialog about(IDD_ABOUTBOX);
    ASSERT_TRUE(about.Create());
    about.SetDlgItemText(51101, "TRELVA\nVersion. 2.6.1 build(2650)");
    about.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(about.windowTitle(), "TRELVA のバージョン情報");
    const QImage image = about.grab().toImage();
    EXPECT_GE(image.width(), 380);
    EXPECT_GE(image.height(), 150);
    EXPECT_TRUE(image.save(QDir::current().filePath("about1425_jpn.png")));
}

// Every dialog template of both bundles builds (no unknown widget class, no
// broken file); each is written out as a picture for a look.
TEST_F(Grab, EveryTemplateOfBothBundlesBuilds) {
    for (const int language : {9, 17}) {
        StoreLanguage(static_cast<std::uint32_t>(language));
        TestApp app;
        app.SetRegistry(NewStore());
        ASSERT_TRUE(app.InitInstance());
        const framework::ResourceBundle* bundle = framework::CurrentBundle();
        QDirIterator it(bundle->FilePathInBundle("dialogs"), QDir::Files);
        int count = 0;
        while (it.hasNext()) {
            const int id = QFileInfo(it.next()).baseName().toInt();
            QWidget host;
            ASSERT_TRUE(framework::LoadDialogTemplate(id, host)) << "template " << id;
            const QWidget* content = framework::TemplateContent(host);
            ASSERT_NE(content, nullptr);
            // The TL window's bar is a strip without controls; every other template has some.
            constexpr int kEmptyTlBar = 1430;
            if (id != kEmptyTlBar) {
                EXPECT_FALSE(content->findChildren<QWidget*>().isEmpty()) << "template " << id;
            }
            host.show();
            QCoreApplication::processEvents();
            host.grab().save(QStringLiteral("dialog_%1_%2.png").arg(id).arg(language == 17 ? "jpn" : "eng"));
            ++count;
        }
        EXPECT_GE(count, 5);
        app.ExitInstance();
    }
}

}  // namespace
}  // namespace fwtest
