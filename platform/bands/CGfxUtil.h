#pragma once
// Rules on SEA subsystem names (wave signs, left/right partners) and the
// warning box of the band library. The rules are described in docs/naming.md;
// the SEA modeller names its subsystems by them.

#include <string>

class CGfxUtil {
public:
    // Wave-field codes answered by GetWaveType.
    static constexpr int kWaveNone = 0;        // no wave sign
    static constexpr int kWaveExtension = 1;   // "-E": in-plane extensional field of a plate
    static constexpr int kWaveBending = 2;     // "-F": flexural field of a plate; "-": acoustic field of a cavity
    static constexpr int kWaveShear = 3;       // "-S": in-plane shear field of a plate

    // Sides answered by GetLeftRight.
    static constexpr int kSideNone = 0;
    static constexpr int kSideLeft = 1;        // base name ends with "_L"
    static constexpr int kSideRight = 2;       // base name ends with "_R"

    // Removes the wave sign from the end of the name; returns non-zero when
    // one was removed. A name without a wave sign is left alone.
    static int RemoveWaveSign(std::string& name);
    // The wave-field code of a name (kWave*); the second argument is
    // reserved and ignored.
    static int GetWaveType(const std::string& name, int reserved = 0);
    // When the name has a left/right mirrored partner the name is replaced by
    // the partner's name (wave sign kept) and the result is non-zero;
    // otherwise the name is left alone and the result is 0.
    static int GetSymmetricSubsystem(std::string& name);
    // The side of a subsystem by its name (kSide*), 0 when it has none.
    static int GetLeftRight(const std::string& name);
    // A warning message box through the installed UI service (bands::UiService).
    // Returns the service's answer (1 = OK).
    static int WarningBox(const std::string& text, unsigned flags = 0, const std::string& caption = {});
};

class CGfxCalc {
public:
    // Centred moving average over `window` points (a window below 2 or no
    // data leaves the values alone), smoothing `values` in place. At the ends
    // the window is cut to the points that exist. When given, *firstFull and
    // *lastFull receive the first and last index whose average used the whole
    // window (-1 and -1 when none did).
    static void MovingAverage(double* values, int count, int window, int* firstFull = nullptr,
                              int* lastFull = nullptr);
};
