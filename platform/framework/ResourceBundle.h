#pragma once
// A language bundle (TRELVA_eng.rcc / TRELVA_jpn.rcc): a Qt binary resource
// file holding strings.json (id -> text), menus.json, accel.json,
// dialogs/<id>.ui and icons/<id>.png. One bundle is "in force" at a time;
// every text, dialog template, menu and accelerator table of the program is
// taken from it.

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace framework {

class ResourceBundle {
public:
    // Registers the .rcc file and reads its string table; null (with the
    // reason in *error) when the file is missing, not a resource file, or has
    // no readable string table.
    static std::unique_ptr<ResourceBundle> Load(const QString& rccPath, QString* error = nullptr);
    ~ResourceBundle();
    ResourceBundle(const ResourceBundle&) = delete;
    ResourceBundle& operator=(const ResourceBundle&) = delete;

    const QString& FilePath() const { return path_; }

    // The string of an id, or nullopt when the bundle has none.
    std::optional<QString> String(int id) const;
    const QHash<int, QString>& Strings() const { return strings_; }

    // The menu bar of a resource id: an array of popup entries
    // ({"text", "items": [...]}, items {"id", "text"} or {"separator": true}).
    QJsonArray Menu(int id) const;
    bool HasMenu(int id) const;
    // The accelerator table of a resource id: [{"key": "Ctrl+S", "id": 57603}, ...].
    QJsonArray Accelerators(int id) const;

    bool HasDialog(int id) const;
    // The Qt Designer text of dialog template <id>; empty when missing.
    QByteArray DialogTemplate(int id) const;
    QIcon Icon(int id) const;
    bool HasIcon(int id) const;

    // Resource path of a file inside the bundle (":/trelva-bundle-N/<name>").
    QString FilePathInBundle(const QString& name) const;

private:
    ResourceBundle() = default;

    QString path_;
    QString root_;
    QHash<int, QString> strings_;
    QJsonObject menus_;
    QJsonObject accels_;
};

// The bundle file of a language: "TRELVA_jpn.rcc" for 17, otherwise "TRELVA_eng.rcc".
QString BundleFileName(int languageId);

// Where the bundle files are looked for: $TRELVA_RESOURCE_DIR alone when it
// is set; otherwise the executable's directory, <exe dir>/../share/trelva,
// and the build directory the program was built in, in this order.
QStringList BundleSearchPath();
// The first existing file of that name on the search path, or the name in the
// executable's directory when none exists (loading it then fails cleanly).
QString FindBundleFile(const QString& fileName);

// The bundle in force, or null before the first load.
ResourceBundle* CurrentBundle();
// Makes a bundle the one in force and returns the previous one.
std::unique_ptr<ResourceBundle> InstallBundle(std::unique_ptr<ResourceBundle> bundle);

// A string of the bundle in force; false (and *text untouched) when none.
bool LoadString(int id, QString& text);
// A string of the bundle in force, or an empty string.
QString LoadString(int id);

// The line-feed separated field <index> of a string (document strings).
QString StringField(const QString& text, int index);

}  // namespace framework
