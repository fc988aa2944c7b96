// Templates found by id and name, documents and their views, the one main
// document, saving.

#include "FrameworkFixture.h"

#include "resources/resource.h"

#include <QDir>
#include <QMdiArea>

namespace fwtest {
namespace {

using framework::DocTemplate;
using framework::Document;

class Documents : public FrameworkTest {};

TEST_F(Documents, TemplatesAreFoundByIdThroughTheirDocumentName) {
    TestApp& app = MakeApp();
    // A second template with the document name of 104: the first registered wins.
    auto* duplicate = app.AddDocTemplate(std::make_unique<CMSDITemplate>(
        IDR_SPLDATA, [] { return std::make_unique<TestDocument>(); }, [] { return new framework::ChildFrame; },
        [] { return new TestView; }));
    // A template whose string is missing has no document name.
    app.AddDocTemplate(std::make_unique<CMSDITemplate>(
        4242, [] { return std::make_unique<TestDocument>(); }, nullptr, [] { return new TestView; }));

    const auto& t = app.Templates();
    EXPECT_EQ(app.FindDocTemplate(IDR_TRELVATYPE), t[0].get());
    EXPECT_EQ(app.FindDocTemplate(IDR_SPLDATA), t[1].get());
    EXPECT_NE(app.FindDocTemplate(IDR_SPLDATA), duplicate);
    EXPECT_EQ(app.FindDocTemplate(IDR_TARGETSPL), t[2].get());
    EXPECT_EQ(app.FindDocTemplateByName("TargetSPL"), t[2].get());
    EXPECT_EQ(app.FindDocTemplateByName("targetspl"), nullptr) << "names compare exactly";
    EXPECT_EQ(app.FindDocTemplate(IDR_TLDATA), nullptr) << "string exists, no template of that name";
    EXPECT_EQ(app.FindDocTemplate(4242), nullptr) << "no string of that id";
    EXPECT_EQ(app.FindDocTemplate(IDS_CANCELLED), nullptr) << "a plain message names no template";
    EXPECT_EQ(t[0]->DocString(DocTemplate::filterExt), ".trv");
}

TEST_F(Documents, UpdateAllViewsSkipsTheSender) {
    TestApp& app = MakeApp();
    DocTemplate* t = app.FindDocTemplate(IDR_SPLDATA);
    Document* doc = t->OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    // Two more frames on the same document.
    t->InitialUpdateFrame(t->CreateNewFrame(doc), doc);
    t->InitialUpdateFrame(t->CreateNewFrame(doc), doc);
    ASSERT_EQ(doc->Views().size(), 3u);
    std::vector<TestView*> views;
    for (auto* v : doc->Views()) {
        views.push_back(static_cast<TestView*>(v));
        views.back()->updates.clear();
    }
    int object = 0;
    doc->UpdateAllViews(views[1], 9216, &object);
    EXPECT_EQ(views[1]->updates.size(), 0u);
    for (TestView* v : {views[0], views[2]}) {
        ASSERT_EQ(v->updates.size(), 1u);
        EXPECT_EQ(v->updates[0].sender, views[1]);
        EXPECT_EQ(v->updates[0].hint, 9216);
        EXPECT_EQ(v->updates[0].object, &object);
    }
    doc->UpdateAllViews(nullptr);
    for (TestView* v : views) EXPECT_EQ(v->updates.back().hint, 0);
}

TEST_F(Documents, ClosingTheLastFrameClosesTheDocument) {
    TestApp& app = MakeApp();
    DocTemplate* t = app.FindDocTemplate(IDR_SPLDATA);
    Document* doc = t->OpenDocumentFile({});
    framework::ChildFrame* second = t->CreateNewFrame(doc);
    t->InitialUpdateFrame(second, doc);
    doc->SetModifiedFlag();
    doc->FirstFrame()->close();
    Flush();
    EXPECT_EQ(t->Documents().size(), 1u) << "one frame left";
    EXPECT_TRUE(services_->messages.shown.empty()) << "only the last frame asks";
    services_->messages.answers = {IDCANCEL};
    second->close();
    Flush();
    EXPECT_EQ(t->Documents().size(), 1u) << "cancel keeps it open";
    services_->messages.answers = {IDNO};
    second->close();
    Flush();
    EXPECT_TRUE(t->Documents().empty());
    EXPECT_EQ(services_->messages.shown.size(), 2u);
}

TEST_F(Documents, OneMainDocumentAtATime) {
    TestApp& app = MakeApp();
    DocTemplate* main = app.Templates().front().get();
    Document* first = app.OpenDocumentFile({});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), "TRELVA1");
    first->SetModifiedFlag();

    // The save prompt cancelled: nothing is opened, the open document is returned.
    services_->messages.answers = {IDCANCEL};
    const QString file = ExistingFile("a.trv");
    EXPECT_EQ(app.OpenDocumentFile(file), first);
    EXPECT_EQ(main->Documents().size(), 1u);
    EXPECT_TRUE(static_cast<TestDocument*>(first)->reads.empty());

