#pragma once
// The power contribution window's document (template 115): the level at the
// project's target cavity, band by band, of the total (key -1) or of one
// parts group (the key), as the energy mean over the input-power
// configurations and HBX projects weighted by the averaging matrix, for Base
// and the current case (and the current case's parent, which no layout shows).

#include "shell/CTRELVADataDoc.h"
#include "windows/results/BandResult.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct TAG_PARTSGROUP;

class CPCDataGraphDoc : public CTRELVADataGraphDoc, public windows::BandResult {
public:
    CPCDataGraphDoc();

    // The slots, then the series of Base, the current case and its parent.
    void RefreshData() override;
    // "Total SPL\n\n" or "Parts SPL\n<id>\t<name>\n", the averaging matrix,
    // then the band table.
    void WriteText(archive::Archive& ar) override;

    // The level of a slot in a band (-307 where the energy is not positive);
    // nothing when the series has no such band.
    std::optional<double> GetLevel(int slot, int band) const;
    // The parts group of the key, or null (the total, or a key outside the list).
    const TAG_PARTSGROUP* GetPart() const;
    // "Total SPL", or "SPL[<name of the group>]".
    QString GetGraphTitle() override;
    const std::string& GetCavityName() const { return cavityName; }

    // Recomputes the series of a slot; nothing without its process.
    void CalcSeries(int slot);

    // Every band is a row; the level of the slot in dB.
    int BandRows() const override;
    windows::Value BandValue(int slot, int row) const override { return GetLevel(slot, row); }
    windows::BandLook Look() const override;
    // The graph title as title and caption, no subtitle.
    std::optional<windows::GraphTitles> ViewTitles() const override;

private:
    QString Title() const;

    std::array<std::vector<double>, 5> series;
    std::string cavityName;
};
