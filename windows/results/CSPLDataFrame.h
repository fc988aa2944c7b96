#pragma once
// The SPL window's frame (template 104) and the base of the target SPL
// editor's frame: a selection bar with the input-power configuration (1111),
// the HBX project by its seat-location name (1123) and the cavity (1125),
// filled once when the window is made. A choice in a list selects the SPL
// curves anew and sends the project-changed hint to the window's views.
//
// On a language switch the bar's labels and the seat-location names in its
// list follow the new language; the lists keep their entries and choice.

#include "windows/base/CResultFrame.h"

#include <string>

class CHBXProjectGroup;
class CIPConfigGroup;
class CSPLDataDoc;
class QComboBox;

class CSPLDataFrame : public CResultFrame {
    Q_OBJECT
public:
    // Takes the configuration and HBX project groups of the main document's project.
    explicit CSPLDataFrame(Layout layout);

    // The client, then the bar's lists filled and the document's curves looked up.
    bool OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate) override;
    void OnLanguageChanged() override;

    void InitSelectionBar();
    // The HBX projects of a configuration (its index among the group's
    // children); selects the first and takes its seat key.
    void FillHbxProjectCombo(int configIndex);
    // The project's target cavities; selects the entry named exactly as the
    // target cavity (none when no entry is) and takes that name.
    void FillCavityCombo();

    void OnSelIPConfig();
    void OnSelHbxProject();
    void OnSelCavity();

    QComboBox* Combo(int id) const;
    CSPLDataDoc* GetSplDocument() const { return document_; }

private:
    void ConnectCombos();
    // The seat-location names of the HBX project list in the bundle in force.
    void RenameHbxProjectEntries();
    void Reselect();

    CSPLDataDoc* document_ = nullptr;
    CIPConfigGroup* configs_ = nullptr;
    CHBXProjectGroup* hbxProjects_ = nullptr;
};

// The SPL window's frame: table left (350 wide), graph right, bar 1429.
class CSPLDataGraphFrame : public CSPLDataFrame {
    Q_OBJECT
public:
    CSPLDataGraphFrame();
};
