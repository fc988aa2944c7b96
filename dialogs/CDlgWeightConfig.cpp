/*
 * Edits the weights of the project's input-power configurations on working copies. LoadConfigs
 * copies each configuration, and only OnOK writes the copies back over the originals by position.
 * The top list shows each configuration and its weight. Clicking one stores the band and HBX
 * project lists into the copy shown before (m_pCurrent), then refills both lists for the lowest
 * selected row. A band's weight counts only while its box is checked. Each list keeps, per row,
 * the text it wrote and the exact value behind it (FilledTexts). An untouched cell thus keeps full
 * precision, while an edited or reset cell is parsed from its text.
 */
#include "dialogs/CDlgWeightConfig.h"

#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/ModelContext.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "resources/resource.h"

#include <QAbstractButton>
#include <QHeaderView>

#include <algorithm>

namespace {

constexpr int kColWeight = 1;

// Two decimals, so 1.234 shows as "1.23".
QString WeightText(double value) { return QString::asprintf("%.2f", value); }

// Text that ParseStrictDouble rejects, including empty text, reads as 0.
double NumberOf(const QString& text) {
    double value = 0.0;
    return ParseStrictDouble(text.toStdString(), value) ? value : 0.0;
}

void SetUpList(CWeightListCtrl* list, int titleId, int width) {
    list->SetGridLines(true);
    // Wide enough for the bundle's title (the Japanese ones are longer).
    const QString title = framework::LoadString(titleId);
    // The 12 pixels add room beyond the title's own width.
    width = std::max(width, list->horizontalHeader()->fontMetrics().horizontalAdvance(title) + 12);
    list->InsertColumn(0, title, Qt::AlignLeft, width);
    list->InsertColumn(1, framework::LoadString(IDS_COLUMN_WEIGHT), Qt::AlignLeft, 50);
    list->SetEditColumn(kColWeight);
}

}  // namespace

// While the cell still shows the recorded text, the exact recorded value is returned. A weight of
// 1.234 shown as "1.23" therefore reads back as 1.234. After Forget, even a retyped "1.23" reads
// as 1.23.
double CDlgWeightConfig::FilledTexts::Value(int row, const QString& text) const {
    const auto filled = m_Cells.find(row);
    if (filled != m_Cells.end() && filled->second.first == text) return filled->second.second;
    return NumberOf(text);
}

CDlgWeightConfig::CDlgWeightConfig(QWidget* parent) : Dialog(IDD_WEIGHT_CONFIG, parent) {
    m_pProject = model::MainProject();
}

CDlgWeightConfig::~CDlgWeightConfig() = default;

bool CDlgWeightConfig::OnInitDialog() {
    m_pBandList = Item<CWeightListCtrl>(1107);
    m_pProjectList = Item<CWeightListCtrl>(1123);
    m_pConfigList = Item<CWeightListCtrl>(1110);
    if (!m_pBandList || !m_pProjectList || !m_pConfigList) return false;
    SetUpList(m_pConfigList, IDS_COLUMN_INPUT_POWER, 200);
    m_pConfigList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pBandList->SetCheckBoxes(true);
    SetUpList(m_pBandList, IDS_COLUMN_BAND, 100);
    SetUpList(m_pProjectList, IDS_COLUMN_HBXPROJECT, 100);
    connect(m_pConfigList, &CWeightListCtrl::Clicked, this, [this] { framework::Guarded([this] { OnConfigClick(); }); });
    // A finished edit is the user's value, even one shown like the old one.
    connect(m_pConfigList, &CWeightListCtrl::Edited, this, [this](int row) { m_ConfigTexts.Forget(row); });
    connect(m_pBandList, &CWeightListCtrl::Edited, this, [this](int row) { m_BandTexts.Forget(row); });
    connect(m_pProjectList, &CWeightListCtrl::Edited, this, [this](int row) { m_ProjectTexts.Forget(row); });
    connect(m_pBandList, &CEditListCtrl::ItemCheckChanged, this,
            [this](int row, bool checked) { framework::Guarded([&] { OnBandItemChanged(row, checked); }); });
    framework::CmdTarget::OnCommand(1102, [this] { OnCheckAll(); });
    framework::CmdTarget::OnCommand(1122, [this] { OnApplyToAll(); });
    // The band and project lists stay empty until a configuration is clicked.
    LoadConfigs();
    FillConfigList();
    return true;
}

