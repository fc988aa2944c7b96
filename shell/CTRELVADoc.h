#pragma once
// The project document: the one main document. It owns the project, writes
// and reads the project file, and runs the workflow actions that the project
// window and the workflow bar start. Every other component reaches the
// project through it.

#include "platform/automation/Dispatch.h"
#include "platform/framework/Document.h"
#include "model/ProjectFile.h"
#include "platform/system/FileWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CProcess;
class CTRELVAProject;

class CTRELVADoc : public framework::Document {
public:
    CTRELVADoc();
    ~CTRELVADoc() override;

    CTRELVAProject* GetProject() const { return project_.get(); }
    // Replaces the project; the result and 3D windows and the tool dialogs
    // that point into the old one are closed first.
    void ReplaceProject(std::unique_ptr<CTRELVAProject> project);
    const std::string& GetVersionString() const { return version_; }

    // ---- Framework overrides ----
    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    // Save as Document::DoSave; a save the user turned into Save As at the
    // question about a file another program changed asks for a name then.
    bool DoSave(const QString& path, bool replace = true) override;
    // Save: the document's own file (DoSave of its path), as the framework
    // saves it.
    bool DoFileSave() override;
    // Saves nothing over a file that changed since this document read or
    // last wrote it (ConfirmOverwrite).
    bool OnSaveDocument(const QString& path) override;
    void OnCloseDocument() override;
    bool SaveModified() override;
    // What the last save (DoSave, DoFileSave) came to: written, cancelled by
    // the user (a file dialog closed, Cancel at the question about a file
    // another program changed), or refused (the write failed, or nobody
    // attends to be asked; the refusal was told).
    enum class SaveResult { Saved, Cancelled, Refused };
    SaveResult LastSaveResult() const { return lastSave_; }
    bool ReadFile(const QString& path, QString& error) override;
    bool WriteFile(const QString& path, QString& error) override;

    // ---- Workflow actions (user-interface thread) ----
    int NewProject();
    int ReloadProject();
    void ReconfigureProject();
    int EditWeights();
    void SetPartsGroup();
    void EditAdjOption();
    void SelectCalcParts();
    void OnTargetSplSet();
    void OpenPartsWeight(CProcess* process);
    void OpenLeakWeight(CProcess* process);
    void OpenTargetCavityWeight(CProcess* process);
    void OpenStPartsWeight(CProcess* process);
    int CalculateProcess(CProcess* parent);
    framework::Document* AddManualProcess(CProcess* parent, int choice);
    void GetEnabledParts(std::vector<int>& parts) const;

    // ---- Automation ----
    // The document's dispatch object (a new reference each call).
    automation::DispatchRef GetIDispatch();
    // A number no other document of this run has: automation objects find
    // their document again by it and never touch a closed one.
    std::uint64_t Serial() const { return serial_; }
    static CTRELVADoc* FindBySerial(std::uint64_t serial);

private:
    // The file this document was read from or last saved into: where its
    // path leads (any spelling of it, a link to it or to its folder, leads
    // there too) and the bytes it read or wrote there.
    struct KnownFile {
        sys::FilePlace place;
        model::ProjectFileSource bytes;
    };
    // What a save over `path` may do: the file holds what this document last
    // read or wrote there (or it is one the document does not know: a new
    // name, which Save As asked about), or another program's bytes are
    // there (or the file is gone) and the user chose. `mayReplace` is what
    // the save may replace, as the check found it: it is looked at again
    // right before the rename.
    enum class Overwrite { Write, SaveAs, Cancel };
    struct SaveCheck {
        Overwrite answer = Overwrite::Write;
        std::optional<sys::FilePlace> place;
        bool checked = false;
        std::optional<model::ProjectFileSource> mayReplace;  // empty: no file
    };
    SaveCheck ConfirmOverwrite(const QString& path);
    // Puts back the project an initialisation started from (its bytes),
    // marked modified.
    void PutBackProject(const std::vector<std::uint8_t>& configured);

    std::unique_ptr<CTRELVAProject> project_;
    std::optional<KnownFile> known_;
    // The save under way (OnSaveDocument for WriteFile).
    std::optional<SaveCheck> saving_;
    // Set when another program saved or removed the file between the check
    // and the rename: the save wrote nothing and checks again.
    bool overtaken_ = false;
    // Set while Save runs (DoFileSave): the document's own file is saved,
    // not a name given for this save.
    bool plainSave_ = false;
    // The save under way was given its name (Save As, a client's SaveAs):
    // a name where no file is any more is free to take.
    bool namedSave_ = false;
    // Set when the user answered Save As at the question (DoSave asks for a name).
    bool saveAsAsked_ = false;
    SaveResult lastSave_ = SaveResult::Cancelled;
    std::string version_;
    // Bytes after the project in the file last read (a note says so).
    std::uint64_t trailingBytes_ = 0;
    std::uint64_t serial_;
};
