// The numbers of the graph control: object kinds, property ids, notification codes, hot-spot
// kinds and line types. The result views set these ids by number; the control draws from them.
// Ids whose use the views only fix as a value (the fixed settings) are kept and logged but do
// not change the drawing.
#pragma once

#include <cstdint>

namespace graph {

// Object kinds of a control.
enum class GraphKind : int {
    Bar = 300,    // grouped bars over text categories (per-part graphs)
    Curve = 304,  // curves over frequency
};

// The control id every view gives its graph.
inline constexpr int kGraphControlId = 1005;

// A colour as the views pass it: 0x00BBGGRR.
using ColorRef = std::uint32_t;

constexpr ColorRef Rgb(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

namespace prop {

// Titles and labels (texts).
inline constexpr int MainTitle = 2105;
inline constexpr int SubTitle = 2110;
inline constexpr int XAxisLabel = 3000;
inline constexpr int YAxisLabel = 3005;  // label of the working axis
inline constexpr int WorkingAxis = 3006; // 0 the main axis, 1 the second axis

// Counts and per-subset / per-point data.
inline constexpr int SubsetCount = 2115;
inline constexpr int PointCount = 2120;
inline constexpr int SubsetLabels = 2125; // text array by subset: legend
inline constexpr int PointLabels = 2130;  // text array by point: bar labels
inline constexpr int XData = 2135;        // float cells (subset, point)
inline constexpr int YData = 2140;        // float cells (subset, point)
inline constexpr int SubsetColors = 2190; // ColorRef array by subset
inline constexpr int SubsetLineTypes = 3271; // int array by subset, LineType values

// Axes.
inline constexpr int SubsetsPerAxis = 3001; // int array: consecutive subsets on each axis
inline constexpr int AxisHeightShares = 3007; // float array: share of the plot height per axis
inline constexpr int XScale = 3610;       // ScaleLog for a logarithmic x axis
inline constexpr int YScale = 3045;       // ScaleLinear or ScaleLog (working axis)
inline constexpr int XRangeMode = 3615;   // RangeManual uses XMin/XMax
inline constexpr int XMin = 3620;         // double array of one
inline constexpr int XMax = 3625;         // double array of one
inline constexpr int YRangeMode = 3050;   // working axis
inline constexpr int YMin = 3055;         // double array of one, working axis
inline constexpr int YMax = 3060;         // double array of one, working axis
inline constexpr int MissingValue = 3268; // double array of one: y values equal to it are gaps

// Structured records read back.
inline constexpr int HotSpot = 2610;      // last clicked hot spot
inline constexpr int LastMouse = 2637;    // last mouse position

// Fixed settings: values the views set by number; kept, logged, not drawn.
inline constexpr int FixedSettings[] = {
    2155, 2240, 2435, 2605, 2640, 2641, 2642, 2643, 2655, 2656, 2657, 2658, 2659, 2660, 2661, 2662,
    2663, 2664, 2671, 2672, 2673, 2674, 2702, 2703, 2930, 2931, 2932, 2933, 2934, 2935, 2936,
    2937, 2973, 2974, 2975, 3057, 3066, 3090, 3111, 3149, 3164, 3165, 3166, 3167, 3168, 3169,
    3170, 3205, 3210, 3215, 3305, 3325, 3430, 3431, 3432, 3696, 3925, 3926, 4058, 4059, 4060,
};

} // namespace prop

// Values of the scale and range properties.
inline constexpr int ScaleLinear = 1;
inline constexpr int ScaleLog = 2;
inline constexpr int RangeManual = 3;

// Line types of SubsetLineTypes.
enum LineType : int {
    ThinSolid = 0,
    Dash = 1,
    Dot = 2,
    DashDot = 3,
    DashDotDot = 4,
    MediumSolid = 5,
    ThickSolid = 6,
};

// Notification codes the control sends to its view (the high word of a command).
inline constexpr int kNotifyHotSpotClicked = 3954;
inline constexpr int kNotifyMouseMoved = 3969;
inline constexpr int kNotifyButtonReleased = 3971;

// Kinds of a hot spot.
inline constexpr int kHotSpotNone = 0;
inline constexpr int kHotSpotBar = 2;       // a = point, b = subset
inline constexpr int kHotSpotDataPoint = 5; // a = subset, b = point

// The record of property HotSpot: the hot spot's rectangle in control pixels, kind, a, b.
struct HotSpotRecord {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t kind = kHotSpotNone;
    std::int32_t a = 0;
    std::int32_t b = 0;
};

// The record of property LastMouse, in control pixels.
struct MouseRecord {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

} // namespace graph
