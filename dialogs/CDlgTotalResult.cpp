/*
 * Shows, band by band, how a process changes the SPL at the target cavity against a reference
 * process. SetData records both processes and their numbers, resets to mode kAll and computes. The
 * mode combo then picks one of four spectra: all, one configuration, one HBX project, or one
 * configuration within one of its HBX projects. The first and second combos hold group indices as
 * item data. Each Calc method first checks that both processes still exist and closes the dialog
 * if not. It then has CTRELVACalc fill m_Spectrum and m_Frequencies and refreshes the readouts and
 * the graph. Copy puts the same spectrum on the clipboard as tab-separated text.
 */
#include "dialogs/CDlgTotalResult.h"

#include "engine/calc/CTRELVACalc.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CIPConfig.h"
#include "model/CIPConfigGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/CommonUtil.h"
#include "platform/framework/Guard.h"
#include "platform/framework/ResourceBundle.h"
#include "platform/framework/Services.h"
#include "platform/graph/GraphControl.h"
#include "resources/resource.h"
#include "shell/ShellUtil.h"
#include "platform/system/NumberText.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QResizeEvent>

#include <cfloat>
#include <cmath>

namespace dialogs {

namespace {

constexpr int kModeCombo = 51401;
constexpr int kFirstCombo = 51402;
constexpr int kSecondCombo = 51403;
// The readout labels for the largest and smallest difference and the frequency of each.
constexpr int kLargest = 51101, kLargestFreq = 51102, kSmallest = 51103, kSmallestFreq = 51104;
constexpr int kGraphHost = 52401;
// The mode entries, in mode order.
constexpr int kModeTexts[] = {35122, 35123, 2110, 35124};
// The difference line: red, 2 pixels, labelled "SPL Diff.".
constexpr graph::ColorRef kLineColour = graph::Rgb(255, 0, 0);
// A difference of exactly 0 is drawn at the smallest normal float, never on the gap mark.
constexpr float kZeroDrawnAs = FLT_MIN;
// Set as the graph's missing-value property in UpdateGraph.
constexpr double kMissingLevel = -307.0;

// The clipboard is refused while a test says so.
bool clipboardFails = false;

}  // namespace

// Test hook; while set, OnEditCopy behaves as if no clipboard existed.
void CDlgTotalResult::SetClipboardFailsForTesting(bool fails) { clipboardFails = fails; }

// The project is fixed at construction; OnInitDialog refuses to open without it.
CDlgTotalResult::CDlgTotalResult(QWidget* owner) : ToolDialog(IDD_TOTAL_RESULT, owner) {
    m_pProject = model::MainProject();
}

// The graph goes first: Qt would delete it with the host anyway.
CDlgTotalResult::~CDlgTotalResult() { m_pGraph.reset(); }

CDlgTotalResult* CDlgTotalResult::OpenDialog(CProcess* reference, CProcess* process, QWidget* owner) {
    if (CDlgTotalResult* open = Instance()) {
        open->BringForward();
        return open;
    }
    // Centred over its owner's window as it appears (a dialog is), and on the screen.
    CDlgTotalResult* dialog = SingleInstance<CDlgTotalResult>::OpenDialog(owner);
    // On failure no data is set and nullptr is returned.
    if (!dialog) return nullptr;
    dialog->SetData(reference, process);
    return dialog;
}

QComboBox* CDlgTotalResult::Combo(int id) const { return Item<QComboBox>(id); }

bool CDlgTotalResult::OnInitDialog() {
    if (!m_pProject) return false;
    // Items are added in kModeTexts order, so a combo index equals the Mode value.
    if (QComboBox* mode = Combo(kModeCombo)) {
        for (int id : kModeTexts) mode->addItem(framework::LoadString(id));
        mode->setCurrentIndex(m_Mode);
        // QComboBox::activated fires only on user choices, so the setCurrentIndex calls in the
        // handlers do not re-enter them.
        connect(mode, &QComboBox::activated, this, [this](int i) { framework::Guarded([&] { OnModeChange(i); }); });
    }
    if (QComboBox* first = Combo(kFirstCombo))
        connect(first, &QComboBox::activated, this, [this](int i) { framework::Guarded([&] { OnSelect1(i); }); });
    if (QComboBox* second = Combo(kSecondCombo))
        connect(second, &QComboBox::activated, this, [this](int i) { framework::Guarded([&] { OnSelect2(i); }); });
    framework::CmdTarget::OnCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    if (QWidget* host = GetDlgItem(kGraphHost))
        m_pGraph = graph::GraphControl::Create(static_cast<int>(graph::GraphKind::Curve), host->rect(), host);
    if (auto* title = Item<QLabel>(IDC_PROCESS_NAME)) title->setFont(shell::CreateBoldFont(title->font()));
    ShowModeControls();
    return true;
}

// Only as many items as both the combo and kModeTexts hold are renamed.
void CDlgTotalResult::RetranslateTexts() {
    if (QComboBox* mode = Combo(kModeCombo))
        for (int i = 0; i < mode->count() && i < static_cast<int>(std::size(kModeTexts)); ++i)
            mode->setItemText(i, framework::LoadString(kModeTexts[i]));
}

std::vector<int> CDlgTotalResult::FilledLabels() const {
    return {IDC_PROCESS_NAME, kLargest, kLargestFreq, kSmallest, kSmallestFreq};
}

// A null process counts as alive. Otherwise the pointer must still be found under its remembered
// number, or be the project's target process.
bool CDlgTotalResult::IsAlive(CProcess* process, int number) const {
    return !process || m_pProject->FindProcessById(static_cast<unsigned>(number)) == process ||
           m_pProject->GetProcess(PROC_TARGET) == process;
}

bool CDlgTotalResult::CheckProcessesAlive() {
    if (IsAlive(m_pReference, m_ReferenceNumber) && IsAlive(m_pProcess, m_ProcessNumber)) return true;
    // Both pointers are cleared before closing, so nothing later reads a deleted process.
    m_pReference = m_pProcess = nullptr;
    CloseSelf();
    return false;
}

void CDlgTotalResult::SetData(CProcess* reference, CProcess* process) {
    m_pReference = reference;
    m_pProcess = process;
    // The numbers are kept so IsAlive can look the processes up again later; a missing process
    // records 0.
    m_ReferenceNumber = reference ? reference->GetNumber() : 0;
    m_ProcessNumber = process ? process->GetNumber() : 0;
    m_Mode = kAll;
    if (QComboBox* mode = Combo(kModeCombo)) mode->setCurrentIndex(m_Mode);
    ShowProcessName();
    ShowModeControls();
    CalcTotal();
}

void CDlgTotalResult::ShowProcessName() {
    SetDlgItemText(IDC_PROCESS_NAME, m_pProcess ? QString::fromStdString(m_pProcess->GetName()) : QString());
}

// kAll hides the first combo. kConfigAndProject shows the second combo disabled until a
// configuration is picked in OnSelect1. The other modes hide the second combo.
void CDlgTotalResult::ShowModeControls() {
    QComboBox* first = Combo(kFirstCombo);
    QComboBox* second = Combo(kSecondCombo);
    if (first) first->setVisible(m_Mode != kAll);
    if (second) {
        second->setVisible(m_Mode == kConfigAndProject);
        second->setEnabled(m_Mode != kConfigAndProject);
    }
}

// kAll needs no selection, so nothing is filled.
void CDlgTotalResult::FillSelectionCombo() {
    if (m_Mode == kConfig || m_Mode == kConfigAndProject) FillConfigCombo();
    else if (m_Mode == kProject) FillProjectCombo();
}

void CDlgTotalResult::FillConfigCombo() {
    QComboBox* combo = Combo(kFirstCombo);
    if (!combo) return;
    combo->clear();
    const CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
    // Item data is the group index, which ItemData maps back from a combo position; index -1
    // leaves nothing chosen.
    for (int i = 0; configs && i < configs->GetChildCount(); ++i)
        combo->addItem(QString::fromStdString(configs->GetChild(i)->GetName()), i);
    combo->setCurrentIndex(-1);
}

void CDlgTotalResult::FillProjectCombo() {
    QComboBox* combo = Combo(kFirstCombo);
    if (!combo) return;
    combo->clear();
    const CHBXProjectGroup* projects = m_pProject->GetHbxProjectGroup();
    for (int j = 0; projects && j < projects->GetChildCount(); ++j)
        combo->addItem(QString::fromStdString(projects->GetProject(j)->GetSeatLocationName()), j);
    combo->setCurrentIndex(-1);
}

void CDlgTotalResult::FillProjectsOfConfig(const std::string& configName) {
    QComboBox* combo = Combo(kSecondCombo);
    if (!combo) return;
    combo->clear();
    const CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
    const CHBXProjectGroup* projects = m_pProject->GetHbxProjectGroup();
    const CIPConfig* config = configs ? configs->FindConfig(configName) : nullptr;
    // Entries whose index is outside the HBX project group are skipped, so position and data can
    // differ. Entries 0, 5, 2 with three projects give position 1 holding index 2.
    for (int e = 0; config && projects && e < config->GetProjectCount(); ++e) {
        const int index = config->GetProjectIndex(e);
        if (const CHBXProject* project = index >= 0 && index < projects->GetChildCount() ? projects->GetProject(index)
                                                                                          : nullptr)
            combo->addItem(QString::fromStdString(project->GetSeatLocationName()), index);
    }
    combo->setCurrentIndex(-1);
}

// Gives -1 for a missing combo, an out-of-range position or non-integer data, and every caller
// rejects -1.
int CDlgTotalResult::ItemData(int comboId, int position) const {
    const QComboBox* combo = Combo(comboId);
    if (!combo || position < 0 || position >= combo->count()) return -1;
    bool ok = false;
    const int data = combo->itemData(position).toInt(&ok);
    return ok ? data : -1;
}

// --- the spectra ---------------------------------------------------------------

void CDlgTotalResult::CalcTotal() {
    if (!CheckProcessesAlive()) return;
    CTRELVACalc calc(m_pProject);
    calc.GetModSpectrum(m_pProject->GetTargetCavityName(), m_pReference, m_pProcess, m_Spectrum, m_Frequencies);
    UpdateMinMax();
    UpdateGraph();
}

void CDlgTotalResult::CalcForConfig(int position) {
    const CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
    const int index = ItemData(kFirstCombo, position);
    // CheckProcessesAlive runs first and may close the dialog, leaving spectrum and graph
    // unchanged.
    if (!CheckProcessesAlive() || !configs || index < 0 || index >= configs->GetChildCount()) return;
    CTRELVACalc calc(m_pProject);
    calc.GetModSpectrumOfConfig(configs->GetChild(index)->GetName(), m_pProject->GetTargetCavityName(), m_pReference,
                                m_pProcess, m_Spectrum, m_Frequencies);
    UpdateMinMax();
    UpdateGraph();
}

void CDlgTotalResult::CalcForProject(int position) {
    const CHBXProjectGroup* projects = m_pProject->GetHbxProjectGroup();
    const int index = ItemData(kFirstCombo, position);
    if (!CheckProcessesAlive() || !projects || index < 0 || index >= projects->GetChildCount()) return;
    CTRELVACalc calc(m_pProject);
    calc.GetModSpectrumOfProjects(m_pProject->GetTargetCavityName(), projects->GetProject(index), m_pReference,
                                  m_pProcess, m_Spectrum, m_Frequencies);
    UpdateMinMax();
    UpdateGraph();
}

void CDlgTotalResult::CalcForConfigAndProject(int configPosition, int projectPosition) {
    const CIPConfigGroup* configs = m_pProject->GetIPConfigGroup();
    const CHBXProjectGroup* projects = m_pProject->GetHbxProjectGroup();
    const int config = ItemData(kFirstCombo, configPosition);
    const int project = ItemData(kSecondCombo, projectPosition);
    if (!CheckProcessesAlive() || !configs || !projects || config < 0 || config >= configs->GetChildCount() ||
        project < 0 || project >= projects->GetChildCount())
        return;
    CTRELVACalc calc(m_pProject);
    // The calculation takes the configuration name and the seat location key name, not the text
    // shown in the combo.
    calc.GetModSpectrumOfProject(configs->GetChild(config)->GetName(),
                                 GetSeatLocationKeyName(*projects->GetProject(project)),
                                 m_pProject->GetTargetCavityName(), m_pReference, m_pProcess, m_Spectrum,
                                 m_Frequencies);
    UpdateMinMax();
    UpdateGraph();
}

// --- readouts and graph --------------------------------------------------------

void CDlgTotalResult::UpdateMinMax() {
    // Only bands present in both vectors are read.
    const size_t count = std::min(m_Spectrum.size(), m_Frequencies.size());
    // No band could be compared: nothing to read out.
    if (count == 0) {
        ClearReadouts();
        return;
    }
    // The comparisons are strict, so ties keep the first band. Differences {-1, 3, 3, -1} give
    // largest 3 at band 1 and smallest -1 at band 0.
    double largest = -3.4028234663852886e38, smallest = 3.4028234663852886e38;
    size_t atLargest = 0, atSmallest = 0;
    for (size_t i = 0; i < count; ++i) {
        if (m_Spectrum[i] > largest) largest = m_Spectrum[i], atLargest = i;
        if (m_Spectrum[i] < smallest) smallest = m_Spectrum[i], atSmallest = i;
    }
    // A change that rounds to nothing reads "0.0", as in the project window.
    SetDlgItemText(kLargest, QString::fromStdString(text::FormatShown("%.1f", largest)));
    SetDlgItemText(kLargestFreq, QString::asprintf("%g", m_Frequencies[atLargest]));
    SetDlgItemText(kSmallest, QString::fromStdString(text::FormatShown("%.1f", smallest)));
    SetDlgItemText(kSmallestFreq, QString::asprintf("%g", m_Frequencies[atSmallest]));
}

void CDlgTotalResult::ClearReadouts() {
    for (int id : {kLargest, kLargestFreq, kSmallest, kSmallestFreq}) SetDlgItemText(id, QString());
}

void CDlgTotalResult::UpdateGraph() {
    graph::GraphControl* g = m_pGraph.get();
    // Without a graph, or while it cannot rebuild, the data is kept but nothing is drawn.
    if (!g || !g->CanRebuild()) return;
    namespace prop = graph::prop;
    const int n = static_cast<int>(std::min(m_Spectrum.size(), m_Frequencies.size()));
    g->SetInt(prop::SubsetCount, 1);
    g->SetInt(prop::PointCount, n);
    // The range limits come from the true differences, not from the substituted zero value.
    double smallest = FLT_MAX, largest = -FLT_MAX;
    for (int i = 0; i < n; ++i) {
        const double d = m_Spectrum[static_cast<size_t>(i)];
        g->SetFloatCell(prop::XData, 0, i, static_cast<float>(m_Frequencies[static_cast<size_t>(i)]));
        g->SetFloatCell(prop::YData, 0, i, d == 0.0 ? kZeroDrawnAs : static_cast<float>(d));
        smallest = std::min(smallest, d);
        largest = std::max(largest, d);
    }
    g->SetColorArray(prop::SubsetColors, {kLineColour});
    g->SetArray(prop::SubsetLineTypes, std::vector<int>{graph::MediumSolid});
    g->SetTextElement(prop::SubsetLabels, 0, QStringLiteral("SPL Diff."));
    g->SetText(prop::MainTitle, QString());
    g->SetText(prop::SubTitle, QString());
    g->SetText(prop::XAxisLabel, QStringLiteral("Freq [Hz]"));
    g->SetInt(prop::XScale, graph::ScaleLog);
    g->SetText(prop::YAxisLabel, QStringLiteral("SPL Diff. [dB]"));
    g->SetInt(prop::YScale, graph::ScaleLinear);
    if (n > 0) {
        // Whole decibels around the data: truncated towards zero, then one more.
        g->SetInt(prop::YRangeMode, graph::RangeManual);
        // Differences from -2.7 to 4.2 give trunc(-2.7)-1 = -3 and trunc(4.2)+1 = 5.
        g->SetArray(prop::YMin, std::vector<double>{std::trunc(smallest) - 1.0});
        g->SetArray(prop::YMax, std::vector<double>{std::trunc(largest) + 1.0});
    } else {
        // Nothing to draw: the control's own range.
        g->SetInt(prop::YRangeMode, 0);
    }
    g->SetArray(prop::MissingValue, std::vector<double>{kMissingLevel});
    // The properties set above take effect only after reinitialising, and the image is then
    // redrawn.
    g->Reinitialize();
    g->ResetImage();
    g->update();
}

// --- user actions --------------------------------------------------------------

void CDlgTotalResult::OnModeChange(int position) {
    // The readouts are cleared even when the position is rejected.
    ClearReadouts();
    if (position < 0 || position > kConfigAndProject) return;
    m_Mode = position;
    if (QComboBox* mode = Combo(kModeCombo)) mode->setCurrentIndex(m_Mode);
    ShowModeControls();
    // The selection combo is refilled with nothing chosen, so an earlier choice is dropped.
    FillSelectionCombo();
    // The other modes keep graph and spectrum until a selection is made.
    if (m_Mode == kAll) CalcTotal();
}

void CDlgTotalResult::OnSelect1(int position) {
    ClearReadouts();
    QComboBox* first = Combo(kFirstCombo);
    if (!first || position < 0 || position >= first->count()) return;
    first->setCurrentIndex(position);
    if (m_Mode == kConfigAndProject) {
        // The configuration is looked up by its shown name; the calculation waits until OnSelect2
        // picks a project.
        FillProjectsOfConfig(first->itemText(position).toStdString());
        if (QComboBox* second = Combo(kSecondCombo)) second->setEnabled(true);
    } else if (m_Mode == kConfig) {
        CalcForConfig(position);
    } else if (m_Mode == kProject) {
        CalcForProject(position);
    }
}

void CDlgTotalResult::OnSelect2(int position) {
    ClearReadouts();
    QComboBox* first = Combo(kFirstCombo);
    QComboBox* second = Combo(kSecondCombo);
    // A project choice needs a configuration already chosen in the first combo.
    if (!first || !second || first->currentIndex() < 0 || position < 0 || position >= second->count()) return;
    second->setCurrentIndex(position);
    CalcForConfigAndProject(first->currentIndex(), position);
}

QString CDlgTotalResult::GetVisibleComboText(int id) const {
    const QComboBox* combo = Combo(id);
    // Hidden or unchosen combos give empty text, so the header line always keeps three
    // tab-separated fields.
    if (!combo || combo->isHidden() || combo->currentIndex() < 0) return QString();
    return combo->currentText();
}

QString CDlgTotalResult::ClipboardText() const {
    // The text holds the process name, then mode and choices, then a heading, then one line of
    // frequency and difference per band, such as "100\t-1.5".
    QString text = QString::fromStdString(m_pProcess ? m_pProcess->GetName() : std::string()) + '\n';
    text += GetVisibleComboText(kModeCombo) + '\t' + GetVisibleComboText(kFirstCombo) + '\t' +
            GetVisibleComboText(kSecondCombo) + '\n';
    text += QStringLiteral("Freq.[Hz]\tdelta SPL [dB]\n");
    const size_t n = std::min(m_Spectrum.size(), m_Frequencies.size());
    for (size_t i = 0; i < n; ++i) text += QString::asprintf("%g\t%g\n", m_Frequencies[i], m_Spectrum[i]);
    return text;
}

void CDlgTotalResult::OnEditCopy() {
    // A deleted process closes the dialog instead of copying stale data.
    if (!CheckProcessesAlive()) return;
    QClipboard* clipboard = clipboardFails ? nullptr : QApplication::clipboard();
    if (!clipboard) {
        framework::MessageBoxId(IDS_CLIPBOARD_UNAVAILABLE);
        return;
    }
    clipboard->setText(ClipboardText());
    framework::MessageBoxId(IDS_COPIED_TO_CLIPBOARD);
}

void CDlgTotalResult::resizeEvent(QResizeEvent* event) {
    ToolDialog::resizeEvent(event);
    // The graph is a child of the host and is resized to the host's own rect, not moved.
    if (m_pGraph)
        if (QWidget* host = GetDlgItem(kGraphHost)) m_pGraph->setGeometry(host->rect());
}

}  // namespace dialogs
