// Both language bundles, as built, against the one catalogue of string ids
// and argument kinds, and against each other.

#include "TestEnv.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/StringCatalog.h"
#include "resources/StringFormat.h"
#include "resources/resource.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

using framework::ResourceBundle;

QString BundlePath(const char* file) {
    return QDir(QString::fromStdString(testenv::BinaryDir().string())).filePath(QString::fromLatin1(file));
}

class BundleConsistency : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "resources_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) app_ = new QCoreApplication(argc, argv);
        QString error;
        eng_ = ResourceBundle::Load(BundlePath("TRELVA_eng.rcc"), &error).release();
        ASSERT_NE(eng_, nullptr) << error.toStdString();
        jpn_ = ResourceBundle::Load(BundlePath("TRELVA_jpn.rcc"), &error).release();
        ASSERT_NE(jpn_, nullptr) << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete eng_;
        delete jpn_;
        eng_ = jpn_ = nullptr;
    }

    static std::vector<std::pair<const char*, ResourceBundle*>> Bundles() { return {{"eng", eng_}, {"jpn", jpn_}}; }

    // The files of a folder of a bundle, by name.
    static QSet<QString> Files(const ResourceBundle& b, const QString& folder) {
        QSet<QString> names;
        QDirIterator it(b.FilePathInBundle(folder), QDir::Files);
        while (it.hasNext()) names.insert(QFileInfo(it.next()).fileName());
        return names;
    }

    // Object names of the widgets of a dialog template.
    static QStringList ControlNames(const QByteArray& ui) {
        QStringList names;
        QXmlStreamReader xml(ui);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("widget"))
                names << xml.attributes().value("name").toString();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        names.removeFirst();  // the template's own top-level widget
        names.sort();
        return names;
    }

    static inline QCoreApplication* app_ = nullptr;
    static inline ResourceBundle* eng_ = nullptr;
    static inline ResourceBundle* jpn_ = nullptr;
};

TEST_F(BundleConsistency, EveryCataloguedStringExistsWithItsArgumentKinds) {
    for (auto [lang, bundle] : Bundles()) {
        for (const auto& spec : resources::StringCatalog()) {
            const auto text = bundle->String(spec.id);
            ASSERT_TRUE(text.has_value()) << lang << " lacks string " << spec.id;
            const auto kinds = resources::FormatKinds(text->toStdString());
            ASSERT_TRUE(kinds.has_value()) << lang << " string " << spec.id << " has a conversion we reject";
            EXPECT_EQ(*kinds, spec.kinds) << lang << " string " << spec.id;
        }
        for (auto it = bundle->Strings().begin(); it != bundle->Strings().end(); ++it)
            EXPECT_TRUE(resources::ExpectedKinds(it.key()).has_value())
                << lang << " string " << it.key() << " is not in the catalogue";
    }
}

TEST_F(BundleConsistency, CatalogueIsSortedAndHoldsTheMessagesTheProgramShows) {
    const auto catalog = resources::StringCatalog();
    for (std::size_t i = 1; i < catalog.size(); ++i) EXPECT_LT(catalog[i - 1].id, catalog[i].id);
    for (int id : {IDS_OPEN_HBXPROJECT_FAILED, IDS_IPFILE_NOT_FOUND, IDS_HBX_NOT_STARTED, IDS_CANCELLED,
                   IDS_OPERATION_FAILED, IDS_OPERATION_COMPLETED, IDS_3DMODEL_FAILED, IDS_PROGRESS_TITLE,
                   IDS_CANCELLING, AFX_IDS_APP_TITLE, IDS_REGISTRY_OPEN_FAILED})
        EXPECT_TRUE(resources::ExpectedKinds(id).has_value()) << id;
    EXPECT_EQ(resources::ExpectedKinds(IDS_PROGRESS_TITLE), "dddddd");
    EXPECT_EQ(resources::ExpectedKinds(IDS_PRODUCT_VERSION_OLD), "sss");
}

// The Japanese texts call the user's spreadsheet program by one word,
// 表計算プログラム, as every message that advises about a workbook or a text
// file saved by one does.
TEST_F(BundleConsistency, TheJapaneseTextsNameTheSpreadsheetProgramWithOneWord) {
    for (auto it = jpn_->Strings().begin(); it != jpn_->Strings().end(); ++it)
        EXPECT_FALSE(it.value().contains(QString::fromUtf8("表計算ソフト"))) << "string " << it.key();
}

