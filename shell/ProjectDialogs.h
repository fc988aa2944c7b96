#pragma once
// The dialogs that lead into a project: the start dialog (new, open, recent
// files), the project configuration with its HBX project entries, the model
// selector that asks the modeller for the models of a file, and the file
// dialog that returns several paths.

#include "platform/elements/CMElement.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/Services.h"

#include <QStringList>

#include <memory>
#include <string>

class CHBXProject;
class CHBXWrapper;
class CTRELVAProject;
class QTableWidget;

// Start dialog of an interactive start without a file.
class CDlgProjectFile : public framework::Dialog {
    Q_OBJECT
public:
    explicit CDlgProjectFile(QWidget* parent = nullptr);
    void FillList();
    void OnNew();
    void OnOpen();
    void OnOpenSelected();
    void OnAbout();

protected:
    bool OnInitDialog() override;
};

// One HBX project entry: file, model, seat and input-power files.
class CDlgHBXProjectConfig : public framework::Dialog {
    Q_OBJECT
public:
    CDlgHBXProjectConfig(QWidget* parent, CMElement* siblings, QStringList& inputPowerPaths);

    void SetEditMode(int mode) { editMode_ = mode; }
    void SetProject(CHBXProject* project);

    // The values taken on OK.
    QString path;
    int seatIndex = -1;
    QString userSeatText;
    bool userSeat = false;
    QString modelName = QStringLiteral("Base Model");
    int modelIndex = 0;
    bool changed = false;

    void OnBrowse();
    void OnSelectModel();
    void OnAddFiles();
    void OnRemoveFiles();
    // Adds files as the add button does (for tests and the add button).
    void AddFiles(const QStringList& files);
    QTableWidget* FileList() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void EnableControls();
    void TakeControls();
    bool Validate();
    void FillFileList();
    void ReadFileList();

    CMElement* siblings_;
    QStringList& paths_;
    CHBXProject* project_ = nullptr;
    // The path the entry had when the dialog opened: a path typed in its
    // place is checked before it is taken.
    QString loadedPath_;
    int editMode_ = 0;
};

// The project configuration: HBX projects and target cavity.
class CDlgProjectConfig : public framework::Dialog {
    Q_OBJECT
public:
    explicit CDlgProjectConfig(QWidget* parent = nullptr);
    ~CDlgProjectConfig() override;

    void SetEditable(int editable) { editable_ = editable; }
    bool IsChanged() const { return changed_ != 0; }
    // The configuration counts as changed from the start (an update that did
    // not complete is still to be applied).
    void SetChanged() { changed_ = 1; }
    CMElement& WorkingRoot() { return root_; }
    QTableWidget* ProjectList() const;

    void AddProject();
    void EditProject();
    void DeleteProjects();
    void ReadTargetCavities();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FillList();
    CHBXProject* SelectedProject() const;

    CTRELVAProject* project_ = nullptr;
    int editable_ = 0;
    CMElement root_;
    int changed_ = 0;
    // The cavities of the first entry were read from the modeller; until
    // then a later model choice reads them again.
    bool cavitiesRead_ = false;
};

// Lists the models of an HBX project file, read from a modeller this dialog
// starts and ends.
class CDlgSelectModel : public framework::Dialog {
    Q_OBJECT
public:
    explicit CDlgSelectModel(QWidget* parent = nullptr);
    ~CDlgSelectModel() override;

    void SetProjectFilePath(const QString& path) { path_ = path; }
    int GetModelIndex() const { return modelIndex_; }
    QString GetModelName() const { return modelName_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    bool OpenProject();
    void FillList();
    void CloseServer();

    QString path_;
    std::unique_ptr<CHBXWrapper> server_;
    QString modelName_;
    int modelIndex_ = 0;
};

// A file dialog that returns several chosen paths.
class CMultiFileDialog {
public:
    CMultiFileDialog(bool open, const QString& defaultExt, const QString& fileName, const QString& filter,
                     QWidget* parent, const QString& title = {});
    int DoModal();
    // The folder the dialog starts in (empty: the file dialog's own choice).
    void SetDirectory(const QString& folder) { request_.directory = folder; }
    const QStringList& GetPaths() const { return paths_; }

private:
    framework::FileDialogRequest request_;
    QWidget* parent_;
    QStringList paths_;
};
