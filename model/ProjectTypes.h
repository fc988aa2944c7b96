#pragma once
// The enumerations shared by the project model: element type ids, result,
// weight and limit function types, standard-data ids, workflow stages and
// process slots. Every other folder names these values through this header.

#include <cstdint>

// Element type ids (the CMElement type of every element of a project).
enum : int {
  ET_CMODELDATA = 21,
  ET_HSEA_MODEL_DATA = 48,
  ET_GLOBAL_CLFS = 49,
  ET_CLF_GROUP = 70,
  ET_PROJECT = 87,
  ET_HBX_PROJECT_GROUP = 88,
  ET_HBX_PROJECT = 89,
  ET_IP_CONFIG_GROUP = 90,
  ET_IP_CONFIG = 91,
  ET_PROCESS_BASE = 92,
  ET_PROCESS_TARGET = 93,
  ET_PROCESS_AUTO = 104,
  ET_PROCESS_MANUAL_TL = 107,
  ET_PROCESS_MANUAL_IL = 110,
  ET_WEIGHT_GROUP = 113,
};

// Result functions of a process.
enum : int {
  RT_SPL = 98,
  RT_TL = 99,
  RT_ALPHA = 100,
  RT_PC = 101,
  RT_PARTS_SPL = 102,
  RT_AC = 103,
  RT_IL = 109,
  RT_LEAK_WIDTH = 117,
  RT_PLATE_IDLF = 119,
  RT_PLATE_TDLF = 120,
  RT_SIP_PLATE_GCLF = 121,
};

// Weight functions, children of a weights group.
enum : int {
  WT_PARTS = 105,
  WT_PART_CAVITY = 106,
  WT_PART_LEAK = 116,
  WT_TARGET_CAVITY = 118,
  WT_PANEL = 122,
  WT_PART_PLATE = 123,
  WT_PLATE = 124,
};

// Limit functions, children of the project.
enum : int {
  LT_PARTS_TL = 108,
  LT_IL = 114,
  LT_AC = 115,
  LT_STTL = 125,
  LT_PANEL_DLF = 126,
  LT_SIP_DLF = 127,
};

// Standard-data ids of the project and of a process.
enum : int {
  SD_STAGE = 257,               // unsigned, default 0
  SD_TARGET_CAVITY_NAME = 258,  // string, default "" (old files only)
  SD_CURRENT_PROCESS = 259,     // unsigned, default 0
  SD_EXCLUDE_LEAKS = 260,       // int, default 1
  SD_TL_LIMIT_SOURCE = 261,     // int, default 0
  SD_MANUAL_ADJUST_KIND = 262,  // int, default 0
  SD_TARGET_CAVITIES = 263,     // int, one item per target cavity
  SD_ADJUST_MODE = 264,         // int, default 0 (project) / -1 (process)
};

// Workflow stages (SD_STAGE); a stage is only ever raised.
enum : unsigned {
  STAGE_NEW = 10,
  STAGE_IMPORTED = 20,
  STAGE_IP_WEIGHTS = 22,
  STAGE_PARTS_GROUPS = 24,
  STAGE_ADJUST_OPTIONS = 30,
  STAGE_CALC_PARTS = 40,
  STAGE_TARGET_SPL = 42,
  STAGE_WEIGHTS = 50,
};

// Process slots answered by CTRELVAProject::GetProcess.
enum : int {
  PROC_BASE = 0,
  PROC_CURRENT = 1,
  PROC_OWN_TARGET = 2,
  PROC_PARENT = 3,
  PROC_TARGET = 4,
};

namespace model {

// Limit values that mean "no limit".
inline constexpr double kNoUpperLevel = 308.0;
inline constexpr double kNoLowerLevel = -307.0;
inline constexpr double kNoUpperAbsorption = 1.0;
inline constexpr double kNoUpperLossFactor = 3.4028234663852886e38;  // FLT_MAX held in a double
inline constexpr double kNoLowerLossFactor = 1e-20;
// A level that could not be computed (shown as missing: empty cell, gap).
inline constexpr double kMissingLevel = -307.0;

// Versions this program writes and the highest it reads.
inline constexpr int kProjectVersion = 11;
inline constexpr int kProcessVersion = 12;
inline constexpr int kHbxProjectVersion = 1;
inline constexpr int kHbxProjectGroupVersion = 1;
inline constexpr int kIPConfigVersion = 1;

}  // namespace model
