#pragma once
// The target SPL editor's frame (template 105): the SPL selection bar from
// template 1440 (with the target cavities button 1155), on the left the
// table above the form (the form keeps the lowest 140 pixels), the graph on
// the right (the left column 350 wide).

#include "windows/results/CSPLDataFrame.h"

class CTargetSPLFrame : public CSPLDataFrame {
    Q_OBJECT
public:
    CTargetSPLFrame();

    // 1155: the target cavities; the SPL the chosen cavities lack is computed
    // (earlier Target edits kept), the cavity list is filled again and the
    // window refreshes. Cancel, no cavity ticked or a failed computation
    // change nothing.
    void OnSelectTargetCavity();
};
