// One row of the parts and structure-borne parts weight editors and of their
// workbooks: a parts group that stands alone, with the groups that share its
// parts folded into the row, at one cavity (parts editor) or one connected
// plate (structure-borne editor). Rows of one leading group stay together.
//
// The mirror look-ups shared by the editors and their workbooks work on the
// subsystem of a row by name: a left/right pair is two rows of the same
// leading group whose subsystems' names are each other's mirrored names.
#pragma once

#include <string>
#include <vector>

class CTRELVAProject;

struct COMMONPART {
    int group = -1;            // the leading parts group
    int cavity = -1;           // the row's cavity (parts editor); -1 in the structure-borne editor
    int plate = -1;            // the row's plate (structure-borne editor)
    std::vector<int> members;  // the leading group first, then each folded group
};

using CommonPartList = std::vector<COMMONPART>;

namespace dialogs {

// Which subsystem of a row the look-ups use: the cavity or the plate.
enum class RowKey { Cavity, Plate };

int RowSubsystem(const COMMONPART& row, RowKey key);
// The name of a subsystem of the key's kind ("" for a bad index).
std::string SubsystemName(const CTRELVAProject& project, RowKey key, int index);

// Folds `member` into the row of (leader, subsystem); without such a row, a
// new row is inserted before the leader's last row so that its rows stay
// together; a leader without rows takes nothing.
void AddCommonMember(CommonPartList& rows, RowKey key, int leader, int member, int subsystem);

// The first row of the leading group whose subsystem has that name; -1 when none.
int FindNameInList(const CTRELVAProject& project, const CommonPartList& rows, RowKey key, int group,
                   const std::string& name);
// Whether the row of (group, subsystem) is hidden in mirror mode: the
// subsystem's name is of that side and the group has a row at its mirrored name.
bool IsMirroredRow(const CTRELVAProject& project, const CommonPartList& rows, RowKey key, int group,
                   int subsystem, int side);
// The row of the same group at the mirrored subsystem (any side); -1 when none.
int FindMirroredItem(const CTRELVAProject& project, const CommonPartList& rows, RowKey key, int group,
                     int subsystem);

}  // namespace dialogs
