#pragma once
// The leak window's document (template 116): one slit leak (the key, an index
// of the project's leak list) in two modes, its width from each slot's
// "Leak Width" function, or its TL computed from that width, the leak's depth
// and flow resistance by the slit-transmission formula. The leak's column of
// a function is the one named by the leak's display name; a function without
// it, or with fewer points, gives missing values, never a read outside it.

#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

#include <array>
#include <vector>

struct TAG_LEAK;

class CLWDataGraphDoc : public CTRELVADataGraphDoc, public windows::BandResult {
public:
    enum Mode { LeakWidth = 0, LeakTl = 1 };

    CLWDataGraphDoc();

    // Stores the leak and computes the TL curves of the slots.
    void SetSelection(std::int32_t key) override;
    // The slots and their "Leak Width" functions, then, once a leak is set,
    // the TL curves of the reloaded slots.
    void RefreshData() override;
    void WriteText(archive::Archive& ar) override;

    int GetMode() const { return mode; }
    void SetMode(int value) { mode = value; }
    // The leak's TL in a slot and band (dB, infinite where the slit lets
    // nothing through); nothing when the slot's function has no value there.
    windows::Value GetLeakTl(int slot, int band) const;
    // The leak's width in a slot and band (m), read from the slot's function.
    windows::Value GetLeakWidth(int slot, int band) const;

    int BandRows() const override;
    windows::Value BandValue(int slot, int row) const override;
    windows::BandLook Look() const override;
    std::optional<windows::GraphTitles> ViewTitles() const override;

private:
    const TAG_LEAK* Leak() const;
    // The leak's column of a slot's function, or -1.
    int LeakColumn(int slot) const;
    void LoadFunctions();
    void CalcLeakCurves();

    int mode = LeakWidth;
    std::array<std::vector<windows::Value>, 5> tlCurves;
};