void CDlgWeightConfig::LoadConfigs() {
    m_Configs.clear();
    m_pCurrent = nullptr;
    const CIPConfigGroup* group = m_pProject ? m_pProject->GetIPConfigGroup() : nullptr;
    for (int k = 0; group && k < group->GetConfigCount(); ++k) {
        // Working on copies leaves the project unchanged when the dialog is cancelled.
        auto copy = std::make_unique<CIPConfig>();
        *copy = *group->GetConfig(k);
        m_Configs.push_back(std::move(copy));
    }
}

void CDlgWeightConfig::FillConfigList() {
    m_pConfigList->DeleteAllItems();
    m_ConfigTexts.Clear();
    for (size_t k = 0; k < m_Configs.size(); ++k) {
        const int row = m_pConfigList->InsertItem(static_cast<int>(k), QString::fromStdString(m_Configs[k]->GetName()));
        const QString text = WeightText(m_Configs[k]->GetWeight());
        m_pConfigList->SetItemText(row, kColWeight, text);
        // Rows map back to m_Configs through this item data.
        m_pConfigList->SetItemData(row, static_cast<qintptr>(k));
        m_ConfigTexts.Record(row, text, m_Configs[k]->GetWeight());
    }
}

void CDlgWeightConfig::FillBandList() {
    if (!m_pCurrent || !m_pProject) return;
    m_pBandList->DeleteAllItems();
    m_BandTexts.Clear();
    for (int band = 0; band < m_pProject->GetBandCount(); ++band) {
        const int row = m_pBandList->InsertItem(band, QString::asprintf("%gHz", m_pProject->GetFrequency(band)));
        // Bands past the configuration's own band count read as 0.
        const double weight = band < m_pCurrent->GetBandCount() ? m_pCurrent->GetBandWeight(band) : 0.0;
        if (weight == 0.0) {
            // A zero band is left unchecked with empty text, and the empty text is recorded as 0.
            m_BandTexts.Record(row, QString(), 0.0);
            continue;
        }
        // The box first: turning it on writes "1.00", which the weight then replaces.
        m_pBandList->SetCheck(row, true);
        const QString text = WeightText(weight);
        m_pBandList->SetItemText(row, kColWeight, text);
        m_BandTexts.Record(row, text, weight);
    }
}

void CDlgWeightConfig::FillProjectList() {
    if (!m_pCurrent || !m_pProject) return;
    m_pProjectList->DeleteAllItems();
    m_ProjectTexts.Clear();
    const CHBXProjectGroup* projects = m_pProject->GetHbxProjectGroup();
    const int projectCount = projects ? projects->GetProjectCount() : 0;
    for (int entry = 0; entry < m_pCurrent->GetProjectCount(); ++entry) {
        // An entry naming an HBX project the project no longer has is not shown.
        const int index = m_pCurrent->GetProjectIndex(entry);
        if (index < 0 || index >= projectCount) continue;
        const int row = m_pProjectList->InsertItem(m_pProjectList->GetItemCount(),
                                                   QString::fromStdString(projects->GetProject(index)->GetSeatLocationName()));
        const double weight = m_pCurrent->GetProjectWeight(entry);
        // A zero weight shows as an empty cell, recorded as 0 so it reads back as 0.
        const QString text = weight == 0.0 ? QString() : WeightText(weight);
        m_pProjectList->SetItemText(row, kColWeight, text);
        // The item data holds the HBX project group index, which FindProject maps to the
        // configuration's entry when storing.
        m_pProjectList->SetItemData(row, index);
        m_ProjectTexts.Record(row, text, weight);
    }
}

double CDlgWeightConfig::BandRowWeight(int row) const {
    // An unchecked band is 0 whatever its cell shows.
    if (!m_pBandList->GetCheck(row)) return 0.0;
    return m_BandTexts.Value(row, m_pBandList->GetItemText(row, kColWeight));
}

double CDlgWeightConfig::ProjectRowWeight(int row) const {
    return m_ProjectTexts.Value(row, m_pProjectList->GetItemText(row, kColWeight));
}

void CDlgWeightConfig::StoreConfigWeights() {
    for (int row = 0; row < m_pConfigList->GetItemCount(); ++row) {
        const auto k = static_cast<size_t>(m_pConfigList->GetItemData(row));
        if (k < m_Configs.size())
            m_Configs[k]->SetWeight(m_ConfigTexts.Value(row, m_pConfigList->GetItemText(row, kColWeight)));
    }
}

