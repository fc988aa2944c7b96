#pragma once
// The SPL window's documents (template 104, and the target SPL editor's base):
// a selection of input-power configuration, HBX project (by its seat key) and
// cavity, and for each process slot the SPL function of that selection, which
// the processes already hold ("SPL[<configuration>]-<seat key>-<cavity>").
// The document owns none of the functions.

#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

#include <array>
#include <optional>
#include <string>

class CVmFunc;

// The selection and its look-up; no key, no export format of its own.
class CSPLDataDoc : public CTRELVADataDoc {
public:
    // The cavity starts as the project's target cavity name.
    CSPLDataDoc();

    // The slots, then the curves of the selection.
    void RefreshData() override;
    // Looks the curves of the current selection up.
    virtual void RefreshSpl() = 0;
    // The window's tab-separated text.
    virtual void WriteText(archive::Archive& ar) = 0;

    // The seat key of the first HBX project of the group shown under this
    // seat-location name (empty when none is).
    void SetHbxProject(const std::string& seatLocationName);
    void SetConfigName(std::string name) { configName = std::move(name); }
    void SetSeatKey(std::string key) { seatKey = std::move(key); }
    void SetCavityName(std::string name) { cavityName = std::move(name); }
    const std::string& GetConfigName() const { return configName; }
    const std::string& GetSeatKey() const { return seatKey; }
    const std::string& GetCavityName() const { return cavityName; }

protected:
    std::string configName;
    std::string seatKey;
    std::string cavityName;
};

class CSPLDataGraphDoc : public CSPLDataDoc, public windows::BandResult {
public:
    // Each slot's function of the selection; the OwnTarget entry, shown as
    // "Target", falls back to the Target process's function.
    void RefreshSpl() override;
    void WriteText(archive::Archive& ar) override;

    CVmFunc* GetSpl(int slot) const;
    // The level of a slot's curve in a band; nothing without a curve or
    // beyond its points.
    std::optional<double> GetLevel(int slot, int band) const;
    // The curve shown as "Target" (the OwnTarget entry).
    std::optional<double> GetTargetLevel(int band) const;

    // Every band is a row; the level of the slot in dB, the case compared with Target.
    int BandRows() const override;
    windows::Value BandValue(int slot, int row) const override { return GetLevel(slot, row); }
    windows::BandLook Look() const override;

protected:
    std::array<CVmFunc*, 5> spl{};
};
