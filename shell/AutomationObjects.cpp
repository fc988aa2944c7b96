/*
 * Serves an automation client the project document, its HBX project group and each HBX project as
 * dispatch objects whose member tables are filled with lambdas in their constructors. The objects
 * keep only serial numbers. Each call finds the live document by its serial, then the group under
 * its project, then an HBX project by its own serial, so a closed or replaced project gives the
 * missing-result error instead of a dangling reference. Each call runs through
 * ClientDispatchObject::Invoke, which opens a ClientCall. Messages recorded during the call turn a
 * successful non-boolean call into the refused error, and setters mark the document modified
 * through Changed.
 */
#include "shell/AutomationObjects.h"

#include "engine/calc/CTRELVACalc.h"
#include "model/ProjectLimits.h"
#include "model/CHBXProject.h"
#include "model/CHBXProjectGroup.h"
#include "model/CProcess.h"
#include "model/CTRELVAProject.h"
#include "model/CommonUtil.h"
#include "model/Progress.h"
#include "platform/automation/DispatchObject.h"
#include "platform/automation/VfxOle.h"
#include "platform/elements/CVmFunc.h"
#include "platform/framework/Guard.h"
#include "platform/framework/Services.h"
#include "resources/resource.h"
#include "shell/CTRELVADoc.h"
#include "shell/LongOperation.h"
#include "shell/ShellIds.h"

#include <QFileInfo>

namespace shell {

using namespace automation;

// Error code 3 with string 11902. The argument's position, as the members count it (1, 2 or 3),
// goes along so the client learns which argument was bad.
void ThrowBadArgument(int argument) { VfxThrowOleDispatchException(3, 11902, argument); }

// Code 4 with string 11903. It is thrown when a document, group, HBX project or SPL curve looked
// up for a call is not there.
void ThrowMissingResult() { VfxThrowOleDispatchException(4, 11903); }

// Code 5 with the reason as description, the same error Invoke builds from recorded messages.
void ThrowRefused(const std::string& reason) { ThrowDispatchError(kRefusedCode, reason); }

namespace {

// Top of a stack of ClientCall objects linked through outer_. It is null when no client call runs,
// and Record then drops its text.
ClientCall* innermostCall = nullptr;

}  // namespace

// Pushes this call: it remembers the enclosing call and becomes the innermost, so a call served
// while an outer one pumps events collects its own messages.
ClientCall::ClientCall() : outer_(innermostCall) { innermostCall = this; }

// Pops back to the enclosing call. Calls are built and destroyed as nested stack objects, so each
// pop matches its push.
ClientCall::~ClientCall() { innermostCall = outer_; }

void ClientCall::Record(const std::string& text)
{
    // Only the innermost call gets the text. An enclosing call never sees messages met inside a
    // nested call.
    if (innermostCall) innermostCall->notShown_.push_back(text);
}

HRESULT ClientDispatchObject::Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                                     ExcepInfo* excep, std::uint32_t* argErr) noexcept
{
    // Opened before the base Invoke so that any message recorded by the member's code lands in
    // this call, unless a nested call took it.
    ClientCall call;
    const HRESULT hr = DispatchObject::Invoke(id, flags, params, result, excep, argErr);
    // A failed call keeps its own error, and a success with no hidden messages passes unchanged.
    if (FAILED(hr) || call.NotShown().empty()) return hr;
    const MemberEntry* member = Table().FindById(id);
    // A member whose result is VT_BOOL reports failure as FALSE itself, so its get or method call
    // keeps its answer and the messages are dropped. A put on such a property still turns into the
    // refused error.
    if (member && member->result == VT_BOOL && !(flags & DISPATCH_PROPERTYPUT)) return hr;
    try {
        std::string reason;
        // Joins the messages one per line: messages A and B give the description A, a line break,
        // then B.
        for (const std::string& text : call.NotShown()) reason += (reason.empty() ? "" : "\n") + text;
        // The member's result is cleared so the client sees only the error.
        if (result) *result = Variant();
        if (excep) *excep = DispatchException(kRefusedCode, reason).ToExcepInfo();
    } catch (...) {
        // Building the strings may throw. Invoke is noexcept, so any exception here becomes
        // E_OUTOFMEMORY.
        return E_OUTOFMEMORY;
    }
    // DISP_E_EXCEPTION tells the client to read excep, which now holds the refused error with the
    // joined messages.
    return DISP_E_EXCEPTION;
}

