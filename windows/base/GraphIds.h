#pragma once
// Every graph property a result view writes, named once. The ids the graph
// layer draws from are in platform/graph/GraphProperty.h (graph::prop); the
// ids here are the fixed values every graph of the result windows sets, kept
// as tables in the order they are written.

#include "platform/graph/GraphProperty.h"

namespace windows::gid {

struct IntSetting {
    int id;
    int value;
};

// Written as 1 before every rebuild.
inline constexpr int kRebuildStart = 2155;
// Set to 0 by both result layouts before the subset colours.
inline constexpr int kSubsetStyleMode = 3090;
// Set to 1 by the difference-axis layout after the axis shares.
inline constexpr int kSecondAxisModeA = 3149;
inline constexpr int kSecondAxisModeB = 3111;

// Set to 0 by the leak graph on its main axis and, with a second axis, on that one too.
inline constexpr int kLeakAxisMode = 3057;

// The fixed look of every graph: this first, then the missing-level mark
// (graph::prop::MissingValue = {kMissingLevel}), then kGraphStyle.
inline constexpr IntSetting kGraphStyleLead = {3066, 1};
inline constexpr double kMissingLevel = -307.0;
inline constexpr IntSetting kGraphStyle[] = {
    {2975, 1}, {3210, 1}, {3215, 1}, {2974, 1}, {2973, 1}, {2703, 0}, {2672, 1}, {2240, 0},
};

// The fixed settings of every graph, after its look.
inline constexpr IntSetting kGraphDefaults[] = {
    {2656, 1}, {3170, 1}, {2655, 1}, {2657, 1},
    {2702, 0}, {2674, 0}, {2673, 0}, {2671, 0}, {2640, 0}, {2641, 0}, {2642, 0}, {2643, 0},
    {2658, 0}, {2659, 0}, {2660, 0}, {2661, 0}, {2662, 0}, {2663, 0}, {2664, 0},
    {3164, 0}, {3165, 0}, {3166, 0}, {3167, 0}, {3168, 0}, {3169, 0},
    {3430, 0}, {3431, 0}, {3432, 0}, {3696, 0}, {3925, 0}, {3926, 0}, {4058, 0}, {4059, 0}, {4060, 0},
    {2937, 1}, {2932, 1},
    {2930, 0}, {2931, 0}, {2933, 0}, {2934, 0}, {2935, 0}, {2936, 0},
};

// Colours of the result graphs.
inline constexpr graph::ColorRef kBaseColour = graph::Rgb(0, 128, 255);
inline constexpr graph::ColorRef kCurrentColour = graph::Rgb(0, 128, 0);
inline constexpr graph::ColorRef kTargetColour = graph::Rgb(255, 0, 0);

}  // namespace windows::gid
