/*
 * Writes a workbook as xlsx into the export folder under a name free as xlsx and as ods, records
 * the written file's modification time and size, and hands its path to the installed opener.
 * ReadSaved later compares the ods beside it and the xlsx against those recorded values to choose
 * between reading, Unchanged and Missing. Before Show, path_ is empty and ReadSaved gives Missing.
 */
#include "platform/workbook/DesktopSession.h"

#include "platform/workbook/WorkbookReader.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace workbook {

namespace {

class DesktopOpener : public FileOpener {
public:
    bool Open(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
};

// Made on first use; it never holds null, since InstallFileOpener turns null into a desktop
// opener.
std::unique_ptr<FileOpener>& OpenerSlot() {
    static std::unique_ptr<FileOpener> opener = std::make_unique<DesktopOpener>();
    return opener;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

FileOpener& Opener() { return *OpenerSlot(); }

std::unique_ptr<FileOpener> InstallFileOpener(std::unique_ptr<FileOpener> opener) {
    if (!opener) opener = std::make_unique<DesktopOpener>();
    // The swap leaves the new opener in the slot and the previous one in `opener`, which goes back
    // to the caller.
    std::swap(OpenerSlot(), opener);
    return opener;
}

std::string ExportFolder(const std::string& beside) {
    QString parent = Q(beside);
    // Falls back from `beside` to the documents folder, then to the home folder.
    if (parent.isEmpty()) parent = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (parent.isEmpty()) parent = QDir::homePath();
    const QString folder = QDir(parent).filePath(QStringLiteral("Workbooks"));
    if (!QDir().mkpath(folder)) throw Error("cannot make the folder " + folder.toStdString());
    return QDir::cleanPath(folder).toStdString();
}

bool DesktopSession::Show(const Workbook& book, const std::string& folder, const std::string& baseName) {
    const QDir dir(Q(folder));
    // A name free as xlsx and as ods: the user may have saved an earlier
    // export in the spreadsheet program's own format.
    const auto taken = [&](const QString& name) {
        return QFileInfo::exists(dir.filePath(name + QStringLiteral(".xlsx"))) ||
               QFileInfo::exists(dir.filePath(name + QStringLiteral(".ods")));
    };
    QString name = Q(baseName);
    // Numbering starts at 2: with "Plan.xlsx" or "Plan.ods" present the name becomes "Plan-2",
    // then "Plan-3".
    for (int n = 2; taken(name); ++n) name = Q(baseName) + QStringLiteral("-%1").arg(n);
    const QString path = dir.filePath(name + QStringLiteral(".xlsx"));
    WriteXlsx(book, path.toStdString());
    const QFileInfo written(path);
    path_ = path.toStdString();
    // Taken after the write, so ReadSaved can tell the export's own file from one the user saved.
    writtenTime_ = written.lastModified().toMSecsSinceEpoch();
    writtenSize_ = written.size();
    return Opener().Open(path_);
}

DesktopSession::ReadBack DesktopSession::ReadSaved(Workbook& book) {
    if (path_.empty()) return ReadBack::Missing;
    QFileInfo file(Q(path_));
    const QFileInfo ods(file.dir().filePath(file.completeBaseName() + QStringLiteral(".ods")));
    // The ods counts only when newer than the export and than the xlsx, or when the xlsx is gone.
    const bool odsNewer = ods.exists() && ods.lastModified().toMSecsSinceEpoch() > writtenTime_ &&
                          (!file.exists() || ods.lastModified() > file.lastModified());
    if (odsNewer) file = ods;
    else if (!file.exists()) return ReadBack::Missing;
    else if (file.lastModified().toMSecsSinceEpoch() == writtenTime_ && file.size() == writtenSize_)
        return ReadBack::Unchanged;
    // Set before the read, so after a throw ReadPath names the file that failed.
    readPath_ = file.filePath().toStdString();
    book = ReadWorkbookFile(readPath_);
    return ReadBack::Read;
}

}  // namespace workbook
