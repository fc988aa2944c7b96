#pragma once
// A small world for the framework tests: an offscreen QApplication, a
// registry file and a bundle folder of each test's own, scripted services,
// and documents, views and frames that record what happens to them.

#include "platform/framework/CVmMSDIWinApp.h"
#include "platform/framework/CVmMultiDocTemplate.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/FormView.h"
#include "platform/framework/MainFrame.h"
#include "platform/framework/ScriptedServices.h"
#include "platform/framework/View.h"
#include "platform/registry/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fwtest {

// Which bundles the test's bundle folder holds.
enum class Bundles { Both, EnglishOnly, None };

class TestDocument : public framework::Document {
public:
    bool ReadFile(const QString& path, QString& error) override {
        reads.push_back(path);
        if (path.endsWith(".bad")) {
            error = "damaged file";
            return false;
        }
        return true;
    }
    bool WriteFile(const QString& path, QString& error) override {
        writes.push_back(path);
        if (failWrites) error = "disk full";
        return !failWrites;
    }
    std::vector<QString> reads, writes;
    bool failWrites = false;
};

class TestView : public framework::View {
    Q_OBJECT
public:
    struct Update {
        framework::View* sender;
        long hint;
        void* object;
    };
    void OnUpdate(framework::View* sender, long hint, void* object) override {
        updates.push_back({sender, hint, object});
    }
    std::vector<Update> updates;
    int languageChanges = 0;
    void OnLanguageChanged() override { ++languageChanges; }
};

class TestFormView : public framework::FormView {
    Q_OBJECT
public:
    TestFormView() : framework::FormView(1427) {}
};

// The application of the tests: the one-main-document application with a
// registry and bundle folder of the test's own.
class TestApp : public CVmMSDIWinApp {
public:
    TestApp() : CVmMSDIWinApp(true) {}
};

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Rebuilds the bundle folder with the given bundles.
    void UseBundles(Bundles which);
    // A registry store on the test's file.
    std::unique_ptr<registry::Store> NewStore() const;
    std::optional<std::uint32_t> StoredLanguage() const;
    void StoreLanguage(std::uint32_t value) const;

    // The application with its main frame (resource 101) and, when asked,
    // the project template (101) plus result templates 104 and 105.
    TestApp& MakeApp(bool withTemplates = true);
    // Runs the deletions the closed frames asked for.
    static void Flush();
    // A file of the test's folder that exists.
    QString ExistingFile(const QString& name) const;

    QTemporaryDir dir_;
    std::unique_ptr<framework::ScriptedServices> services_;
    std::unique_ptr<TestApp> app_;
};

}  // namespace fwtest
