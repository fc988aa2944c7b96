#include "platform/bands/CGfxUtil.h"

#include <vector>

#include "platform/bands/UiService.h"

// The naming rules are those of docs/naming.md.
namespace {

struct WaveSign {
    std::size_t length = 0;  // characters of the sign at the end of the name
    int type = CGfxUtil::kWaveNone;
};

// A structural sign is "-" and one letter of F, E, S; the acoustic sign a
// lone trailing "-". A name that is nothing but a sign has none.
WaveSign FindWaveSign(const std::string& name)
{
    const std::size_t n = name.size();
    if (n >= 3 && name[n - 2] == '-') {
        switch (name[n - 1]) {
        case 'F':
            return {2, CGfxUtil::kWaveBending};
        case 'E':
            return {2, CGfxUtil::kWaveExtension};
        case 'S':
            return {2, CGfxUtil::kWaveShear};
        default:
            break;
        }
    }
    if (n >= 2 && name[n - 1] == '-')
        return {1, CGfxUtil::kWaveBending};
    return {};
}

// Position of the side letter: the last "_L" or "_R" that ends the name or is
// followed by "-"; npos when the name has no side.
std::size_t FindSideLetter(const std::string& name)
{
    for (std::size_t i = name.size(); i-- > 1;) {
        const char c = name[i];
        if ((c == 'L' || c == 'R') && name[i - 1] == '_' && i >= 2 &&
            (i + 1 == name.size() || name[i + 1] == '-'))
            return i;
    }
    return std::string::npos;
}

}  // namespace

int CGfxUtil::RemoveWaveSign(std::string& name)
{
    const WaveSign sign = FindWaveSign(name);
    if (sign.length == 0)
        return 0;
    name.resize(name.size() - sign.length);
    return 1;
}

int CGfxUtil::GetWaveType(const std::string& name, int) { return FindWaveSign(name).type; }

int CGfxUtil::GetLeftRight(const std::string& name)
{
    const std::size_t at = FindSideLetter(name);
    if (at == std::string::npos)
        return kSideNone;
    return name[at] == 'L' ? kSideLeft : kSideRight;
}

int CGfxUtil::GetSymmetricSubsystem(std::string& name)
{
    const std::size_t at = FindSideLetter(name);
    if (at == std::string::npos)
        return 0;
    name[at] = name[at] == 'L' ? 'R' : 'L';
    return 1;
}

int CGfxUtil::WarningBox(const std::string& text, unsigned flags, const std::string& caption)
{
    return bands::GetUiService().WarningBox(text, flags, caption);
}

void CGfxCalc::MovingAverage(double* values, int count, int window, int* firstFull, int* lastFull)
{
    if (firstFull)
        *firstFull = -1;
    if (lastFull)
        *lastFull = -1;
    if (!values || count <= 0 || window < 2)
        return;
    // A centred window: `before` points before and `after` points after the
    // point (an even window leans one point towards the end).
    const int before = (window - 1) / 2;
    const int after = window - 1 - before;
    const std::vector<double> in(values, values + count);
    for (int i = 0; i < count; ++i) {
        const int lo = i - before < 0 ? 0 : i - before;
        const int hi = i + after >= count ? count - 1 : i + after;
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k)
            sum += in[static_cast<std::size_t>(k)];
        values[i] = sum / (hi - lo + 1);
    }
    if (count >= window) {
        if (firstFull)
            *firstFull = before;
        if (lastFull)
            *lastFull = count - 1 - after;
    }
}
