/*
 * Implements the row look-ups on a CommonPartList that the parts editors and their workbooks
 * share. Rows are matched by leading group and by the subsystem index the key selects. The mirror
 * tests turn that index into a name through the project and search by name, not by index.
 * AddCommonMember either extends a row's members or inserts a new row inside the leader's block.
 */
#include "dialogs/CommonPart.h"

#include "model/CTRELVAProject.h"
#include "platform/bands/CGfxUtil.h"

namespace dialogs {

int RowSubsystem(const COMMONPART& row, RowKey key) { return key == RowKey::Cavity ? row.cavity : row.plate; }

std::string SubsystemName(const CTRELVAProject& project, RowKey key, int index) {
    const TAG_SUBSYSTEM* record = key == RowKey::Cavity ? project.GetCavity(index) : project.GetPlate(index);
    return record ? record->name : std::string();
}

void AddCommonMember(CommonPartList& rows, RowKey key, int leader, int member, int subsystem) {
    for (COMMONPART& row : rows) {
        if (row.group == leader && RowSubsystem(row, key) == subsystem) {
            row.members.push_back(member);
            return;
        }
    }
    // Scans backwards so that the new row lands just before the leader's last row. With rows of
    // leader 3 at indices 2 and 3, the row is inserted at 3 and the old last row moves to 4.
    for (size_t i = rows.size(); i-- > 0;) {
        if (rows[i].group != leader) continue;
        COMMONPART row;
        row.group = leader;
        (key == RowKey::Cavity ? row.cavity : row.plate) = subsystem;
        row.members = {member};
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), std::move(row));
        return;
    }
}

int FindNameInList(const CTRELVAProject& project, const CommonPartList& rows, RowKey key, int group,
                   const std::string& name) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].group == group && SubsystemName(project, key, RowSubsystem(rows[i], key)) == name)
            return static_cast<int>(i);
    return -1;
}

bool IsMirroredRow(const CTRELVAProject& project, const CommonPartList& rows, RowKey key, int group,
                   int subsystem, int side) {
    std::string name = SubsystemName(project, key, subsystem);
    // The name must be of exactly the requested side. FindNameInList then searches with `name` as
    // it stands after GetSymmetricSubsystem.
    if (CGfxUtil::GetLeftRight(name) != side) return false;
    if (!CGfxUtil::GetSymmetricSubsystem(name)) return false;
    return FindNameInList(project, rows, key, group, name) >= 0;
}

int FindMirroredItem(const CTRELVAProject& project, const CommonPartList& rows, RowKey key, int group,
                     int subsystem) {
    std::string name = SubsystemName(project, key, subsystem);
    // Unlike IsMirroredRow, any side other than kSideNone passes here.
    if (CGfxUtil::GetLeftRight(name) == CGfxUtil::kSideNone) return -1;
    if (!CGfxUtil::GetSymmetricSubsystem(name)) return -1;
    return FindNameInList(project, rows, key, group, name);
}

}  // namespace dialogs
