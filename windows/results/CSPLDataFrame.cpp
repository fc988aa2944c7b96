/*
 * Drives the SPL selection bar, where three combo boxes choose the configuration, the HBX project
 * and the cavity. Each choice is written into the document, then the curves are looked up again
 * and the views redrawn. OnCreateClient must bind the document before the combos are wired and
 * filled, since every handler uses document_. The chosen configuration fixes which HBX projects
 * the seat combo offers, so changing it refills that combo and resets the seat key.
 */
#include "windows/results/CSPLDataFrame.h"

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "platform/framework/ChildFrame.h"
#include "platform/framework/Controls.h"
#include "platform/framework/Guard.h"
#include "resources/resource.h"
#include "shell/CTRELVAApp.h"
#include "shell/CTRELVADoc.h"
#include "shell/ShellIds.h"
#include "windows/results/CSPLDataDoc.h"
#include "windows/results/CSPLDataGraphView.h"
#include "windows/results/CSPLDataTableView.h"

#include <QComboBox>

CSPLDataFrame::CSPLDataFrame(Layout layout) : CResultFrame(std::move(layout))
{
    // The configuration and HBX project groups are taken once, from the main project, at
    // construction.
    if (CTRELVAProject* project = model::MainProject()) {
        configs_ = project->GetIPConfigGroup();
        hbxProjects_ = project->GetHbxProjectGroup();
    }
}

bool CSPLDataFrame::OnCreateClient(framework::Document* document, framework::DocTemplate* docTemplate)
{
    document_ = dynamic_cast<CSPLDataDoc*>(document);
    // The document type is checked before the base creates the client; any other document type
    // makes creation fail.
    if (!document_ || !CResultFrame::OnCreateClient(document, docTemplate)) return false;
    ConnectCombos();
    InitSelectionBar();
    return true;
}

void CSPLDataFrame::OnLanguageChanged()
{
    CResultFrame::OnLanguageChanged();
    framework::Guarded([this] { RenameHbxProjectEntries(); });
}

void CSPLDataFrame::RenameHbxProjectEntries()
{
    // The document follows the seat's key, which no language changes.
    QComboBox* configs = Combo(IDC_SPL_IPCONFIG);
    QComboBox* list = Combo(IDC_SPL_SEAT);
    // A current configuration is needed, because the seat combo's item data are positions in that
    // configuration's project list.
    if (!configs || !list || !configs_ || !hbxProjects_ || configs->currentIndex() < 0) return;
    const auto* config = dynamic_cast<const CIPConfig*>(configs_->GetChild(configs->currentData().toInt()));
    if (!config) return;
    // Only the shown text is renamed; the item data, and with them the selection, stay as they
    // were.
    for (int i = 0; i < list->count(); ++i)
        if (const CHBXProject* hbx = hbxProjects_->GetProject(config->GetProjectIndex(list->itemData(i).toInt())))
            list->setItemText(i, QString::fromStdString(hbx->GetSeatLocationName()));
}

QComboBox* CSPLDataFrame::Combo(int id) const
{
    return GetBar() ? framework::FindControlAs<QComboBox>(GetBar(), id) : nullptr;
}

void CSPLDataFrame::ConnectCombos()
{
    // Each combo id is paired with the handler that its activation calls.
    const std::pair<int, void (CSPLDataFrame::*)()> handlers[] = {
        {IDC_SPL_IPCONFIG, &CSPLDataFrame::OnSelIPConfig},
        {IDC_SPL_SEAT, &CSPLDataFrame::OnSelHbxProject},
        {IDC_SPL_CAVITY, &CSPLDataFrame::OnSelCavity},
    };
    // activated is emitted only for a user's choice, not for setCurrentIndex, so filling the
    // combos triggers no handler.
    for (const auto& [id, handler] : handlers)
        if (QComboBox* combo = Combo(id))
            connect(combo, QOverload<int>::of(&QComboBox::activated), this,
                    [this, handler = handler](int) { framework::Guarded([&] { (this->*handler)(); }); });
}

