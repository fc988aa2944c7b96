#pragma once
// The power contribution window's frame (template 115): table left (350
// wide), graph right, bar 27016 with the averaging method (27034): confirmed,
// every open window recomputes with the edited matrix; cancelled, nothing.

#include "windows/base/CResultFrame.h"

class CPCDataGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CPCDataGraphFrame();
    void OnAveMethod();
};