void CDlgWeightConfig::StoreBandWeights() {
    if (!m_pCurrent) return;
    // Rows equal band indices and stop at the configuration's band count.
    for (int row = 0; row < m_pBandList->GetItemCount() && row < m_pCurrent->GetBandCount(); ++row)
        m_pCurrent->SetBandWeight(row, BandRowWeight(row));
}

void CDlgWeightConfig::StoreProjectWeights() {
    if (!m_pCurrent) return;
    for (int row = 0; row < m_pProjectList->GetItemCount(); ++row) {
        const int entry = m_pCurrent->FindProject(static_cast<int>(m_pProjectList->GetItemData(row)));
        if (entry >= 0) m_pCurrent->SetProjectWeight(entry, ProjectRowWeight(row));
    }
}

void CDlgWeightConfig::SaveConfigs() {
    CIPConfigGroup* group = m_pProject ? m_pProject->GetIPConfigGroup() : nullptr;
    // The copies go back by position, up to the smaller of the two counts.
    for (int k = 0; group && k < group->GetConfigCount() && k < static_cast<int>(m_Configs.size()); ++k)
        *group->GetConfig(k) = *m_Configs[static_cast<size_t>(k)];
}

void CDlgWeightConfig::ApplyBandWeightsToAll() {
    for (int row = 0; row < m_pBandList->GetItemCount(); ++row) {
        const double weight = BandRowWeight(row);
        // Every copy gets the band weights, but rows past a copy's band count are skipped; nothing
        // reaches the project before OK.
        for (const auto& config : m_Configs)
            if (row < config->GetBandCount()) config->SetBandWeight(row, weight);
    }
}

void CDlgWeightConfig::ApplyProjectWeightsToAll() {
    for (int row = 0; row < m_pProjectList->GetItemCount(); ++row) {
        const int index = static_cast<int>(m_pProjectList->GetItemData(row));
        const double weight = ProjectRowWeight(row);
        for (const auto& config : m_Configs) {
            // Configurations that do not list this HBX project are left unchanged.
            const int entry = config->FindProject(index);
            if (entry >= 0) config->SetProjectWeight(entry, weight);
        }
    }
}

void CDlgWeightConfig::OnConfigClick() {
    // The lists are stored into the previous configuration before it is replaced. With nothing
    // selected, m_pCurrent stays null, so later stores do nothing.
    StoreBandWeights();
    StoreProjectWeights();
    m_pCurrent = nullptr;
    const QModelIndexList selected = m_pConfigList->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    int first = selected.front().row();
    // With several rows selected, the lowest row decides.
    for (const QModelIndex& index : selected) first = std::min(first, index.row());
    const auto k = static_cast<size_t>(m_pConfigList->GetItemData(first));
    if (k >= m_Configs.size()) return;
    m_pCurrent = m_Configs[k].get();
    FillBandList();
    FillProjectList();
}

void CDlgWeightConfig::OnCheckAll() {
    const auto* box = Item<QAbstractButton>(1102);
    // The check box's new state sets every band to 1.00 or clears it, dropping the recorded exact
    // values.
    const bool on = box && box->isChecked();
    for (int row = 0; row < m_pBandList->GetItemCount(); ++row) {
        m_pBandList->SetCheck(row, on);
        m_BandTexts.Forget(row);
        m_pBandList->SetItemText(row, kColWeight, on ? QStringLiteral("1.00") : QString());
    }
}

void CDlgWeightConfig::OnBandItemChanged(int row, bool checked) {
    // Checking a band restarts its weight at 1.00, whatever it was before.
    m_BandTexts.Forget(row);
    m_pBandList->SetItemText(row, kColWeight, checked ? QStringLiteral("1.00") : QString());
}

void CDlgWeightConfig::OnApplyToAll() {
    // The lists are read directly, so the current configuration gets the same values as all
    // others.
    ApplyBandWeightsToAll();
    ApplyProjectWeightsToAll();
}

void CDlgWeightConfig::OnOK() {
    // The current lists go into m_pCurrent before the copies are saved, so the last edits are not
    // lost.
    StoreConfigWeights();
    StoreBandWeights();
    StoreProjectWeights();
    SaveConfigs();
    EndDialog(IDOK);
}
