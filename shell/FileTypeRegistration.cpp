/*
 * Builds a shared-MIME-info package and a desktop entry from the project template's strings and
 * writes them under the user's generic data directory. WriteWhenChanged compares each text with
 * the file already there. Only a rewritten MIME package starts update-mime-database, detached, on
 * the mime directory.
 */
#include "shell/FileTypeRegistration.h"

#include "platform/framework/DocTemplate.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/system/FileWriter.h"
#include "platform/system/UserFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>
#include <string_view>

namespace shell {
namespace {

QString XmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// One argument of a desktop entry's Exec key: quoted with the reserved
// characters escaped, then escaped again as a string value.
QString ExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted = '"' + quoted + '"';
    // Doubling every backslash is the string-value escape on top of the Exec quoting: a"b becomes
    // "a\"b" and then "a\\"b".
    return quoted.replace('\\', QStringLiteral("\\\\"));
}

// A desktop entry's string value on one line.
QString EntryValue(QString text)
{
    // Backslashes are doubled first, so the backslash written for each newline next is not doubled
    // as well.
    text.replace('\\', QStringLiteral("\\\\"));
    text.replace('\n', QStringLiteral("\\n"));
    return text;
}

// Writes the file when its text differs; true when it was written.
bool WriteWhenChanged(const QString& path, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // Read as any file a user can place: a pipe put there must not stop the start.
    try {
        // Reading is capped at the new text's size; a larger file throws and is rewritten, while
        // equal content means no write.
        if (sys::ReadUserFile(path.toStdString(), static_cast<std::uint64_t>(bytes.size())) == bytes.toStdString())
            return false;
    } catch (const sys::UserFileError&) {
        // missing, larger than ours, or no regular file: written anew
    }
    // Creates missing parent folders, such as mime/packages or applications, before the write.
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        sys::WriteWholeFile(path.toStdString(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    } catch (const sys::FileWriteError&) {
        // A failed write reports false, so no MIME database update follows it.
        return false;
    }
    return true;
}

}  // namespace

QString ProjectMimePackage(const QString& extension, const QString& description)
{
    // A leading dot is dropped, so ".trv" and "trv" both give the glob *.trv.
    const QString ext = extension.startsWith('.') ? extension.mid(1) : extension;
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>%2</comment>\n"
               "    <glob pattern=\"*.%3\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(QString::fromLatin1(kProjectMimeType), XmlEscaped(description), XmlEscaped(ext));
}

QString ProjectDesktopEntry(const QString& name, const QString& executable)
{
    return QStringLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=%1\n"
               "Exec=%2 %f\n"
               "MimeType=%3;\n"
               "Terminal=false\n"
               "Categories=Science;Engineering;\n")
        .arg(EntryValue(name), ExecArgument(executable), QString::fromLatin1(kProjectMimeType));
}

void RegisterProjectFileType(const framework::DocTemplate& projectTemplate)
{
    const QString extension = projectTemplate.DocString(framework::DocTemplate::filterExt);
    // Without a filter extension there is nothing to register, and no file is written.
    if (extension.isEmpty()) return;
    QString description = projectTemplate.DocString(framework::DocTemplate::regFileTypeName);
    if (description.isEmpty()) description = projectTemplate.DocString(framework::DocTemplate::filterName);
    QString name = framework::LoadString(57344);
    if (name.isEmpty()) name = QStringLiteral("TRELVA");

    const QDir data(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString mimeDir = data.filePath(QStringLiteral("mime"));
    if (WriteWhenChanged(mimeDir + QStringLiteral("/packages/trelva-project.xml"), ProjectMimePackage(extension, description))) {
        const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        // Started detached and not waited on; without the tool, the package stays written but the
        // database is not refreshed.
        if (!update.isEmpty()) QProcess::startDetached(update, {mimeDir});
    }
    // The result is not used, since nothing follows this write; the entry names this executable's
    // current path, so a moved program rewrites it.
    WriteWhenChanged(data.filePath(QStringLiteral("applications/trelva.desktop")),
                     ProjectDesktopEntry(name, QCoreApplication::applicationFilePath()));
}

}  // namespace shell