namespace {

// Result type of members that return nothing; their lambdas return an empty Variant.
constexpr automation::VARTYPE kNoResult = VT_EMPTY;

Variant Text(const std::string& s) { return Variant::String(s); }
Variant Object(automation::DispatchRef ref) { return Variant::Dispatch(std::move(ref)); }

// The live document of a serial number, or the missing-result error.
CTRELVADoc& LiveDocument(std::uint64_t serial)
{
    CTRELVADoc* doc = CTRELVADoc::FindBySerial(serial);
    // A vanished document and one without a project both count as missing, so callers may
    // dereference GetProject() of the result.
    if (!doc || !doc->GetProject()) ThrowMissingResult();
    return *doc;
}

// A client changed the project: the document has unsaved changes now.
void Changed(std::uint64_t docSerial) { LiveDocument(docSerial).SetModifiedFlag(true); }

CHBXProjectGroup& LiveGroup(std::uint64_t docSerial)
{
    // Missing-result is thrown first if the document is gone, then if its project has no group.
    CHBXProjectGroup* group = LiveDocument(docSerial).GetProject()->GetHbxProjectGroup();
    if (!group) ThrowMissingResult();
    return *group;
}

// Checks an index argument against a count.
int Index(const Variant& v, int count, int argument)
{
    const std::int32_t i = v.i4();
    // Any value outside 0 to count-1 is a bad argument at the given position. With count 3, the
    // values 0, 1 and 2 pass and both -1 and 3 fail. With count 0, every value fails.
    if (i < 0 || i >= count) ThrowBadArgument(argument);
    return i;
}

// The input-power entries of all HBX projects of a group.
long InputPowerTotal(const CHBXProjectGroup& group)
{
    long total = 0;
    for (int i = 0; i < group.GetProjectCount(); ++i)
        if (const CHBXProject* p = group.GetProject(i)) total += p->GetInputPowerCount();
    return total;
}

automation::DispatchRef MakeGroupDispatch(std::uint64_t docSerial);
automation::DispatchRef MakeHbxProjectDispatch(std::uint64_t docSerial, const CHBXProject* project);

// ---- HBX project ------------------------------------------------------------------

class CHbxProjectDispatch : public ClientDispatchObject {
public:
    // Members never hold the project. Each one resolves it anew through Project(), which throws
    // missing-result once the document, the group or this serial is gone.
    CHbxProjectDispatch(std::uint64_t docSerial, std::uint64_t serial) : docSerial_(docSerial), serial_(serial)
    {
        auto& t = Table();
        t.Property(
            "FilePath", 1, {}, VT_BSTR, [this](const Args&) { return Text(Project().GetFilePath()); },
            [this](const Args& a) { return Edit().SetFilePath(a[0].str()), Variant(); });
        t.Property(
            "SeatLocationNumber", 2, {}, VT_I2,
            [this](const Args&) { return Variant::I2(static_cast<std::int16_t>(Project().GetSeatLocationNumber())); },
            [this](const Args& a) {
                // Looked up before the range check, so a vanished project is reported as missing
                // rather than as a bad argument.
                Project();
                // Seat numbers from -1 through 4 are accepted; -2 or 5 is bad argument 1.
                if (a[0].i2() < -1 || a[0].i2() > 4) ThrowBadArgument(1);
                Edit().SetSeatLocationNumber(a[0].i2());
                return Variant();
            });
        t.Property("SeatLocationName", 3, {}, VT_BSTR, [this](const Args&) { return Text(Project().GetSeatLocationName()); });
        t.Method("SetUserSeatLocationName", 4, {VT_BSTR}, kNoResult, [this](const Args& a) {
            // Only the text: the seat number stays as the client set it (-1 shows the text).
            Edit().m_SeatText = a[0].str();
            return Variant();
        });
        t.Property(
            "ModelTabIndex", 5, {}, VT_I4, [this](const Args&) { return Variant::I4(Project().GetModelIndex()); },
            [this](const Args& a) {
                Project();
                // Only negative indexes are refused here; no upper bound is checked.
                if (a[0].i4() < 0) ThrowBadArgument(1);
                Edit().SetModelIndex(a[0].i4());
                return Variant();
            });
        t.Property(
            "ModelTabName", 6, {}, VT_BSTR, [this](const Args&) { return Text(Project().GetModelName()); },
            [this](const Args& a) { return Edit().SetModelName(a[0].str()), Variant(); });
        t.Property("InputPowerCount", 7, {}, VT_I4, [this](const Args&) { return Variant::I4(Project().GetInputPowerCount()); });
        t.Method("SetInputPowerCount", 8, {VT_I4}, kNoResult, [this](const Args& a) {
            CHBXProject& p = Project();
            const std::int32_t n = a[0].i4();
            // One client must not fill the memory: the entries of all HBX projects together have a ceiling.
            const long others = InputPowerTotal(LiveGroup(docSerial_)) - p.GetInputPowerCount();
            // Subtracting this project's own count lets it shrink or be reset without its old
            // entries counting twice. Example: another project holds 60000 entries; asking for
            // 6000 gives 60000+6000 > 65535, bad argument 1, while 5535 passes.
            if (n < 0 || n > kMaxInputPowerCount || others + n > kMaxInputPowerCount) ThrowBadArgument(1);
            CVmStringList files;
            p.GetInputPowerFiles(files);
            // A copy of the list is resized and written back through Edit(), so the document is
            // marked modified only after every check passed.
            files.SetCount(n);
            Edit().SetInputPowerFiles(files);  // the data names follow the count
            return Variant();
        });
        t.Property(
            "InputPowerFilePath", 9, {VT_I4}, VT_BSTR,
            [this](const Args& a) {
                CHBXProject& p = Project();
                return Text(p.GetInputPowerFilePath(Index(a[0], p.GetInputPowerCount(), 1)));
            },
            [this](const Args& a) {
                CHBXProject& p = Project();
                // The index is the first argument and the new path the second. The whole list is
                // read, one entry is replaced and the list is written back.
                const int i = Index(a[0], p.GetInputPowerCount(), 1);
                CVmStringList files;
                p.GetInputPowerFiles(files);
                files.SetAt(i, a[1].str());
                Edit().SetInputPowerFiles(files);
                return Variant();
            });
        t.Method("GetInputPowerFileName", 10, {VT_I4}, VT_BSTR, [this](const Args& a) {
            CHBXProject& p = Project();
            return Text(p.GetInputPowerFileName(Index(a[0], p.GetInputPowerCount(), 1)));
        });
        t.Property(
            "InputPowerDataName", 11, {VT_I4}, VT_BSTR,
            [this](const Args& a) {
                CHBXProject& p = Project();
                return Text(p.GetInputPowerDataName(Index(a[0], p.GetInputPowerCount(), 1)));
            },
            [this](const Args& a) {
                // Only the data name of entry i changes; the paths stay as they are.
                const int i = Index(a[0], Project().GetInputPowerCount(), 1);
                Edit().SetInputPowerDataName(i, a[1].str());
                return Variant();
            });
    }

private:
    CHBXProject& Project() const
    {
        CHBXProjectGroup& group = LiveGroup(docSerial_);
        // The search goes by serial, not position, because adds and deletes shift positions. If
        // the loop ends, the project was deleted (for example by DeleteAllHbxProject) and the call
        // gets missing-result.
        for (int i = 0; i < group.GetProjectCount(); ++i)
            if (CHBXProject* p = group.GetProject(i); p && p->GetSerial() == serial_) return *p;
        ThrowMissingResult();
    }
    // The project about to be changed (its arguments checked).
    CHBXProject& Edit() const
    {
        // Project() runs first, so a missing project throws before the document is marked
        // modified.
        CHBXProject& p = Project();
        Changed(docSerial_);
        return p;
    }

