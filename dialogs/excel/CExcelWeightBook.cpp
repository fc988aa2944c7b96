/*
 * Carries a process's weights into a new workbook and back. ExportToExcel has the derived class
 * write its sheets into an in-memory workbook, which the wrapper then shows. CloseExcel reads the
 * saved file back and runs the derived ReadWorkbook, which queues each column through
 * StoreWeightColumn. The queue reaches the weight functions only when nothing was refused. The
 * column helpers write, read and check band rows, with the band frequencies in column B, and every
 * failure path leaves the weights as they were and reports through a message box.
 */
#include "dialogs/excel/CExcelWeightBook.h"

#include "dialogs/excel/SheetCheck.h"

#include "engine/project/ProjectServices.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/ModelContext.h"
#include "model/ProjectTypes.h"
#include "platform/elements/CVmVecFunc.h"
#include "platform/framework/Services.h"
#include "platform/system/NumberText.h"
#include "platform/system/TextCut.h"
#include "platform/workbook/Workbook.h"
#include "resources/resource.h"

#include <cmath>

namespace {

// Puts the caller's text, when given, on a line above the generic operation-failed text.
void ShowFailure(const QString& first = {}) {
    const QString failed = framework::MessageText(IDS_OPERATION_FAILED);
    framework::MessageBox(first.isEmpty() ? failed : first + QLatin1Char('\n') + failed,
                          framework::MB_OK | framework::MB_ICONEXCLAMATION);
}

}  // namespace

CExcelWeightBook::CExcelWeightBook() : m_pProject(model::MainProject()) {}

CExcelWeightBook::~CExcelWeightBook() { m_Excel.Terminate(); }

int CExcelWeightBook::BandCount() const { return m_pProject ? m_pProject->GetBandCount() : 0; }

bool CExcelWeightBook::ExportToExcel(CProcess* process) {
    if (!m_pProject) return false;
    // Without a process the Base is exported; the process kept here also decides whether
    // CloseExcel reads anything back.
    m_pProcess = process ? process : m_pProject->GetProcess(PROC_BASE);
    if (!m_pProcess) return false;
    m_Excel.CreateApplication(false);
    m_Excel.SetVisible(true);
    {
        project::WaitCursor wait;
        m_Excel.OpenWorkbook(nullptr);
        WriteWorkbook();
    }
    if (m_Excel.ShowWorkbook(BaseName())) return true;
    // The refused sheet name, when the wrapper has one, is reported in place of its failure text;
    // either way the in-memory workbook is then dropped unsaved.
    if (!m_Excel.RefusedSheetName().empty()) {
        ShowFailure(framework::MessageText(IDS_SHEET_NAME_REFUSED, {text::CutForMessage(m_Excel.RefusedSheetName())}));
    } else {
        framework::MessageBox(m_Excel.FailureText(), framework::MB_OK | framework::MB_ICONEXCLAMATION);
    }
    m_Excel.CloseWorkbook(false, nullptr);
    return false;
}

bool CExcelWeightBook::CloseExcel() {
    if (!m_pProcess || m_pProcess->GetType() != ET_PROCESS_BASE) return false;  // only the Base is read back
    using ReadBack = workbook::DesktopSession::ReadBack;
    ReadBack result;
    QString refused;
    // Starts from an empty queue and no refusal, so an earlier failed read-back leaves nothing
    // behind.
    m_Pending.clear();
    m_Refused = false;
    do {  // a retry after the user saved reads the same file again
        project::WaitCursor wait;
        result = m_Excel.ReadBackSaved();
        if (result == ReadBack::Read) {
            // A refusal ends the loop as well, since result is then Read; only Unchanged followed
            // by Retry goes round again.
            try {
                ReadWorkbook();
            } catch (const dialogs::sheets::Refused& e) {
                refused = QString::fromStdString(e.what());
            }
        }
    } while (result == ReadBack::Unchanged && m_Excel.AskToSaveAndRetry());
    // A refusal thrown partway through may already have queued some columns; clearing them keeps
    // the read-back all or nothing.
    if (!refused.isEmpty()) {
        m_Pending.clear();
        m_Refused = true;
        ShowFailure(refused);
        return false;
    }
    switch (result) {
    case ReadBack::Read:
        // The queue is applied only here, each column up to the shorter of its data count and the
        // values read.
        for (const PendingColumn& pending : m_Pending) {
            for (int b = 0; b < pending.weights->GetDataCount() && b < static_cast<int>(pending.values.size()); ++b)
                pending.weights->DataValue(b, pending.column) = pending.values[static_cast<size_t>(b)];
        }
        m_Pending.clear();
        {
            // The values taken from formulas are listed, since the file may hold placeholders.
            const std::string note = dialogs::sheets::FormulaValuesNote(m_Excel);
            m_Excel.CloseWorkbook(false, nullptr);
            m_Excel.Terminate();
            project::GetProjectServices().SetDocumentModified();
            if (!note.empty())
                framework::MessageBox(QString::fromStdString(note), framework::MB_OK | framework::MB_ICONINFORMATION);
        }
        return true;
    case ReadBack::Unchanged:  // the user gave up at message 2231
        // m_Refused stays false, so the caller can tell the user's cancel from a failure.
        return false;
    case ReadBack::Failed:   // damaged, encrypted, unreadable: the user may save it anew and have it read again
    case ReadBack::Missing:  // gone: the user may put it back and have it read again
        m_Refused = true;
        framework::MessageBox(m_Excel.FailureText(), framework::MB_OK | framework::MB_ICONEXCLAMATION);
        return false;
    }
    return false;
}

