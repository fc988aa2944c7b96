#include "platform/workbook/DesktopSession.h"

#include "platform/workbook/WorkbookFile.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace workbook {

namespace {

class DesktopOpener : public FileOpener {
public:
    bool Open(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
};

std::unique_ptr<FileOpener>& OpenerSlot() {
    static std::unique_ptr<FileOpener> opener = std::make_unique<DesktopOpener>();
    return opener;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

FileOpener& Opener() { return *OpenerSlot(); }

std::unique_ptr<FileOpener> InstallFileOpener(std::unique_ptr<FileOpener> opener) {
    if (!opener) opener = std::make_unique<DesktopOpener>();
    std::swap(OpenerSlot(), opener);
    return opener;
}

std::string PrivateFolder() {
    // QTemporaryDir makes the folder with mode 0700 and removes it when the
    // program ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/trelva-workbooks-XXXXXX"));
    if (!dir.isValid()) throw Error("cannot make a temporary folder for workbooks");
    return dir.path().toStdString();
}

void DesktopSession::Show(const Workbook& book, const std::string& baseName) {
    const QDir folder(Q(PrivateFolder()));
    QString path = folder.filePath(Q(baseName) + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(Q(baseName) + QStringLiteral("-%1.xlsx").arg(n));
    WriteXlsx(book, path.toStdString());
    const QFileInfo written(path);
    path_ = path.toStdString();
    writtenTime_ = written.lastModified().toMSecsSinceEpoch();
    writtenSize_ = written.size();
    if (!Opener().Open(path_)) throw Error("cannot open " + path_ + " in the spreadsheet program");
}

DesktopSession::ReadBack DesktopSession::ReadSaved(Workbook& book) const {
    if (path_.empty()) return ReadBack::Missing;
    QFileInfo file(Q(path_));
    const QFileInfo ods(file.dir().filePath(file.completeBaseName() + QStringLiteral(".ods")));
    const bool odsNewer = ods.exists() && ods.lastModified().toMSecsSinceEpoch() > writtenTime_ &&
                          (!file.exists() || ods.lastModified() > file.lastModified());
    if (odsNewer) file = ods;
    else if (!file.exists()) return ReadBack::Missing;
    else if (file.lastModified().toMSecsSinceEpoch() == writtenTime_ && file.size() == writtenSize_)
        return ReadBack::Unchanged;
    book = ReadWorkbookFile(file.filePath().toStdString());
    return ReadBack::Read;
}

}  // namespace workbook