    std::uint64_t docSerial_;
    std::uint64_t serial_;
};

// ---- HBX project group ------------------------------------------------------------

class CHbxGroupDispatch : public ClientDispatchObject {
public:
    explicit CHbxGroupDispatch(std::uint64_t docSerial) : docSerial_(docSerial)
    {
        auto& t = Table();
        t.Method("AddHbxProject", 1, {}, VT_DISPATCH, [this](const Args&) {
            CHBXProjectGroup& g = Group();
            // The ceiling the project file's reader applies.
            if (g.GetProjectCount() >= model::kMaxHbxProjects)
                ThrowRefused(framework::MessageText(IDS_AUTOMATION_HBX_LIMIT, {model::kMaxHbxProjects}).toStdString());
            // Marked modified only after the ceiling check passed; a refused call leaves the
            // document untouched.
            Changed(docSerial_);
            return Object(MakeHbxProjectDispatch(docSerial_, g.AddProject()));
        });
        t.Property("HbxProjectCount", 2, {}, VT_I4, [this](const Args&) { return Variant::I4(Group().GetProjectCount()); });
        t.Property("HbxProject", 3, {VT_I4}, VT_DISPATCH, [this](const Args& a) {
            CHBXProjectGroup& g = Group();
            // A null slot at a valid index gives an empty object rather than an error, through
            // MakeHbxProjectDispatch.
            return Object(MakeHbxProjectDispatch(docSerial_, g.GetProject(Index(a[0], g.GetProjectCount(), 1))));
        });
        t.Method("FindHbxProject", 4, {VT_BSTR}, VT_DISPATCH, [this](const Args& a) {
            // When the search returns null, the client gets an empty object rather than the
            // missing-result error.
            return Object(MakeHbxProjectDispatch(docSerial_, Group().FindBySeatLocationName(a[0].str())));
        });
        t.Method("DeleteAllHbxProject", 5, {}, kNoResult, [this](const Args&) {
            // HBX project objects that clients still hold become stale: their next call finds no
            // matching serial and raises missing-result.
            Group().RemoveAllProjects();
            Changed(docSerial_);
            return Variant();
        });
    }

private:
    CHBXProjectGroup& Group() const { return LiveGroup(docSerial_); }
    std::uint64_t docSerial_;
};

// ---- Project document -------------------------------------------------------------

class CDocDispatch : public ClientDispatchObject {
public:
    explicit CDocDispatch(std::uint64_t serial) : serial_(serial)
    {
        auto& t = Table();
        t.Property(
            "TargetCavityName", 1, {}, VT_BSTR, [this](const Args&) { return Text(Project().GetTargetCavityName()); },
            [this](const Args& a) {
                Project().SetTargetCavityName(a[0].str());
                Changed(serial_);
                return Variant();
            });
        t.Property("HbxProjectCount", 2, {}, VT_I4, [this](const Args&) { return Variant::I4(Group().GetProjectCount()); });
        t.Method("GetWorkingProcessId", 3, {}, VT_I4,
                 [this](const Args&) { return Variant::I4(static_cast<std::int32_t>(Project().GetCurrentProcessId())); });
        t.Method("SetWorkingProcessId", 4, {VT_I4}, VT_BOOL, [this](const Args& a) {
            CTRELVADoc& doc = Doc();
            CTRELVAProject& project = *doc.GetProject();
            // A negative id, or one that no process carries, answers FALSE rather than raising an
            // error.
            if (a[0].i4() < 0 || !project.FindProcessById(static_cast<unsigned>(a[0].i4()))) return Variant::Bool(false);
            project.SetCurrentProcessId(static_cast<unsigned>(a[0].i4()));
            doc.SetModifiedFlag(true);
            doc.UpdateAllViews(nullptr, HINT_PROJECT_CHANGED);
            return Variant::Bool(true);
        });
        t.Method("ExportProcessModel", 5, {}, VT_BOOL, [this](const Args&) {
            CTRELVAProject& project = Project();
            // A long operation already running makes this FALSE rather than starting a second one.
            if (LongOperation::IsRunning()) return Variant::Bool(false);
            // The current case goes into the working copies that the
            // initialisation wrote: without an HBX project nothing is
            // exported, and a working copy that is no regular file (never
            // written, or a folder or pipe in its place) cannot take it.
            // Either is FALSE, and the modeller is not started.
            const CHBXProjectGroup& group = Group();
            if (group.GetProjectCount() == 0) return Variant::Bool(false);
            for (int i = 0; i < group.GetProjectCount(); ++i) {
                const CHBXProject* p = group.GetProject(i);
                if (!p || !QFileInfo(QString::fromStdString(GetTrelvaFilePath(p->GetFilePath()))).isFile())
                    return Variant::Bool(false);
            }
            // Held for the whole export, so IsRunning is true for any client call served
            // meanwhile, and such an ExportProcessModel or InitializeProject answers FALSE.
            LongOperation running;
            CTRELVACalc engine(&project);
            // The current case into the working copies (saved), no named copies.
            try {
                // A nonzero return of ExportModels is TRUE.
                return Variant::Bool(engine.ExportModels(-1) != 0);
            } catch (const model::UserCancelled&) {
                // The modeller failed on a copy after its own message.
                return Variant::Bool(false);
            }
        });
        t.Property(
            "SeatLocationNumber", 6, {VT_I4}, VT_I2,
            [this](const Args& a) { return Variant::I2(static_cast<std::int16_t>(Hbx(a[0]).GetSeatLocationNumber())); },
            [this](const Args& a) {
                CHBXProject& p = Hbx(a[0]);
                // Here the value is the second argument, so a bad seat number is bad argument 2,
                // while a bad index from Hbx stays argument 1.
                if (a[1].i2() < -1 || a[1].i2() > 4) ThrowBadArgument(2);
                p.SetSeatLocationNumber(a[1].i2());
                Changed(serial_);
                return Variant();
            });
        t.Property("SeatLocationName", 7, {VT_I4}, VT_BSTR, [this](const Args& a) { return Text(Hbx(a[0]).GetSeatLocationName()); });
        t.Property("HbxProjectFilePath", 8, {VT_I4}, VT_BSTR,
                   [this](const Args& a) { return Text(GetTrelvaFilePath(Hbx(a[0]).GetFilePath())); });
        t.Property("HbxModelIndex", 9, {VT_I4}, VT_I4, [this](const Args& a) { return Variant::I4(Hbx(a[0]).GetModelIndex()); });
        t.Property("HbxModelName", 10, {VT_I4}, VT_BSTR, [this](const Args& a) { return Text(Hbx(a[0]).GetModelName()); });
        t.Property("InputPowerCount", 11, {VT_I4}, VT_I4,
                   [this](const Args& a) { return Variant::I4(Hbx(a[0]).GetInputPowerCount()); });
        t.Property("InputPowerFilePath", 12, {VT_I4, VT_I4}, VT_BSTR, [this](const Args& a) {
            CHBXProject& p = Hbx(a[0]);
            // The input-power index in the second argument is checked against this project's count
            // and reported as argument 2.
            return Text(p.GetInputPowerFilePath(Index(a[1], p.GetInputPowerCount(), 2)));
        });
        t.Property("InputPowerDataName", 13, {VT_I4, VT_I4}, VT_BSTR, [this](const Args& a) {
            CHBXProject& p = Hbx(a[0]);
            return Text(p.GetInputPowerDataName(Index(a[1], p.GetInputPowerCount(), 2)));
        });
        t.Method("GetSplArray", 14, {VT_I4, VT_I4, VT_I4}, VT_VARIANT, [this](const Args& a) { return SplArray(a); });
        t.Property("HbxProjectGroup", 15, {}, VT_DISPATCH, [this](const Args&) {
            // A project without a group gives an empty object rather than the missing-result
            // error.
            return Object(Project().GetHbxProjectGroup() ? MakeGroupDispatch(serial_) : automation::DispatchRef());
        });
        t.Method("InitializeProject", 16, {}, VT_BOOL, [this](const Args&) {
            CTRELVADoc& doc = Doc();
            if (LongOperation::IsRunning()) return Variant::Bool(false);
            // A step that told its failure already (a model that cannot be
            // opened) ends the initialisation with the user exception: FALSE.
            bool ok = false;
            try {
                ok = doc.ReloadProject() != 0;
            } catch (...) {
                // Only a user exception, one whose failure was already told, becomes FALSE; any
                // other exception is rethrown to the dispatch layer.
                if (!framework::IsUserException(std::current_exception())) throw;
            }
            // A failed one too: the project is put back as the client configured
            // it, which it has not saved.
            if (CTRELVADoc* live = CTRELVADoc::FindBySerial(serial_)) live->SetModifiedFlag(true);
            // On FALSE no view is refreshed; on TRUE every view gets HINT_PROJECT_CHANGED.
            if (!ok) return Variant::Bool(false);
            doc.UpdateAllViews(nullptr, HINT_PROJECT_CHANGED);
            return Variant::Bool(true);
        });
    }

private:
    // These three resolve from the serial on every call, throwing missing-result once the
    // document, its project or its group is gone.
    CTRELVADoc& Doc() const { return LiveDocument(serial_); }
    CTRELVAProject& Project() const { return *Doc().GetProject(); }
    CHBXProjectGroup& Group() const { return LiveGroup(serial_); }
    // Project i of the group; a bad index is argument 1.
    CHBXProject& Hbx(const Variant& index) const
    {
        CHBXProjectGroup& g = Group();
        CHBXProject* p = g.GetProject(Index(index, g.GetProjectCount(), 1));
        // A null slot at a valid index is also bad argument 1.
        if (!p) ThrowBadArgument(1);
        return *p;
    }