void CExcelWeightBook::WriteFrequencies(int firstRow) {
    for (int b = 0; b < BandCount(); ++b) m_Excel.SetCellNumber(firstRow + b, 2, m_pProject->GetFrequency(b), "0.0");
}

void CExcelWeightBook::WriteWeight(int row, int col, double value) {
    // A non-zero weight below 0.005 in size would show as 0.00, so it gets the exponent format:
    // 0.004 shows 4.00E-03, while 0 keeps 0.00.
    const bool small = value != 0.0 && std::fabs(value) < 0.005;
    m_Excel.SetCellNumber(row, col, value, small ? "0.00E+00" : "0.00");
}

double CExcelWeightBook::ReadWeight(int row, int col) const {
    double value = 0.0;
    // A false return from ReadValue gives 0.
    if (!dialogs::sheets::ReadValue(m_Excel, row, col, IDS_WEIGHT_NOT_A_NUMBER, value)) return 0.0;
    return value;
}

void CExcelWeightBook::ExpectText(int row, int col, const std::string& expected) const {
    dialogs::sheets::Expect(m_Excel, row, col, expected);
}

void CExcelWeightBook::ExpectBands(int firstRow) const {
    dialogs::sheets::ExpectBands(m_Excel, *m_pProject, firstRow, 2);
}

void CExcelWeightBook::ExpectSheets(const std::vector<std::string>& exported) {
    dialogs::sheets::ExpectSheets(m_Excel, exported);
}

void CExcelWeightBook::WriteWeightColumn(int firstRow, int col, const CVmVecFunc* weights, int column) {
    if (!weights || column < 0 || column >= weights->GetSubsystemCount()) return;
    // Rows stop at the shorter of the project's band count and the function's data count.
    for (int b = 0; b < BandCount() && b < weights->GetDataCount(); ++b)
        WriteWeight(firstRow + b, col, weights->DataValue(b, column));
}

std::vector<double> CExcelWeightBook::ReadWeightColumn(int firstRow, int col) const {
    std::vector<double> values;
    for (int b = 0; b < BandCount(); ++b) values.push_back(ReadWeight(firstRow + b, col));
    return values;
}

void CExcelWeightBook::StoreWeightColumn(CVmVecFunc* weights, int column, const std::vector<double>& values) {
    if (!weights || column < 0 || column >= weights->GetSubsystemCount()) return;
    std::vector<double> stored = values;
    for (int b = 0; b < weights->GetDataCount() && b < static_cast<int>(stored.size()); ++b) {
        double& value = stored[static_cast<size_t>(b)];
        const double now = weights->DataValue(b, column);
        const double kept = text::KeepWrittenNumber(value, now, workbook::XlsxWrittenNumber(now));
        // A cell that still holds what the export wrote keeps the present weight with all its
        // digits, even a negative one; any other negative value becomes 0. For example, a weight
        // of -0.3 left untouched stays -0.3, while -1 typed in stores 0.
        value = kept == now || value >= 0.0 ? kept : 0.0;
    }
    // Queued, not stored: CloseExcel applies it once ReadWorkbook has finished without a refusal.
    m_Pending.push_back({weights, column, std::move(stored)});
}
