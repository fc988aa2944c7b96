#pragma once
// The bases of every result document (templates 104 to 121 but 117): a
// reference to the main document's project and its five process slots. The
// documents are never saved: Save, Save As and Close act on the main project
// document. The window families derive from these and add their curves.

#include "platform/framework/Document.h"

#include <QString>

#include <array>
#include <cstdint>

class CProcess;
class CTRELVAProject;
class CVmUnfixVecFunc;

namespace archive {
class Archive;
}

class CTRELVADataDoc : public framework::Document {
public:
    // Takes the main document's project (null without one) and loads the slots.
    CTRELVADataDoc();
    ~CTRELVADataDoc() override;

    CTRELVAProject* GetProject() const { return project; }
    CProcess* GetProcess(int slot) const;

    // Reloads the process slots; a family recomputes its curves after calling this.
    virtual void RefreshData();
    virtual QString GetGraphTitle() { return {}; }
    virtual QString GetGraphSubTitle() { return {}; }
    virtual QString GetTitleText() { return GetGraphTitle(); }

    // The kind (element type) of the process in the Current slot.
    int GetCurrentProcessType() const;

    // The project is being closed or replaced: the document lets go of it.
    void DetachProject();

    // Whether the document is bound to the given case or to one below it: a
    // window made for one case that cannot turn to another. Such a window
    // closes before the case is deleted; the others read their slots again
    // after the deletion's update.
    virtual bool IsBoundToCase(const CProcess& doomed) const
    {
        (void)doomed;
        return false;
    }

protected:
    CTRELVAProject* project = nullptr;
    std::array<CProcess*, 5> processes{};

private:
    void LoadSlots();
    // Static: Close runs it after this document was deleted.
    static void RouteToMainDocument(int command);
};

// A result document that answers for one key (a parts group, a pair, a leak)
// and exports its values as text.
class CTRELVADataGraphDoc : public CTRELVADataDoc {
public:
    CTRELVADataGraphDoc();

    // The tab-separated text of the result (the table's copy): fields
    // separated by a tab, each line ended by a single line feed, numbers in
    // the C locale.
    virtual void WriteText(archive::Archive& ar) { (void)ar; }
    // Stores the key; a family may recompute.
    virtual void SetSelection(std::int32_t key) { key_ = key; }
    std::int32_t GetKey() const { return key_; }

    // The curve of a process slot (null when the family keeps none there).
    CVmUnfixVecFunc* GetCurve(int slot) const;

protected:
    // One curve per process slot. The family decides what they point to and
    // whether it owns them: the TL documents keep the slots' "TL" functions
    // here (one row per parts group), read by band and row.
    std::array<CVmUnfixVecFunc*, 5> curves{};

private:
    std::int32_t key_ = -1;
};

// The two keys of the ST(In)-panel TL window (a parts group and a plate),
// which the window operation compares and sets directly. The window's
// document (a TL document of the result windows) carries them.
class CStTlDataKeys {
public:
    virtual ~CStTlDataKeys() = default;
    std::int32_t GetPartIndex() const { return partIndex_; }
    std::int32_t GetPlateIndex() const { return plateIndex_; }
    void SetIndices(std::int32_t part, std::int32_t plate)
    {
        partIndex_ = part;
        plateIndex_ = plate;
    }

private:
    std::int32_t partIndex_ = -1;
    std::int32_t plateIndex_ = -1;
};

// The dissipation documents (ST(In) and panel): one selected entry.
class CDlfDataGraphDoc : public CTRELVADataDoc {
public:
    std::int32_t GetSelection() const { return selection_; }
    // Stores the index; the families recompute their curves for it.
    virtual void SetSelection(std::int32_t index) { selection_ = index; }

private:
    std::int32_t selection_ = -1;
};

// The 3D model document's part the shell relies on: it hides with its frame
// until the project closes it.
class C3DModelDocBase : public framework::Document {
public:
    void SetCanClose(bool canClose) { canClose_ = canClose; }
    bool CanClose() const { return canClose_; }
    // Closable: the framework's answer. Otherwise the next window comes
    // forward, the frame hides, and the answer is no.
    bool CanCloseFrame(framework::ChildFrame* frame) override;

private:
    bool canClose_ = true;
};