TEST_F(BundleConsistency, DocumentNamesAreTheSameInBothLanguagesAndUnique) {
    QSet<QString> names;
    for (int id : {101, 104, 105, 106, 107, 108, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121}) {
        const QString e = framework::StringField(eng_->String(id).value_or(QString()), 1);
        const QString j = framework::StringField(jpn_->String(id).value_or(QString()), 1);
        EXPECT_FALSE(e.isEmpty()) << id;
        EXPECT_EQ(e, j) << "document name of template " << id;
        EXPECT_FALSE(names.contains(e)) << "document name " << e.toStdString() << " used twice";
        names.insert(e);
        EXPECT_EQ(eng_->String(id)->count('\n'), 6) << "seven fields in template string " << id;
        EXPECT_EQ(jpn_->String(id)->count('\n'), 6) << "seven fields in template string " << id;
    }
}

TEST_F(BundleConsistency, DialogsMenusAndIconsMatchBetweenLanguages) {
    EXPECT_EQ(Files(*eng_, "dialogs"), Files(*jpn_, "dialogs"));
    EXPECT_EQ(Files(*eng_, "icons"), Files(*jpn_, "icons"));
    for (const QString& file : Files(*eng_, "dialogs")) {
        const int id = QFileInfo(file).baseName().toInt();
        EXPECT_EQ(ControlNames(eng_->DialogTemplate(id)), ControlNames(jpn_->DialogTemplate(id)))
            << "controls of dialog " << id;
    }
    for (int id : {101, 104, 117, 121}) {
        ASSERT_TRUE(eng_->HasMenu(id) && jpn_->HasMenu(id)) << id;
        EXPECT_EQ(eng_->Menu(id).size(), jpn_->Menu(id).size()) << id;
        EXPECT_EQ(eng_->Accelerators(id), jpn_->Accelerators(id)) << id;
    }
}

// The constants of resources/resource.h, by name.
std::map<std::string, int> ResourceConstants() {
    QFile file(QString::fromStdString((testenv::SourceDir() / "resources" / "resource.h").string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<std::string, int> values;
    const QRegularExpression re(R"(inline constexpr int (\w+) = (\w+);)");
    auto it = re.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext()) {
        const auto m = it.next();
        bool number = false;
        const int v = m.captured(2).toInt(&number);
        values[m.captured(1).toStdString()] = number ? v : values.at(m.captured(2).toStdString());
    }
    return values;
}

TEST_F(BundleConsistency, EveryStringIdOfTheHeaderIsCatalogued) {
    const auto constants = ResourceConstants();
    ASSERT_GT(constants.size(), 100u);
    for (const auto& [name, value] : constants) {
        const bool isString = name.rfind("IDS_", 0) == 0 || name.rfind("AFX_IDS_", 0) == 0 ||
                              name.rfind("AFX_IDP_", 0) == 0 || name.rfind("IDP_", 0) == 0;
        if (isString) {
            EXPECT_TRUE(resources::ExpectedKinds(value).has_value()) << name << " = " << value;
        }
        if (name.rfind("IDR_", 0) == 0 && name != "IDR_ICON_APP") {
            EXPECT_TRUE(eng_->String(value).has_value()) << "template string of " << name;
        }
    }
}

// Every command a menu or an accelerator names is an id of the header.
TEST_F(BundleConsistency, MenusAndAcceleratorsNameKnownCommands) {
    std::set<int> known;
    for (const auto& [name, value] : ResourceConstants()) known.insert(value);
    std::function<void(const QJsonArray&, const char*, int)> walk = [&](const QJsonArray& items, const char* lang,
                                                                       int menu) {
        for (const QJsonValue& v : items) {
            const QJsonObject o = v.toObject();
            if (o.contains("items")) {
                walk(o.value("items").toArray(), lang, menu);
            } else if (o.contains("id")) {
                EXPECT_TRUE(known.count(o.value("id").toInt()))
                    << lang << " menu " << menu << " command " << o.value("id").toInt();
            }
        }
    };
    for (auto [lang, bundle] : Bundles())
        for (int id : {101, 104, 105, 106, 107, 108, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121}) {
            walk(bundle->Menu(id), lang, id);
            for (const QJsonValue& a : bundle->Accelerators(id)) {
                EXPECT_TRUE(known.count(a.toObject().value("id").toInt())) << lang << " accelerator of " << id;
                EXPECT_FALSE(QKeySequence(a.toObject().value("key").toString()).isEmpty());
            }
        }
}

TEST_F(BundleConsistency, MissingOrDamagedBundleIsRefused) {
    QString error;
    EXPECT_EQ(ResourceBundle::Load(BundlePath("TRELVA_xyz.rcc"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    const QString junk = QDir::temp().filePath("trelva_junk_bundle.rcc");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a resource file");
    }
    EXPECT_EQ(ResourceBundle::Load(junk, &error), nullptr);
    QFile::remove(junk);
}

}  // namespace