    // Declined saving: the main document is replaced by the file.
    services_->messages.answers = {IDNO};
    Document* second = app.OpenDocumentFile(file);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(main->Documents().size(), 1u);
    EXPECT_EQ(second->GetPathName(), file);
    EXPECT_EQ(second->GetTitle(), "a.trv");
    EXPECT_EQ(app.RecentFiles().Files().front(), file.toStdString());

    // A new document after closing restarts the untitled count.
    Document* third = app.OpenDocumentFile({});
    EXPECT_EQ(third->GetTitle(), "TRELVA1");
    // A file that cannot be read leaves no main document.
    EXPECT_EQ(app.OpenDocumentFile(ExistingFile("broken.bad")), nullptr);
    EXPECT_TRUE(main->Documents().empty());
    EXPECT_EQ(services_->messages.shown.back().text, "damaged file");
}

TEST_F(Documents, SaveAsWhenUntitledAndTheSavePrompt) {
    TestApp& app = MakeApp();
    auto* doc = static_cast<TestDocument*>(app.OpenDocumentFile({}));
    doc->SetModifiedFlag();
    // Untitled: Save asks for a name; cancelling saves nothing.
    EXPECT_FALSE(doc->DoFileSave());
    ASSERT_EQ(services_->files.requests.size(), 1u);
    EXPECT_FALSE(services_->files.requests[0].open);
    EXPECT_EQ(services_->files.requests[0].defaultSuffix, "trv");
    EXPECT_TRUE(doc->writes.empty());

    const QString target = dir_.filePath("saved.trv");
    services_->files.answers = {{target}};
    EXPECT_TRUE(app.RouteCommand(ID_FILE_SAVE)) << "save routes to the active document";
    EXPECT_EQ(doc->writes, std::vector<QString>{target});
    EXPECT_EQ(doc->GetPathName(), target);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app.RecentFiles().Files().front(), target.toStdString());

    // Titled: Save writes under the path without asking.
    doc->SetModifiedFlag();
    EXPECT_TRUE(doc->DoFileSave());
    EXPECT_EQ(doc->writes.size(), 2u);
    EXPECT_EQ(services_->files.requests.size(), 2u);

    // The save prompt: Yes saves, a failed save keeps the document open.
    doc->SetModifiedFlag();
    doc->failWrites = true;
    services_->messages.answers = {IDYES};
    EXPECT_FALSE(doc->SaveModified());
    EXPECT_EQ(services_->messages.shown.back().text, "disk full");
    doc->failWrites = false;
    services_->messages.answers = {IDYES};
    EXPECT_TRUE(doc->SaveModified());
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(Documents, ExitAsksEveryModifiedDocumentFirst) {
    TestApp& app = MakeApp();
    framework::MainFrame* main = app.GetMainWnd();
    main->show();
    Document* project = app.OpenDocumentFile({});
    Document* result = app.FindDocTemplate(IDR_SPLDATA)->OpenDocumentFile({});
    project->SetModifiedFlag();
    result->SetModifiedFlag();

    services_->messages.answers = {IDNO, IDCANCEL};
    EXPECT_TRUE(app.RouteCommand(ID_APP_EXIT));
    EXPECT_TRUE(main->isVisible()) << "the second prompt was cancelled";
    EXPECT_EQ(app.AllDocuments().size(), 2u);

    services_->messages.answers = {IDNO, IDNO};
    EXPECT_TRUE(app.RouteCommand(ID_APP_EXIT));
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(app.AllDocuments().empty());
    EXPECT_EQ(services_->messages.shown.size(), 4u);
}

TEST_F(Documents, ARenamedDocumentRenamesTheProgramsTitle) {
    TestApp& app = MakeApp();
    Document* doc = app.OpenDocumentFile({});
    ASSERT_NE(doc, nullptr);
    app.GetMainWnd()->ActivateFrame(doc->FirstFrame());
    doc->SetPathName(QDir::temp().filePath(QStringLiteral("Renamed.trv")), false);
    EXPECT_TRUE(app.GetMainWnd()->windowTitle().endsWith(QStringLiteral(" - Renamed.trv")))
        << app.GetMainWnd()->windowTitle().toStdString();
}

TEST_F(Documents, ViewFramesByViewClass) {
    TestApp& app = MakeApp();
    Document* doc = app.OpenDocumentFile({});
    EXPECT_EQ(app.CreateViewFrame("NoSuchView", doc), nullptr);
    framework::ChildFrame* frame = app.CreateViewFrame("fwtest::TestFormView", doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle(), "Target SPL");
    EXPECT_EQ(doc->Views().size(), 2u);
    app.GetMainWnd()->ActivateFrame(frame);
    EXPECT_EQ(app.ShowView("fwtest::TestFormView", doc), nullptr) << "an open view of that class is activated";
    EXPECT_EQ(doc->Views().size(), 2u);
}

}  // namespace
}  // namespace fwtest
