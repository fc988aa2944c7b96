/*
 * Takes a duplicate of every result element of a process when constructed, and on Restore puts the
 * process's result list back as it was. An element that still has the same class, name and row
 * names gets its values copied back in place, so outside pointers to it stay valid. Any other
 * element is replaced at its old position by its duplicate, or appended if the run removed it.
 * Elements the run added are dropped. Restore consumes the copies, so a second call changes
 * nothing.
 */
#include "engine/calc/CaseSnapshot.h"

#include <algorithm>

#include "model/CProcess.h"
#include "platform/elements/CVmFuncElement.h"
#include "platform/elements/CVmVecFunc.h"

namespace calc {
namespace {

// Whether a function kept its rows (their names) since the copy was taken.
bool SameRows(const CVmFuncElement& now, const CVmFuncElement& before)
{
    // Only CVmUnfixVecFunc carries rows here: two functions without rows count as the same, and a
    // mix of one with and one without never does.
    const auto* a = dynamic_cast<const CVmUnfixVecFunc*>(&now);
    const auto* b = dynamic_cast<const CVmUnfixVecFunc*>(&before);
    if (!a || !b) return !a && !b;
    if (a->GetSubsystemCount() != b->GetSubsystemCount()) return false;
    // Order matters: the same names in a different order count as reshaped.
    for (int i = 0; i < a->GetSubsystemCount(); ++i)
        if (a->GetSubsystem(i) != b->GetSubsystem(i)) return false;
    return true;
}

}  // namespace

CaseSnapshot::CaseSnapshot(CProcess& process) : process_(process)
{
    // Pairs each original pointer with its own duplicate; the pointer is used later only to find
    // the element in the list, never to read a result the run freed.
    for (CMElement* result : process.GetResults()) results_.emplace_back(result, result->Duplicate());
}

CaseSnapshot::~CaseSnapshot() = default;

void CaseSnapshot::Restore()
{
    CMElementList& list = process_.m_Results;
    // What the run added goes.
    for (int i = list.GetSize(); i-- > 0;) {
        const CMElement* result = list[i];
        if (std::none_of(results_.begin(), results_.end(), [result](const auto& r) { return r.first == result; }))
            list.Remove(i);
    }
    for (auto& [original, copy] : results_) {
        // A duplicate that was null, or was already moved into the list, is skipped.
        if (!copy) continue;
        const int at = list.Find(original);
        auto* now = dynamic_cast<CVmFuncElement*>(at >= 0 ? original : nullptr);
        const auto* before = dynamic_cast<const CVmFuncElement*>(copy.get());
        // The in-place path is taken only if the element is still in the list and CopyValuesFrom
        // reports success; any failure falls through to replacement.
        if (now && before && now->ClassName() == before->ClassName() && now->GetName() == before->GetName() &&
            SameRows(*now, *before) && now->CopyValuesFrom(*before))
            continue;
        // Reshaped (or not a function): its copy takes its place.
        copy->SetParent(&process_);
        if (at >= 0) {
            list.Remove(at);
            // The list takes ownership through release(), and the element keeps its old position
            // so that any order-dependent display is unchanged.
            list.InsertAt(at, copy.release());
        } else {
            list.Add(std::move(copy));
        }
    }
    // Drops the pairs whose copies stayed in the snapshot; originals that the list still holds are
    // untouched.
    results_.clear();
}

}  // namespace calc
