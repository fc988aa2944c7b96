#pragma once
// The TL window's frame (templates 107 and 119): table left, graph right,
// bar 1430, table column 280 wide.

#include "windows/base/CResultFrame.h"

class CTLDataGraphFrame : public CResultFrame {
    Q_OBJECT
public:
    CTLDataGraphFrame();
};
