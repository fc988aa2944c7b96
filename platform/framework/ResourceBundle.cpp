#include "platform/framework/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPixmap>
#include <QResource>

#include <atomic>

namespace framework {
namespace {

std::unique_ptr<ResourceBundle>& Current() {
    static std::unique_ptr<ResourceBundle> bundle;
    return bundle;
}

QJsonObject ReadJsonObject(const QString& path, bool required, bool* ok) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = !required;
        return {};
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    *ok = err.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

}  // namespace

std::unique_ptr<ResourceBundle> ResourceBundle::Load(const QString& rccPath, QString* error) {
    auto fail = [&](const QString& why) -> std::unique_ptr<ResourceBundle> {
        if (error) *error = why;
        return nullptr;
    };
    if (!QFileInfo(rccPath).isFile()) return fail(QStringLiteral("no such file: %1").arg(rccPath));

    // Each loaded bundle gets a root of its own, so that the old and the new
    // bundle can both be registered while the language is being switched.
    static std::atomic<int> counter{0};
    std::unique_ptr<ResourceBundle> bundle(new ResourceBundle);
    bundle->path_ = QFileInfo(rccPath).absoluteFilePath();
    bundle->root_ = QStringLiteral("/trelva-bundle-%1").arg(++counter);
    if (!QResource::registerResource(bundle->path_, bundle->root_))
        return fail(QStringLiteral("not a resource bundle: %1").arg(rccPath));

    bool ok = false;
    const QJsonObject strings = ReadJsonObject(bundle->FilePathInBundle("strings.json"), true, &ok);
    if (!ok) return fail(QStringLiteral("no readable string table in %1").arg(rccPath));
    for (auto it = strings.begin(); it != strings.end(); ++it) {
        bool isNumber = false;
        const int id = it.key().toInt(&isNumber);
        if (isNumber && it.value().isString()) bundle->strings_.insert(id, it.value().toString());
    }
    bundle->menus_ = ReadJsonObject(bundle->FilePathInBundle("menus.json"), false, &ok);
    if (!ok) return fail(QStringLiteral("unreadable menus.json in %1").arg(rccPath));
    bundle->accels_ = ReadJsonObject(bundle->FilePathInBundle("accel.json"), false, &ok);
    if (!ok) return fail(QStringLiteral("unreadable accel.json in %1").arg(rccPath));
    return bundle;
}

ResourceBundle::~ResourceBundle() {
    if (!root_.isEmpty()) QResource::unregisterResource(path_, root_);
}

std::optional<QString> ResourceBundle::String(int id) const {
    const auto it = strings_.constFind(id);
    if (it == strings_.constEnd()) return std::nullopt;
    return *it;
}

QJsonArray ResourceBundle::Menu(int id) const { return menus_.value(QString::number(id)).toArray(); }
bool ResourceBundle::HasMenu(int id) const { return menus_.contains(QString::number(id)); }
QJsonArray ResourceBundle::Accelerators(int id) const { return accels_.value(QString::number(id)).toArray(); }

bool ResourceBundle::HasDialog(int id) const {
    return QFileInfo::exists(FilePathInBundle(QStringLiteral("dialogs/%1.ui").arg(id)));
}

QByteArray ResourceBundle::DialogTemplate(int id) const {
    QFile file(FilePathInBundle(QStringLiteral("dialogs/%1.ui").arg(id)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

bool ResourceBundle::HasIcon(int id) const {
    return QFileInfo::exists(FilePathInBundle(QStringLiteral("icons/%1.png").arg(id)));
}

QIcon ResourceBundle::Icon(int id) const {
    if (!HasIcon(id)) return {};
    // Read now: a lazily read icon would find nothing once this bundle is
    // switched out.
    const QPixmap pixmap(FilePathInBundle(QStringLiteral("icons/%1.png").arg(id)));
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QString ResourceBundle::FilePathInBundle(const QString& name) const {
    return QStringLiteral(":") + root_ + QStringLiteral("/") + name;
}

QString BundleFileName(int languageId) {
    return languageId == 17 ? QStringLiteral("TRELVA_jpn.rcc") : QStringLiteral("TRELVA_eng.rcc");
}

QStringList BundleSearchPath() {
    QStringList dirs;
    // An explicit folder is the only place looked at (installations that
    // keep the bundles elsewhere, and tests).
    const QString env = qEnvironmentVariable("TRELVA_RESOURCE_DIR");
    if (!env.isEmpty()) return {env};
    if (QCoreApplication::instance()) {
        const QString exeDir = QCoreApplication::applicationDirPath();
        dirs << exeDir << QDir(exeDir).filePath(QStringLiteral("../share/trelva"));
    }
#ifdef TRELVA_BUNDLE_BUILD_DIR
    dirs << QStringLiteral(TRELVA_BUNDLE_BUILD_DIR);
#endif
    return dirs;
}

QString FindBundleFile(const QString& fileName) {
    const QStringList dirs = BundleSearchPath();
    for (const QString& dir : dirs) {
        const QString candidate = QDir(dir).filePath(fileName);
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return dirs.isEmpty() ? fileName : QDir(dirs.front()).filePath(fileName);
}

ResourceBundle* CurrentBundle() { return Current().get(); }

std::unique_ptr<ResourceBundle> InstallBundle(std::unique_ptr<ResourceBundle> bundle) {
    std::swap(Current(), bundle);
    return bundle;
}

bool LoadString(int id, QString& text) {
    const ResourceBundle* bundle = CurrentBundle();
    if (!bundle) return false;
    const auto s = bundle->String(id);
    if (!s) return false;
    text = *s;
    return true;
}

QString LoadString(int id) {
    QString text;
    LoadString(id, text);
    return text;
}

QString StringField(const QString& text, int index) {
    const QStringList fields = text.split(QLatin1Char('\n'));
    return index >= 0 && index < fields.size() ? fields[index] : QString();
}

}  // namespace framework