void CSPLDataFrame::InitSelectionBar()
{
    QComboBox* list = Combo(IDC_SPL_IPCONFIG);
    if (list) list->clear();
    if (Combo(IDC_SPL_SEAT)) Combo(IDC_SPL_SEAT)->clear();
    const int count = configs_ ? configs_->GetChildCount() : 0;
    if (list && count > 0) {
        for (int i = 0; i < count; ++i)
            list->addItem(QString::fromStdString(configs_->GetChild(i)->GetElementName()), i);
        // The first configuration is selected and its name given to the document, and then its HBX
        // projects are listed.
        list->setCurrentIndex(0);
        document_->SetConfigName(list->currentText().toStdString());
        FillHbxProjectCombo(0);
    }
    FillCavityCombo();
    // One look-up after all three parts are set; if any part is missing, it finds no curves.
    document_->RefreshSpl();
}

void CSPLDataFrame::FillHbxProjectCombo(int configIndex)
{
    QComboBox* list = Combo(IDC_SPL_SEAT);
    if (!list) return;
    list->clear();
    // The seat key is cleared first, so a configuration without any HBX project leaves it empty.
    document_->SetSeatKey({});
    const auto* config = configs_ ? dynamic_cast<const CIPConfig*>(configs_->GetChild(configIndex)) : nullptr;
    if (!config || !hbxProjects_) return;
    // Item data is the position in the configuration's project list, not the index in the HBX
    // project group.
    for (int j = 0; j < config->GetProjectCount(); ++j)
        if (const CHBXProject* hbx = hbxProjects_->GetProject(config->GetProjectIndex(j)))
            list->addItem(QString::fromStdString(hbx->GetSeatLocationName()), j);
    if (list->count() == 0) return;
    list->setCurrentIndex(0);
    // The first seat is taken, and SetHbxProject resolves its shown name to a seat key.
    document_->SetHbxProject(list->currentText().toStdString());
}

void CSPLDataFrame::FillCavityCombo()
{
    QComboBox* list = Combo(IDC_SPL_CAVITY);
    CTRELVAProject* project = document_->GetProject();
    if (!list || !project) return;
    list->clear();
    std::vector<int> cavities;
    project->GetTargetCavities(cavities);
    // Item data is the position among the target cavities.
    for (int p = 0; p < static_cast<int>(cavities.size()); ++p)
        if (const TAG_SUBSYSTEM* cavity = project->GetCavity(cavities[p]))
            list->addItem(QString::fromStdString(cavity->name), p);
    // The entry named exactly as the curves are looked up, or none.
    const std::string name = project->GetTargetCavityName();
    // findText returns -1 when no entry matches exactly; the shown selection is then cleared while
    // the document still uses the target name.
    list->setCurrentIndex(list->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
    document_->SetCavityName(name);
}

void CSPLDataFrame::Reselect()
{
    document_->RefreshSpl();
    // Every view of the document is redrawn with the new curves.
    document_->UpdateAllViews(nullptr, shell::HINT_PROJECT_CHANGED);
}

void CSPLDataFrame::OnSelIPConfig()
{
    QComboBox* list = Combo(IDC_SPL_IPCONFIG);
    if (!list || list->currentIndex() < 0) return;
    document_->SetConfigName(list->currentText().toStdString());
    // Refilling the seat combo selects its first entry and sets the seat key before the look-up.
    FillHbxProjectCombo(list->currentData().toInt());
    Reselect();
}

void CSPLDataFrame::OnSelHbxProject()
{
    QComboBox* list = Combo(IDC_SPL_SEAT);
    if (!list || list->currentIndex() < 0) return;
    // The shown seat-location name is resolved back to a seat key through the HBX project group.
    document_->SetHbxProject(list->currentText().toStdString());
    Reselect();
}

void CSPLDataFrame::OnSelCavity()
{
    QComboBox* list = Combo(IDC_SPL_CAVITY);
    if (!list || list->currentIndex() < 0) return;
    // The cavity name is taken from the shown text, which is the cavity record's name.
    document_->SetCavityName(list->currentText().toStdString());
    Reselect();
}

// The SPL window itself: the selection bar, and a table 350 wide beside the graph.
CSPLDataGraphFrame::CSPLDataGraphFrame()
    : CSPLDataFrame({IDD_SELECTION_BAR, 350, MakeView<CSPLDataTableView>, MakeView<CSPLDataGraphView>})
{
}
