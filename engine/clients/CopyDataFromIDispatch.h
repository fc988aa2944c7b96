#pragma once
// Fills a function of the element library from a function object of the SEA
// modeller (the element library's CopyDataFromIDispatch): the band axis, the
// column (or row and column) names and every value, in a few round trips.
// False when no object is given or the object's data do not fit together;
// the function is changed only when everything was read. Server errors pass
// through as automation exceptions.

#include "engine/clients/CDispatch.h"

class CVmFunc;
class CVmVecFunc;
class CVmMatFunc;

bool CopyDataFromIDispatch(CVmFunc& function, const CDispatch& object);
// Vector functions and their kin (CVmUnfixVecFunc, CVmClfFunc, CVmCavity2Func).
bool CopyDataFromIDispatch(CVmVecFunc& function, const CDispatch& object);
bool CopyDataFromIDispatch(CVmMatFunc& function, const CDispatch& object);
