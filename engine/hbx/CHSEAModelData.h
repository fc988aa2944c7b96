#pragma once
// The in-memory HSEA model of one HBX model: subsystems and bands (CVmData),
// and as children, in this order, the global CLFs (CGClfData), the loss-factor
// matrix and the modal densities, both reduced to the subsystems whose wave
// type is 2 (plate bending fields "-F" and cavities "-"). Read from the HSEA
// export text (docs/hsea-text.md) after its header lines; the band workers
// copy bands of it and add the global CLFs of a group with ApplyGlobalClfs.

#include <string>
#include <vector>

#include "engine/hbx/CGClfData.h"
#include "platform/elements/CVmData.h"

class CTRELVAProject;
class CVmMatFunc;
class CVmVecFunc;

class CHSEAModelData : public CVmData {
public:
    static constexpr const char* kClassName = "CHSEAModelData";
    static constexpr int kMessageLimit = 256;

    CHSEAModelData();

    // Reads the model, the matrix, the modal densities, the unused damping
    // vector and the global CLFs. A damaged file shows the error's text (cut
    // to 256 characters) and gives false; nothing is added unless all was read.
    bool Import(elements::LineReader& in) override;
    // Builds the reduced matrix and modal densities (children 2 and 3) from
    // the full ones.
    void BuildElements(const CVmMatFunc& matrix, const CVmVecFunc& modalDensity);

    CGClfData* GetGClfData() const;

    // Adds the global CLFs to band `matrixBand` of `eta` (a matrix over this
    // model's reduced table) using the model's values of band `band`: the top
    // level (input check on), the group of `groupName` (mirrored name
    // allowed) and "Common Global CLFs". The project answers the input flags
    // (null: the main document's project).
    void ApplyGlobalClfs(CVmMatFunc& eta, const std::string& groupName, int band, int matrixBand,
                         const CTRELVAProject* project = nullptr) const;
    // The same on a row-major N x N band matrix over the reduced table.
    void ApplyGlobalClfs(double* eta, int size, const std::string& groupName, int band,
                         const CTRELVAProject* project = nullptr) const;
    // The sum of every global CLF's entries in each column of the reduced
    // table at band `band` (every function of every group once, both
    // directions used, a direction of 0 beside one that is not taken as
    // 1e-20, as a solve matrix takes it): what the whole network adds to each
    // column of the loss-factor matrix (at most 0 each). Every solve matrix
    // holds some of these entries, so its column sums to at least the whole
    // network's. Empty without global CLFs.
    void GetGlobalClfColumnSums(int band, std::vector<double>& sums) const;
    // One group's CLFs (see ApplyGlobalClfs).
    void ApplyClfGroup(double* eta, int size, const std::string& groupName, const CMElement* group, int band,
                       bool checkInputs, const CTRELVAProject* project = nullptr) const;

    std::string_view ClassName() const override { return kClassName; }

protected:
    CHSEAModelData(const CHSEAModelData&) = default;
    std::unique_ptr<CMElement> Clone() const override;
};
