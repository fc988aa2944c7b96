// The input-power weight configuration (modal, template 1439): the weight of
// each input-power configuration, and for the configuration clicked its
// weight per band (a band whose box is off weighs 0) and per HBX project that
// uses its input power. It works on copies of the configurations and writes
// them all back on OK; Cancel changes nothing.
//
// A cell the user did not touch stands for the value it was filled from, not
// for its two-decimal text, so OK never turns a weight of 0.004 into 0; a
// cell whose edit the user finished stands for what was typed.
#pragma once

#include "dialogs/CWeightListCtrl.h"
#include "platform/framework/Dialog.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

class CIPConfig;
class CTRELVAProject;

class CDlgWeightConfig : public framework::Dialog {
    Q_OBJECT
public:
    // Bound to the main document's project.
    explicit CDlgWeightConfig(QWidget* parent);
    ~CDlgWeightConfig() override;

    void LoadConfigs();
    void FillConfigList();
    void FillBandList();
    void FillProjectList();
    void StoreConfigWeights();
    void StoreBandWeights();
    void StoreProjectWeights();
    void SaveConfigs();
    void ApplyBandWeightsToAll();
    void ApplyProjectWeightsToAll();
    void OnConfigClick();
    void OnCheckAll();
    void OnBandItemChanged(int row, bool checked);
    void OnApplyToAll();

    CWeightListCtrl* BandList() const { return m_pBandList; }
    CWeightListCtrl* ProjectList() const { return m_pProjectList; }
    CWeightListCtrl* ConfigList() const { return m_pConfigList; }
    CIPConfig* CurrentConfig() const { return m_pCurrent; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    // The texts a list was filled with and the values they stand for.
    class FilledTexts {
    public:
        void Clear() { m_Cells.clear(); }
        void Record(int row, const QString& text, double value) { m_Cells[row] = {text, value}; }
        void Forget(int row) { m_Cells.erase(row); }
        // The value the row's text stands for: the filled value while the
        // text is unchanged, else the number of the text (0 when none).
        double Value(int row, const QString& text) const;

    private:
        std::map<int, std::pair<QString, double>> m_Cells;
    };

    double BandRowWeight(int row) const;
    double ProjectRowWeight(int row) const;

    CWeightListCtrl* m_pBandList = nullptr;
    CWeightListCtrl* m_pProjectList = nullptr;
    CWeightListCtrl* m_pConfigList = nullptr;
    CTRELVAProject* m_pProject = nullptr;
    std::vector<std::unique_ptr<CIPConfig>> m_Configs;
    CIPConfig* m_pCurrent = nullptr;
    FilledTexts m_ConfigTexts, m_BandTexts, m_ProjectTexts;
};
