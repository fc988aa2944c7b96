#pragma once
// Free functions used all over the program: project directories and working
// copy names, seat-location names, strict number and version parsing, the
// band-range combo boxes of the dialogs (over model::BandRangeCombos), client
// notification, and lookups of mirrored subsystems and leaks. Functions that
// need the project and are not given one use model::MainProject().

#include <string>
#include <vector>

#include "model/BandRangeCombos.h"
#include "model/ProjectRecords.h"
#include "model/SlitTransmission.h"

class CHBXProject;
class CTRELVAProject;
class CVmVecFunc;

// Files and directories. Paths may use '/' or '\\' as separator.
std::string GetFileBaseName(const std::string& path);
std::string GetProjectDirectory();
int CreateDirectoryChecked(const std::string& directory, int report);
// Throws model::UserCancelled (after the message) when it cannot be created.
std::string GetWorkDirectory();
std::string GetTrelvaFilePath(const std::string& path);
// The name under which a case's export saves the working copy of an HBX
// project file in the work directory: "[n]" and the working copy's name.
std::string GetExportedModelName(int processNumber, const std::string& path);

// Names and numbers.
std::string GetSeatLocationDisplayName(int seatLocation);
std::string GetSeatLocationKeyName(const CHBXProject& project);
int IsCSubsystemName(const std::string& name);
std::string MakeTaggedName(const std::string& tag, const std::string& name);
std::string GetLeakDisplayName(const TAG_LEAK& leak, const CTRELVAProject* project = nullptr);
int ParseStrictDouble(const char* text, double& value);
inline int ParseStrictDouble(const std::string& text, double& value) {
  return ParseStrictDouble(text.c_str(), value);
}
void ParseVersionString(const std::string& text, int& major, int& minor, int& revision,
                        int& build);

// Band-range combo boxes (1108 from, 1109 to) of a dialog, over the bands of
// the main document's project. Each item shows a band's centre frequency in
// whole hertz (truncated) and carries the band index as its item data.
void FillBandRangeCombos(model::BandRangeCombos& dialog, int first, int last);
// The two selected band indexes in ascending order; 0 when a box is missing
// or has no selection.
int GetBandRangeSelection(model::BandRangeCombos& dialog, int& first, int& last);
void SelectBandRange(model::BandRangeCombos& dialog, int first, int last);

// Client and main document.
int NotifyClientWindow(int code);
unsigned GetCurrentProjectStage();

// Model lookups.
int GetSubsystemInputFlag(const std::string& name);
void GetPartSubsystemColumns(std::vector<int>& columns, std::vector<double>& areas,
                             const CVmVecFunc& function, int part);
int IsConstantOverBands(const CVmVecFunc& function, int column);
void AssignSubsystemSide(TAG_PARTSGROUP& group, const TAG_CAVITYFACE& face);
int FindSymmetricIndex(int index, int kind, const CTRELVAProject* project = nullptr);
int FindSymmetricLeak(const TAG_LEAK& leak, const CTRELVAProject* project = nullptr);

// Client notification codes.
enum : int {
  NOTIFY_PROJECT_INITIALISED = 9222,
  NOTIFY_CALC_PARTS_CONFIRMED = 9223,
  NOTIFY_PROJECT_SAVED = 57603,
  NOTIFY_CLOSING = 16,
};