    Variant SplArray(const Args& a) const
    {
        CTRELVAProject& project = Project();
        CHBXProject& hbx = Hbx(a[0]);
        // Three arguments: the HBX index (argument 1), the input-power index checked against that
        // project's count (argument 2) and the process slot (argument 3).
        const int input = Index(a[1], hbx.GetInputPowerCount(), 2);
        const std::int32_t slot = a[2].i4();
        // A slot outside PROC_BASE to PROC_TARGET never reaches GetProcess. Such a slot, or a null
        // process, is bad argument 3.
        CProcess* process = slot >= PROC_BASE && slot <= PROC_TARGET ? project.GetProcess(slot) : nullptr;
        if (!process) ThrowBadArgument(3);
        // The curve is found by input file name, seat key name and the document's target cavity
        // name. No match is missing-result, not a bad argument.
        const CVmFunc* spl = process->FindSPL(hbx.GetInputPowerFileName(input), GetSeatLocationKeyName(hbx),
                                              project.GetTargetCavityName());
        if (!spl) ThrowMissingResult();
        std::vector<double> values;
        values.reserve(static_cast<std::size_t>(spl->GetDataCount()));
        // The curve's data values are copied in order into the double array returned to the
        // client.
        for (int i = 0; i < spl->GetDataCount(); ++i) values.push_back(spl->DataValue(i));
        return Variant::Array(std::move(values));
    }

    std::uint64_t serial_;
};

automation::DispatchRef MakeGroupDispatch(std::uint64_t docSerial)
{
    return automation::MakeDispatch<CHbxGroupDispatch>(docSerial);
}

automation::DispatchRef MakeHbxProjectDispatch(std::uint64_t docSerial, const CHBXProject* project)
{
    // A null project gives an empty DispatchRef, which callers return as an empty object.
    if (!project) return {};
    // Only the serial is kept, so the pointer is not held past this call.
    return automation::MakeDispatch<CHbxProjectDispatch>(docSerial, project->GetSerial());
}

}  // namespace

// Only the document's serial is stored. After the document closes, each member raises
// missing-result.
automation::DispatchRef MakeDocumentDispatch(CTRELVADoc& doc) { return automation::MakeDispatch<CDocDispatch>(doc.Serial()); }

}  // namespace shell
